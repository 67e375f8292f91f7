/*
 * Draws the status window of a running job and puts a question over it. Colour, window and cursor
 * are borrowed through KeepScreen and handed back on return, so the job can go on writing where it
 * was.
 */
#include "ui/progress.h"

#include <cstring>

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
    textAt(row, col, text, attr);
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
    // Saving also blanks the bar in textAttr, so the colour and window must be set first.
    saveWindow();
    gotoRC(12, 0);
    writeText(question);
    for (int i = 0; i < 5; ++i) shortDelay();
    flushKeys();
    screen.textAttr = settings::record.hiliteColor;
    uint8_t answer = 0;
    while (answer == 0) {
        const uint8_t ch = toUpper(platform::keyChar(readKey()));
        if (ch != 0 && std::strchr(answers, ch) != nullptr) answer = ch;
    }
    restoreWindow();
    return answer;
}

}  // namespace ui
