// The user's printer control codes: the setup sequence at the start of a job
// (and again when a file restarts after printer trouble) and the end code.
#pragma once

#include <cstdint>

namespace print {

// At most this many bytes of a slot are sent; 0xFF ends a slot early, and a
// slot that begins with it holds no code.
constexpr int codeSlotLength = 9;
constexpr uint8_t codeSlotEnd = 0xFF;

void printerSendCode(const uint8_t* slot);
// Initialise, form length, skip or release-skip perforation, then the pitch
// codes whose flags are set; sent even while output is suppressed.
void printerSendSetupCodes();
// Held back while output is suppressed.
void printerSendEndCode();

}  // namespace print
