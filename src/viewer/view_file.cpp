// The text viewer: the file under the list cursor, 24 view lines at a time
// on rows 0-23, a bar with clickable fields and the line counter on row 24.
// It moves by page, by line, to the top and to the end; a jump back finds
// its line by counting view lines from a known line start.
#include <cstdint>

#include "browser/cells.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/modal.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "viewer/view_lines.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

struct ViewState {
    uint64_t viewNext = 0;       // start of the first view line below the screen
    uint64_t viewLineCount = 1;  // the number of the line after the last one drawn
    uint8_t viewAtEnd = 0;       // a movement reached the end of the file
};
ViewState view;

platform::StateReset resetView([] { view = ViewState{}; });

constexpr int lastTextRow = 23, barRow = 24;
// The counter's four places end at column 77; a longer count takes the
// blank columns before them (and, past seven digits, the two after).
constexpr int counterCol = 74, counterEnd = 77, counterRoomLeft = 71;

const char* const viewBar =
    "[~Esc~~]            [~Page\xF9"
    "Up~] [\x18] [\x19] [~Page\xF9"
    "Dn~]    [~Home~] [~End~]    ";

uint8_t normal() {
    return settings::record.normalColor;
}

void drawViewBar() {
    ui::KeepScreen kept;
    ui::screen.textAttr = ui::screen.menuColor;
    ui::setWindow(barRow, 0, barRow, 79);
    ui::clearWindow();
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::screen.transparentSpaces = 1;
    ui::gotoRC(barRow, 0);
    ui::writeText(viewBar);
}

// The counter with leading zeros as blanks, whatever was drawn before.
void drawCounter() {
    const uint8_t attr = settings::record.hiliteColor;
    char digits[24];
    int n = 0;
    for (uint64_t v = view.viewLineCount; n == 0 || v != 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    // Up to nine digits fit between the End field and the edge of the screen.
    if (n > 9) n = 9;
    for (int col = counterRoomLeft; col <= 79; ++col)
        ui::putAt(barRow, col, ' ',
                  col >= counterCol && col <= counterEnd ? attr : ui::screen.menuColor);
    const int last = n <= 7 ? counterEnd : counterRoomLeft + n - 1;
    for (int i = 0; i < n; ++i) ui::putAt(barRow, last - i, static_cast<uint8_t>(digits[i]), attr);
}

// The start of a text row: where the next shown byte goes.
void rowStart(int row) {
    ui::gotoRC(row, 0);
    ui::locateCursor();
}

void blankText() {
    ui::KeepScreen kept;
    ui::screen.textAttr = normal();
    ui::setWindow(0, 0, lastTextRow, 79);
    ui::clearWindow();
}

// From `pos` at row 0 down to row 23 or the end; every LF, and every 132nd
// byte of a line without one, counts a line.
void drawViewLines(uint64_t pos) {
    ui::screen.textAttr = normal();
    rowStart(0);
    uint32_t inLine = 0;
    bool full = false;
    while (!full) {
        uint32_t n = 0;
        const uint8_t* bytes = viewBytes(pos, n);
        if (n == 0) break;
        uint32_t i = 0;
        for (; i < n && !full; ++i) {
            const uint8_t b = bytes[i];
            bool lineEnd = false;
            if (b == 0x0A) {
                lineEnd = true;
            } else {
                ui::putViewChar(b);
                lineEnd = ++inLine == viewLineBytes;
            }
            if (!lineEnd) continue;
            ++view.viewLineCount;
            inLine = 0;
            // Drawing stops where the next line would start on row 24.
            if (ui::screen.cursorRow == lastTextRow) {
                full = true;
            } else {
                rowStart(ui::screen.cursorRow + 1);
            }
        }
        pos += i;
    }
    view.viewNext = pos;
}

// One view line at the cursor's row (its LF not drawn); returns where the
// next one starts.
uint64_t drawViewLine(uint64_t pos) {
    ui::screen.textAttr = normal();
    uint32_t inLine = 0;
    for (;;) {
        uint32_t n = 0;
        const uint8_t* bytes = viewBytes(pos, n);
        if (n == 0) return pos;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[i];
            if (b == 0x0A) return pos + i + 1;
            ui::putViewChar(b);
            if (++inLine == viewLineBytes) return pos + i + 1;
        }
        pos += n;
    }
}

uint64_t lineStart(uint64_t n) {
    bool reached = false;
    const LinePlace p = findViewLine(n, reached);
    if (!reached) view.viewAtEnd = 1;
    return p.offset;
}

void home() {
    view.viewAtEnd = 0;
    view.viewLineCount = 1;
    blankText();
    drawViewLines(0);
}

void end() {
    drawViewBar();
    bool reached = false;
    const LinePlace last = findViewLine(UINT64_MAX, reached);
    view.viewAtEnd = 1;
    if (last.line <= 25) {
        home();
        return;
    }
    const uint64_t n = last.line - 24;
    view.viewLineCount = n;
    const uint64_t at = lineStart(n);
    blankText();
    drawViewLines(at);
}

// Down past the end: the beep and the words on row 23, held a moment so
// that they are seen before the end view is drawn again over them.
void endOfFile() {
    ui::beep();
    {
        ui::KeepScreen kept;
        ui::screen.textAttr = settings::record.markColor;
        ui::setWindow(0, 34, 24, 79);
        ui::gotoRC(22, 34);
        ui::writeText("\r END of FILE: ");
    }
    platform::present();
    for (int i = 0; i < 3; ++i) ui::shortDelay();
    ui::flushKeys();
    end();
}

