/*
 * Paints text and numbers into a box from its own bounds and colour, and puts a one-key question
 * across rows 11 to 13, which are saved first and restored once it is answered.
 */
#include "ui/progress.h"

#include <cstring>
#include <string>

#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace ui {

void ProgressBox::open(bool framed) const {
    KeepScreen kept;
    screen.textAttr = attr;
    setWindow(top, left, bottom, right);
    clearWindow();
    if (framed) drawFrame();
}

void ProgressBox::text(int row, int col, const char* text) const {
    // Cut at the box's right edge: a long name never runs on over what
    // lies beside or below the box.
    std::string cut;
    int at = col;
    for (const char* p = text; *p; ++p) {
        const auto ch = static_cast<uint8_t>(*p);
        if (ch == '\r') {
            at = col;
        } else if (ch != 0x01) {
            // With col 70 and right 72 three characters fit; the rest are dropped until a CR
            // starts the count again. Byte 0x01 is passed on without using up a column.
            if (at > right) continue;
            ++at;
        }
        cut += *p;
    }
    textAt(row, col, cut.c_str(), attr);
}

void ProgressBox::number(int row, int col, uint32_t value, int width) const {
    KeepScreen kept;
    screen.textAttr = attr;
    gotoRC(row, col);
    writeNumber(value, width);
}

uint8_t askWhileWorking(const char* question, const char* answers) {
    KeepScreen kept;
    screen.textAttr = screen.menuColor;
    setWindow(11, 0, 13, 79);
    saveWindow();
    gotoRC(12, 0);
    writeText(question);
    for (int i = 0; i < 5; ++i) shortDelay();
    // Keys typed during the 250 ms of delays are dropped, so type-ahead can't answer the question.
    flushKeys();
    screen.textAttr = settings::record.hiliteColor;
    uint8_t answer = 0;
    while (answer == 0) {
        const uint8_t ch = toUpper(platform::keyChar(readKey()));
        // strchr also matches the terminating NUL, so without the zero test an extended key would
        // count as found. Answers must be listed in upper case.
        if (ch != 0 && std::strchr(answers, ch) != nullptr) answer = ch;
    }
    restoreWindow();
    return answer;
}

}  // namespace ui
