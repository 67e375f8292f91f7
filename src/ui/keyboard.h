// Keyboard, line input, numbers, sound and delays.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace ui {

using platform::Key;

// The DOS-style line buffer: capacity, count (255 = Esc), the characters, CR, NUL.
struct LineBuffer {
    uint8_t capacity = 0;
    uint8_t count = 0;
    char text[258]{};
};

// The shared number buffer (page numbers, scroll speed, printer codes): capacity 3.
extern LineBuffer numberBuffer;

bool peekKey(Key& key);
Key readKey();
void flushKeys();
void readLine(LineBuffer& buffer);
// Parses the digits last typed into numberBuffer; beeps and returns false on failure.
bool parseNumber(uint16_t& value);
uint8_t toUpper(uint8_t ch);
void beep();
void shortDelay();
void saveKeyboardFlags();
void restoreKeyboardFlags();
void clearNumLock();
void cursorForward();
void cursorBack();

}  // namespace ui
