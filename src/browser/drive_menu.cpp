// The X Drive menu: a list of drive letters to choose from, scrolling when
// there are more letters than rows.
#include <algorithm>

#include "browser/drives.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace browser {

namespace {

// Screen columns and rows of the box. The list starts on row 7 and may run to row 23, which gives
// the 17 rows of maxListed.
constexpr int boxLeft = 32, boxRight = 55, firstRow = 7, letterCol = 43;
constexpr int maxListed = 17;

// State shared by the drawing, moving and input functions while the menu is open. On screen, the
// letter on a row is the first listed letter plus row - 7, so row and letter must change together;
// highlight() stores both.
struct DriveList {
    int count = 5;       // drive letters DOS reports
    int lastRow = 11;    // last list row
    int row = firstRow;  // highlighted row
    int letter = 0;      // highlighted letter, 0 = A
};
DriveList drives;

platform::StateReset resetDrives([] { drives = DriveList{}; });

// Letter 2 gives "C:". The text is two characters wide for each letter, so a new one fully covers
// the old one, in whatever textAttr the caller has set.
void writeLetter(int row, int letter) {
    char text[3] = {static_cast<char>('A' + letter), ':', 0};
    ui::gotoRC(row, letterCol);
    ui::writeText(text);
}

void highlight(int row, int letter) {
    DriveList& d = drives;
    ui::setWindow(4, boxLeft + 1, 24, boxRight);
    // The old row gets its menu colour back before d.row is overwritten; the other way round, two
    // rows would stay highlighted.
    ui::gotoRC(d.row, boxLeft + 1);
    ui::highlightRow(ui::screen.menuColor);
    d.row = row;
    d.letter = letter;
    ui::gotoRC(d.row, boxLeft + 1);
    ui::highlightRow(settings::record.hiliteColor);
}

// The list from `first` on, `first` on row 7.
void drawList(int first) {
    ui::screen.textAttr = ui::screen.menuColor;
    for (int row = firstRow; row <= drives.lastRow; ++row) {
        ui::gotoRC(row, boxLeft + 1);
        ui::highlightRow(ui::screen.menuColor);
        writeLetter(row, first + row - firstRow);
    }
}

// Three cases: step down a row, scroll when on the last row with letters left, or wrap to A. With
// 26 letters, moving on from Q on row 23 scrolls the list and writes R on row 23.
void moveDown() {
    DriveList& d = drives;
    if (d.letter + 1 < d.count && d.row < d.lastRow) {
        highlight(d.row + 1, d.letter + 1);
    } else if (d.letter + 1 < d.count) {
        // More letters than rows: the list scrolls up under the highlight,
        // which must not scroll up with its letter.
        ui::gotoRC(d.row, boxLeft + 1);
        ui::highlightRow(ui::screen.menuColor);
        // The window is cut down to the list rows so that the hint on row 6 doesn't scroll along.
        ui::setWindow(firstRow, boxLeft + 1, d.lastRow, boxRight);
        ui::screen.textAttr = ui::screen.menuColor;
        ui::scrollWindowUp();
        writeLetter(d.lastRow, d.letter + 1);
        d.row = d.lastRow;
        highlight(d.lastRow, d.letter + 1);
    } else {
        drawList(0);
        highlight(firstRow, 0);
    }
}

void moveUp() {
    DriveList& d = drives;
    if (d.letter > 0 && d.row > firstRow) {
        highlight(d.row - 1, d.letter - 1);
    } else if (d.letter > 0) {
        ui::gotoRC(d.row, boxLeft + 1);
        ui::highlightRow(ui::screen.menuColor);
        ui::setWindow(firstRow, boxLeft + 1, d.lastRow, boxRight);
        ui::screen.textAttr = ui::screen.menuColor;
        ui::scrollWindowDown();
        writeLetter(firstRow, d.letter - 1);
        highlight(firstRow, d.letter - 1);
    } else {
        int listed = d.lastRow - firstRow + 1;
        // Wrapping from A shows the tail of the list: with 26 letters and 17 rows it starts at
        // letter 9, J, and ends with Z on row 23. When all letters fit, this is 0.
        drawList(d.count - listed);
        highlight(d.lastRow, d.count - 1);
    }
}

void drawDrives() {
    const settings::SettingsRecord& r = settings::record;
    if (ui::mouseState.mousePresent) {
        ui::screen.transparentSpaces = 1;
        ui::screen.textAttr = r.cursorColor & 0x7F;
        ui::gotoRC(6, 33);
        ui::writeText("[~\x19~] [~\x18~]  [~Enter~]");
        ui::screen.transparentSpaces = 0;
    }
    ui::screen.textAttr = ui::screen.menuColor;
    for (int i = 0; i < std::min(drives.count, maxListed); ++i) writeLetter(firstRow + i, i);
    drives.row = firstRow;
    highlight(firstRow, 0);
}

// Items are drive letters, 1 for A. A held button on the arrows scrolls at
// the mouse's scroll speed.
std::optional<ui::Outcome> driveInput(const ui::Input& in) {
    if (in.left()) {
        ui::scrollDelay();
        ui::scrollDelay();
        if (in.col == boxLeft) return ui::Outcome{ui::Leave::left};
        if (in.col == boxRight) return ui::Outcome{ui::Leave::right};
        // These column ranges match the hint drawn on row 6: the down arrow's brackets fill 33 to
        // 37, the up arrow's 39 to 43. Column 32 has already returned as the left edge.
        if (in.col >= 32 && in.col <= 37)
            moveDown();
        else if (in.col >= 39 && in.col <= 43)
            moveUp();
        else if (in.col >= 45)
            return ui::Outcome::choose(drives.letter + 1);
        return ui::Outcome::stay();
    }
    if (in.is(platform::keys::down)) {
        moveDown();
        return ui::Outcome::stay();
    }
    if (in.is(platform::keys::up)) {
        moveUp();
        return ui::Outcome::stay();
    }
    const uint8_t ch = in.letter();
    if (ch == 0x0D) return ui::Outcome::choose(drives.letter + 1);
    // A typed letter isn't checked against the count and doesn't move the highlight; selectChosen
    // finds out whether the drive exists.
    if (ch >= 'A' && ch <= 'Z') return ui::Outcome::choose(ch - 'A' + 1);
    return std::nullopt;
}

// The chosen drive is selected while the menu is still open, so that a
// letter without a drive can say so inside it.
bool selectChosen(int item) {
    const uint8_t openedOn = dos::currentDrive();
    const int chosen = item - 1;
    dos::selectDrive(static_cast<uint8_t>(chosen));
    // Reading the current drive back is the test for success. On a mismatch the message appears
    // beside the highlighted row, then the drive from before is selected again.
    if (dos::currentDrive() != chosen) {
        ui::screen.textAttr = settings::record.hiliteColor;
        ui::gotoRC(drives.row, 15);
        ui::writeText("  Drive Error ");
        ui::shortDelay();
        dos::selectDrive(openedOn);
    }
    return true;
}

}  // namespace

ui::Outcome driveMenu() {
    drives = DriveList{};
    drives.count = dos::driveCount();
    // The row limits follow from the count, so it's read first: 3 drives end on row 9 with the box
    // bottom on 10, 26 end on 23 with the bottom on 24.
    drives.lastRow = std::min(drives.count + 6, 23);
    ui::PullDownMenu menu{ui::menuDrive,
                          boxLeft,
                          4,
                          boxRight,
                          static_cast<uint8_t>(std::min(drives.count + 7, 24)),
                          38,
                          48,
                          5,
                          33,
                          "Enter letter of Drive",
                          0,
                          7,
                          6,
                          6,
                          ""};
    menu.pointerCol = 35;
    menu.clickWhileHeld = true;
    menu.drawExtra = drawDrives;
    menu.onInput = driveInput;
    menu.act = selectChosen;
    return ui::pullDownMenu(menu);
}

}  // namespace browser
