// The text viewer: the file under the list cursor, 24 view lines at a time
// on rows 0-23, a bar with clickable fields and the line counter on row 24.
// It moves by page, by line, to the top and to the end; every jump back is
// found from the bytes above the screen, and the lines are counted while
// the viewer waits for a key.
#include <cstdint>
#include <cstdio>

#include "browser/cells.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/modal.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "viewer/view_lines.h"
#include "viewer/view_search.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

struct ViewState {
    uint64_t viewTop = 0;   // start of the top line
    uint64_t viewNext = 0;  // start of the first view line below the screen
    // The top line's number; 0 while the count has not got that far.
    uint64_t topLine = 1;
    // Lines drawn since the top one: the counter shows the number of the
    // line after the last one drawn, topLine + linesDrawn.
    uint64_t linesDrawn = 0;
    uint8_t viewAtEnd = 0;  // a movement reached the end of the file
    // Columns left of the screen: 0, or a multiple of 8 up to maxShift, so
    // that the columns past 80 of a line of 132 come into view.
    int shift = 0;
    uint8_t keysShown = 0;  // the bar row shows the keys (F1) until the next input
};
ViewState view;

constexpr int shiftStep = 8, maxShift = 56;

// The text looked for last, and the match shown.
constexpr uint64_t noMatch = UINT64_MAX;
struct SearchState {
    SearchText text;
    bool known = false;  // a text has been given
    uint64_t match = noMatch;
};
SearchState search;

platform::StateReset resetView([] {
    view = ViewState{};
    search = SearchState{};
});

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

// The bar row cleared in the menu colour, then `text` over it.
void barText(const char* text) {
    ui::KeepScreen kept;
    ui::screen.textAttr = ui::screen.menuColor;
    ui::setWindow(barRow, 0, barRow, 79);
    ui::clearWindow();
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::screen.transparentSpaces = 1;
    ui::gotoRC(barRow, 0);
    ui::writeText(text);
}

void drawViewBar() {
    barText(viewBar);
    // A shifted view says which columns it shows, in the gap after Esc.
    if (view.shift > 0) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "col %d-%d", view.shift + 1, view.shift + 80);
        ui::textAt(barRow, 9, shown, settings::record.hiliteColor);
    }
}

// F1: the keys the bar has no field for, on the bar row until the next
// input (the counter keeps its place beside them).
const char* const viewKeys =
    "[~Esc~~] [/]Find [?]Back [n]Next [N]Prev [\x1B\x1A]Columns [Wheel]3 lines";

void showViewKeys() {
    barText(viewKeys);
    view.keysShown = 1;
}

