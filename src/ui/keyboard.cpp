// Keys, line input, numbers, the beep and the short delay. Screens look at a
// key and then empty the whole type-ahead buffer, so only the first key of a
// burst counts.
#include "ui/keyboard.h"

#include "settings/settings.h"
#include "ui/screen.h"

namespace ui {

LineBuffer numberBuffer;

namespace {

LineBuffer freshNumberBuffer() {
    LineBuffer b;
    b.capacity = 3;
    return b;
}

platform::StateReset resetKeyboard([] { numberBuffer = freshNumberBuffer(); });

}  // namespace

bool peekKey(Key& key) {
    return platform::peekKey(key);
}

Key readKey() {
    return platform::readKey();
}

void flushKeys() {
    platform::flushKeys();
}

void readLine(LineBuffer& buffer) {
    uint8_t count = 0;
    bool cancelled = false;
    locateCursor();
    for (;;) {
        Key key = readKey();
        uint8_t ch = platform::keyChar(key);
        if (ch == 0x00) {
            if (platform::keyScan(key) != platform::keyScan(platform::keys::left)) continue;
            ch = 0x08;  // Left takes back a character, as Backspace does
        }
        if (ch == 0x0D) break;
        if (ch == 0x1B) {
            cancelled = true;
            break;
        }
        if (ch == 0x08) {
            if (count > 0) {
                --count;
                cursorBack();
                putCell(' ');
                locateCursor();
            }
            continue;
        }
        if (ch < 0x1A) continue;  // other control keys, Tab among them
        if (count < buffer.capacity) {
            buffer.text[count++] = static_cast<char>(ch);
            locateCursor();
            putCell(ch);
            cursorForward();
        }
    }
    buffer.text[count] = 0x0D;
    buffer.text[count + 1] = 0x00;
    buffer.count = cancelled ? 255 : count;
}

bool parseNumber(uint16_t& value) {
    const LineBuffer& b = numberBuffer;
    bool ok = b.count <= 5;
    uint32_t v = 0;
    for (int i = 0; ok && i < b.count; ++i) {
        uint8_t c = static_cast<uint8_t>(b.text[i]);
        v *= 10;
        if (v > 0xFFFF || c < '0' || c > '9') {
            ok = false;
            break;
        }
        v += c - '0';
        if (v > 0xFFFF) ok = false;
    }
    if (!ok) {
        beep();
        return false;
    }
    value = static_cast<uint16_t>(v);
    return true;
}

uint8_t toUpper(uint8_t ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 0x20) : ch;
}

void beep() {
    if (settings::record.soundOff) return;
    platform::chirp();
}

void shortDelay() {
    platform::delayMicros(50000);
}

// A terminal has no keyboard flags of its own to keep: the machine keeps the
// terminal's modes and gives them back when the program ends, and its keypad
// always sends cursor keys.
void saveKeyboardFlags() {}
void restoreKeyboardFlags() {}
void clearNumLock() {}

void cursorForward() {
    if (++screen.cursorCol > 79) {
        screen.cursorCol = 0;
        ++screen.cursorRow;
    }
    setCursor();
    locateCursor();
}

void cursorBack() {
    if (screen.cursorCol > 0) {
        --screen.cursorCol;
    } else if (screen.cursorRow > 0) {
        screen.cursorCol = 79;
        --screen.cursorRow;
    }
    setCursor();
    locateCursor();
}

}  // namespace ui
