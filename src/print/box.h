// Box-graphics translation: for printers without the IBM line-drawing set,
// every byte from 7Fh up becomes one of the user's twelve characters.
#pragma once

#include <cstdint>

namespace print {

// The characters the box editor shows as being replaced, slot by slot; the
// twelfth slot stands for every other byte from 7Fh up.
extern const uint8_t ibmBoxChars[12];

// Bytes below 7Fh come back unchanged; the caller decides whether to
// translate at all (settings userBoxGraphicsOn).
uint8_t boxTranslate(uint8_t byte);

}  // namespace print