// One line down, unless the end was reached before.
void stepDown() {
    const uint64_t stop = viewEnd();
    if (view.viewNext >= stop) {
        view.viewAtEnd = 1;
        return;
    }
    ui::scrollViewUp();
    view.viewNext = drawViewLine(view.viewNext);
    ++view.viewLineCount;
    if (view.viewNext >= viewEnd()) view.viewAtEnd = 1;
}

void lineDown() {
    if (view.viewAtEnd) {
        endOfFile();
        return;
    }
    stepDown();
}

void pageDown() {
    if (view.viewAtEnd) {
        endOfFile();
        return;
    }
    for (int i = 0; i < 24; ++i) {
        stepDown();
        if (view.viewAtEnd) {
            end();
            return;
        }
    }
    drawViewBar();
}

void lineUp() {
    ui::scrollViewDown();
    if (view.viewLineCount <= 26) {
        home();
        return;
    }
    const uint64_t n = view.viewLineCount - 25;
    const uint64_t at = lineStart(n);
    if (view.viewAtEnd) {
        view.viewAtEnd = 0;
        view.viewLineCount = n;
        blankText();
        drawViewLines(at);
        return;
    }
    {
        ui::KeepScreen kept;
        ui::screen.textAttr = normal();
        ui::setWindow(0, 0, 0, 79);
        ui::clearWindow();
    }
    rowStart(0);
    drawViewLine(at);
    --view.viewLineCount;
    // The old bottom line has left the screen.
    view.viewNext = lineStart(view.viewLineCount);
}

void pageUp() {
    view.viewAtEnd = 0;
    if (view.viewLineCount <= 49) {
        home();
        return;
    }
    const uint64_t n = view.viewLineCount - 48;
    const uint64_t at = lineStart(n);
    view.viewLineCount = n;
    blankText();
    drawViewLines(at);
}

// A click on a scrolling field steps once; held past the scroll delay, the
// step repeats at that pace until the button is let go. (Stepping at every
// look at a held button made a quick click step two or four times.)
void stepWhileHeld(void (*step)()) {
    bool held = ui::scrollDelayHeld();
    step();
    while (held && (held = ui::scrollDelayHeld())) {
        drawCounter();
        step();
    }
}

ui::Outcome barClick(int col) {
    drawViewBar();
    if (col <= 7) {
        ui::waitButtonsUp();
        return ui::Outcome::close();
    }
    if (col >= 20 && col <= 30) {
        stepWhileHeld(pageUp);
    } else if (col >= 32 && col <= 34) {
        stepWhileHeld(lineUp);
    } else if (col >= 36 && col <= 38) {
        stepWhileHeld(lineDown);
    } else if (col >= 40 && col <= 50) {
        stepWhileHeld(pageDown);
    } else if (col >= 55 && col <= 62) {
        home();
    } else if (col >= 64 && col <= 70) {
        end();
    } else {
        ui::waitButtonsUp();
    }
    return ui::Outcome::stay();
}

ui::Outcome viewInput(const ui::Input& in) {
    namespace k = platform::keys;
    checkViewFile();
    if (view.viewNext > viewEnd()) view.viewNext = viewEnd();
    ui::Outcome out = ui::Outcome::stay();
    if (in.right()) {
        ui::waitButtonsUp();
        return ui::Outcome::close();
    }
    if (in.left()) {
        out = barClick(in.col);
    } else if (in.is(k::esc)) {
        return ui::Outcome::close();
    } else if (in.is(k::pageDown)) {
        pageDown();
    } else if (in.is(k::pageUp)) {
        pageUp();
    } else if (in.is(k::home)) {
        home();
    } else if (in.is(k::end)) {
        end();
    } else if (in.is(k::down)) {
        lineDown();
    } else if (in.is(k::up)) {
        lineUp();
    } else {
        drawViewBar();
    }
    drawCounter();
    return out;
}

void emptyFile() {
    ui::textAt(12, 35, "EMPTY FILE!", normal());
    ui::beep();
    for (int i = 0; i < 20; ++i) ui::shortDelay();
}

}  // namespace

void viewFile() {
    browser::readCellName();
    ui::KeepScreen kept;
    const int8_t cellRow = ui::screen.cursorRow;
    const uint8_t cellCol = ui::screen.cursorCol;
    view = ViewState{};

    ui::hideMouse();
    ui::screen.textAttr = normal();
    ui::setWindow(0, 0, 24, 79);
    ui::saveWindow();
    // The pointer stays on the bar: row 24, columns 1 to 77.
    if (ui::mouseState.mousePresent) {
        ui::mouseState.mouseXMin = 8;
        ui::mouseState.mouseXMax = 616;
        ui::mouseState.mouseYMin = ui::mouseState.mouseYMax = 192;
        ui::setMouseRange();
        ui::mouseState.mouseX = 35 * 8;
        ui::mouseState.mouseY = 192;
        ui::setMousePos();
    }
    drawViewBar();
    ui::showMouse();

    uint64_t size = 0;
    if (openViewFile(browser::cells.currentEntry, size)) {
        if (size == 0) {
            emptyFile();
        } else {
            drawViewLines(0);
            if (viewEnd() > 0) {
                drawCounter();
                ui::runScreen(viewInput, {ui::Press::held});
            }
        }
    }
    // A file that cannot be opened or read closes the viewer at once.
    closeViewFile();

    ui::hideMouse();
    ui::setWindow(0, 0, 24, 79);
    ui::restoreWindow();
    ui::screen.cursorRow = cellRow;
    ui::screen.cursorCol = cellCol;
    ui::mouseFullRange();
    if (ui::mouseState.mousePresent) {
        ui::textToMouse();
        ui::setMousePos();
    }
    ui::showMouse();
}

}  // namespace viewer