// The counter with leading zeros as blanks, whatever was drawn before; only
// its blank field while the lines above the screen are being counted.
void drawCounter() {
    const uint8_t attr = settings::record.hiliteColor;
    for (int col = counterRoomLeft; col <= 79; ++col)
        ui::putAt(barRow, col, ' ',
                  col >= counterCol && col <= counterEnd ? attr : ui::screen.menuColor);
    if (view.topLine == 0) return;
    char digits[24];
    int n = 0;
    for (uint64_t v = view.topLine + view.linesDrawn; n == 0 || v != 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    // Up to nine digits fit between the End field and the edge of the screen.
    if (n > 9) n = 9;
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

// One view line from the cursor's row (its LF not drawn). Returns where the
// next one starts; `whole` says whether the line ended there (its LF, or
// its 132nd byte) rather than at the end of the file.
uint64_t drawViewLine(uint64_t pos, bool* whole = nullptr) {
    const uint8_t plain = normal();
    // The match shown stands out in the colour of marked files.
    const uint8_t lit = settings::record.markColor & 0x7F;
    const uint64_t litFrom = search.match,
                   litTo = search.match == noMatch ? noMatch : search.match + search.text.length;
    ui::screen.textAttr = plain;
    uint32_t inLine = 0;
    int column = 0;  // of the whole line, for a shifted view
    const int row = ui::screen.cursorRow;
    if (whole) *whole = false;
    for (;;) {
        uint32_t n = 0;
        const uint8_t* bytes = viewBytes(pos, n);
        if (n == 0) return pos;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[i];
            bool end = b == 0x0A;
            if (!end) {
                const bool inMatch = pos + i >= litFrom && pos + i < litTo;
                if (view.shift == 0) {
                    if (inMatch) ui::screen.textAttr = lit;
                    ui::putViewChar(b);
                    ui::screen.textAttr = plain;
                } else if (b == 0x0D) {
                    column = 0;
                } else if (b == 0x09) {
                    column = (column / 8 + 1) * 8;
                } else if (b >= 0x20) {
                    const int col = column++ - view.shift;
                    if (col >= 0 && col <= 79) ui::putAt(row, col, b, inMatch ? lit : plain);
                }
                end = ++inLine == viewLineBytes;
            }
            if (end) {
                if (whole) *whole = true;
                return pos + i + 1;
            }
        }
        pos += n;
    }
}

// From `pos` at row 0 down to row 23 or the end; every LF, and every 132nd
// byte of a line without one, counts a line.
void drawViewLines(uint64_t pos) {
    view.viewTop = pos;
    view.linesDrawn = 0;
    for (int row = 0; row <= lastTextRow && pos < viewEnd(); ++row) {
        rowStart(row);
        bool whole = false;
        pos = drawViewLine(pos, &whole);
        if (whole) ++view.linesDrawn;
    }
    view.viewNext = pos;
}

// The top line's number where it is known (from the count, or because it
// is near a line whose number is known).
void numberTop(uint64_t near, uint64_t nearLine) {
    view.topLine = knownLineNumber(view.viewTop);
    if (view.topLine != 0 || nearLine == 0) return;
    constexpr uint64_t nearBytes = 4 << 20;
    if (view.viewTop >= near && view.viewTop - near <= nearBytes)
        view.topLine = nearLine + viewLinesBetween(near, view.viewTop);
    else if (view.viewTop < near && near - view.viewTop <= nearBytes)
        view.topLine = nearLine - viewLinesBetween(view.viewTop, near);
}

void home() {
    view.viewAtEnd = 0;
    view.topLine = 1;
    blankText();
    drawViewLines(0);
}

// The last screen, found back from the end of the file; its number comes
// once the count has got there.
void end() {
    drawViewBar();
    uint64_t moved = 0;
    const uint64_t at = viewLinesBack(viewEnd(), 24, moved);
    view.viewAtEnd = 1;
    if (at == 0) {
        home();
        return;
    }
    blankText();
    drawViewLines(at);
    numberTop(0, 0);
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
    if (view.viewNext >= viewEnd()) {
        view.viewAtEnd = 1;
        return;
    }
    ui::scrollViewUp();
    view.viewNext = drawViewLine(view.viewNext);
    view.viewTop = nextViewLine(view.viewTop);
    if (view.topLine) ++view.topLine;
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
    uint64_t moved = 0;
    const uint64_t at = view.viewTop == 0 ? 0 : viewLinesBack(view.viewTop, 1, moved);
    // Up to the first line: the first screen.
    if (at == 0) {
        home();
        return;
    }
    if (view.topLine) --view.topLine;
    if (view.viewAtEnd) {
        view.viewAtEnd = 0;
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
    view.viewTop = at;
    // The old bottom line has left the screen.
    view.viewNext = viewLinesBack(view.viewNext, 1, moved);
}

void pageUp() {
    view.viewAtEnd = 0;
    uint64_t moved = 0;
    const uint64_t at = viewLinesBack(view.viewTop, 24, moved);
    if (at == 0) {
        home();
        return;
    }
    if (view.topLine) view.topLine -= moved;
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

// Right and Left: the view 8 columns further along the lines, or back.
void shiftView(int by) {
    const int to = view.shift + by;
    if (to < 0 || to > maxShift) return;
    view.shift = to;
    blankText();
    drawViewLines(view.viewTop);
    drawViewBar();
}

// The columns of the line that starts at `start` where the bytes from `at`
// to `to` stand.
void columnsOf(uint64_t start, uint64_t at, uint64_t to, int& from, int& past) {
    int column = 0;
    from = past = -1;
    for (uint64_t pos = start; pos < to;) {
        uint32_t n = 0;
        const uint8_t* bytes = viewBytes(pos, n);
        if (n == 0) break;
        for (uint32_t i = 0; i < n && pos + i < to; ++i) {
            const uint8_t b = bytes[i];
            if (pos + i == at) from = column;
            if (b == 0x0D)
                column = 0;
            else if (b == 0x09)
                column = (column / 8 + 1) * 8;
            else if (b >= 0x20)
                ++column;
        }
        pos += n;
    }
    past = column;
    if (from < 0) from = past;
}

// The line of the match at the top, the match in view.
void showMatch(uint64_t at) {
    search.match = at;
    const uint64_t nearTop = view.viewTop, nearLine = view.topLine;
    const uint64_t top = viewLineAt(at);
    int from = 0, past = 0;
    columnsOf(top, at, at + search.text.length, from, past);
    if (from < view.shift || past > view.shift + 80) {
        int shift = past > 80 ? (past - 80 + shiftStep - 1) / shiftStep * shiftStep : 0;
        if (shift > from) shift = from / shiftStep * shiftStep;
        view.shift = shift > maxShift ? maxShift : shift;
    }
    view.viewAtEnd = 0;
    blankText();
    drawViewLines(top);
    numberTop(nearTop, nearLine);
    drawViewBar();
}

// The text to look for, typed on the bar row after the prompt character.
// False on Esc, or when nothing was typed and nothing was looked for yet;
// `again` when the last text is to be looked for once more.
bool askSearch(uint8_t prompt, bool& again) {
    {
        ui::KeepScreen kept;
        ui::screen.textAttr = ui::screen.menuColor;
        ui::setWindow(barRow, 0, barRow, 79);
        ui::clearWindow();
    }
    const uint8_t attr = settings::record.hiliteColor;
    ui::putAt(barRow, 0, prompt, attr);
    ui::LineBuffer typed;
    typed.capacity = searchCapacity;
    {
        ui::KeepScreen kept;
        ui::screen.textAttr = attr;
        ui::gotoRC(barRow, 1);
        ui::showCursor();
        ui::readLine(typed);
        ui::hideCursor();
    }
    drawViewBar();
    if (typed.count == 255) return false;
    again = typed.count == 0;
    if (!again) {
        search.text = searchText(typed.text, typed.count);
        search.known = true;
        search.match = noMatch;
    }
    return search.known;
}

// Looks for the text from the top line on (past the match shown there),
// or back from it.
void findText(bool forward, bool ask) {
    bool again = true;
    if (ask ? !askSearch(forward ? '/' : '?', again) : !search.known) return;
    const bool onTop = again && search.match != noMatch && search.match < viewEnd() &&
                       viewLineAt(search.match) == view.viewTop;
    uint64_t at = 0;
    const Found found = forward
                            ? findForward(search.text, onTop ? search.match + 1 : view.viewTop, at)
                            : findBackward(search.text, onTop ? search.match : view.viewTop, at);
    if (found == Found::match) {
        showMatch(at);
    } else if (found == Found::none) {
        ui::beep();
        ui::KeepScreen kept;
        ui::screen.textAttr = settings::record.hiliteColor;
        ui::flashNotice(11, 33, 13, 46, 12, 35, "Not found", 15);
    }
}

// The wheel: three lines a notch, and no further than either end (the end
// of the file is not announced: the wheel only stops there).
void wheelLines(int notches) {
    for (int i = 0; i < 3 * notches && !view.viewAtEnd; ++i) stepDown();
    for (int i = 0; i < -3 * notches && view.viewTop > 0; ++i) lineUp();
}

// The bar's fields act while the button is held, so holding one repeats it.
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
    if (view.keysShown) {
        view.keysShown = 0;
        drawViewBar();
    }
    if (in.right()) {
        ui::waitButtonsUp();
        return ui::Outcome::close();
    }
    if (in.wheel()) {
        wheelLines(in.notches);
    } else if (in.left()) {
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
    } else if (in.is(k::f1)) {
        showViewKeys();
    } else if (in.is(k::right)) {
        shiftView(shiftStep);
    } else if (in.is(k::left)) {
        shiftView(-shiftStep);
    } else if (in.isKey() && platform::keyChar(in.key) == '/') {
        findText(true, true);
    } else if (in.isKey() && platform::keyChar(in.key) == '?') {
        findText(false, true);
    } else if (in.isKey() && platform::keyChar(in.key) == 'n') {
        findText(true, false);
    } else if (in.isKey() && platform::keyChar(in.key) == 'N') {
        findText(false, false);
    } else {
        drawViewBar();
    }
    drawCounter();
    return out;
}

// The keys and the bar, and between them, while the top line has no number
// yet, the count: a slice at a time, so that a key acts as soon as it comes.
void keyLoop() {
    for (;;) {
        const ui::Input in = ui::pollInput({ui::Press::held, false, true});
        if (in.none()) {
            if (view.topLine == 0) {
                countSlice();
                numberTop(0, 0);
                if (view.topLine != 0) drawCounter();
            }
            continue;
        }
        if (!viewInput(in).staying()) return;
        // A count of one slice is over before the screen goes out; a
        // longer one goes on after it.
        if (view.topLine == 0) {
            if (countEndsInOneSlice()) countSlice();
            numberTop(0, 0);
            if (view.topLine != 0)
                drawCounter();
            else
                platform::present();
        }
    }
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
                keyLoop();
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
