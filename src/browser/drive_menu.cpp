// The X Drive menu: a list of drive letters to choose from.
#include <algorithm>

#include "browser/drives.h"
#include "browser/mainloop.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace browser {

namespace {

constexpr int boxLeft = 32, boxRight = 55, firstRow = 7, letterCol = 43;
constexpr int maxListed = 17;

struct DriveList {
    int count = 5;       // drive letters DOS reports
    int lastRow = 11;    // last list row
    int row = firstRow;  // highlighted row
    int letter = 0;      // highlighted letter, 0 = A
};

void writeLetter(int row, int letter) {
    char text[3] = {static_cast<char>('A' + letter), ':', 0};
    ui::gotoRC(row, letterCol);
    ui::writeText(text);
}

void highlight(DriveList& d, int row, int letter) {
    ui::setWindow(4, boxLeft + 1, 24, boxRight);
    ui::gotoRC(d.row, boxLeft + 1);
    ui::highlightRow(ui::screen.menuColor);
    d.row = row;
    d.letter = letter;
    ui::gotoRC(d.row, boxLeft + 1);
    ui::highlightRow(settings::record.hiliteColor);
}

// The list from `first` on, `first` on row 7.
void drawList(DriveList& d, int first) {
    ui::screen.textAttr = ui::screen.menuColor;
    for (int row = firstRow; row <= d.lastRow; ++row) {
        ui::gotoRC(row, boxLeft + 1);
        ui::highlightRow(ui::screen.menuColor);
        writeLetter(row, first + row - firstRow);
    }
}

void moveDown(DriveList& d) {
    if (d.letter + 1 < d.count && d.row < d.lastRow) {
        highlight(d, d.row + 1, d.letter + 1);
    } else if (d.letter + 1 < d.count) {
        // More letters than rows: the list scrolls up under the highlight.
        ui::setWindow(firstRow, boxLeft + 1, d.lastRow, boxRight);
        ui::screen.textAttr = ui::screen.menuColor;
        ui::scrollWindowUp();
        writeLetter(d.lastRow, d.letter + 1);
        d.row = d.lastRow;
        highlight(d, d.lastRow, d.letter + 1);
    } else {
        drawList(d, 0);
        highlight(d, firstRow, 0);
    }
}

void moveUp(DriveList& d) {
    if (d.letter > 0 && d.row > firstRow) {
        highlight(d, d.row - 1, d.letter - 1);
    } else if (d.letter > 0) {
        ui::setWindow(firstRow, boxLeft + 1, d.lastRow, boxRight);
        ui::screen.textAttr = ui::screen.menuColor;
        ui::scrollWindowDown();
        writeLetter(firstRow, d.letter - 1);
        highlight(d, firstRow, d.letter - 1);
    } else {
        int listed = d.lastRow - firstRow + 1;
        drawList(d, d.count - listed);
        highlight(d, d.lastRow, d.count - 1);
    }
}

}  // namespace

void driveMenu() {
    const settings::SettingsRecord& r = settings::record;
    const uint8_t openedOn = dos::currentDrive();
    const int8_t keptRow = ui::screen.cursorRow;
    const uint8_t keptCol = ui::screen.cursorCol;
    const uint8_t keptAttr = ui::screen.textAttr;
    ui::menus.menuSwitch = ui::menuDrive;

    DriveList d;
    d.count = dos::driveCount();
    d.lastRow = std::min(d.count + 6, 23);
    ui::setWindow(4, boxLeft, std::min(d.count + 7, 24), boxRight);
    ui::screen.textAttr = ui::screen.menuColor;
    ui::saveWindow();
    ui::MouseState& m = ui::mouseState;
    m.mouseXMin = boxLeft * 8;
    m.mouseXMax = boxRight * 8;
    m.mouseYMin = m.mouseYMax = 6 * 8;
    ui::setMouseRange();
    m.mouseX = 35 * 8;
    m.mouseY = 6 * 8;
    ui::setMousePos();
    ui::screen.textAttr = r.normalColor;
    ui::drawFrame();
    ui::gotoRC(4, 38);
    ui::locateCursor();
    ui::putCell(0xBC);
    for (int i = 0; i < 9; ++i) ui::putCell(' ');
    ui::putCell(0xC8);

    ui::screen.textAttr = ui::screen.menuColor;
    ui::gotoRC(5, 33);
    ui::writeText("Enter letter of Drive");
    if (m.mousePresent) {
        ui::screen.transparentSpaces = 1;
        ui::screen.textAttr = r.cursorColor & 0x7F;
        ui::gotoRC(6, 33);
        ui::writeText("[~\x19~] [~\x18~]  [~Enter~]");
        ui::screen.transparentSpaces = 0;
    }
    ui::screen.textAttr = ui::screen.menuColor;
    for (int i = 0; i < std::min(d.count, maxListed); ++i) writeLetter(firstRow + i, i);
    d.row = firstRow;
    highlight(d, firstRow, 0);
    ui::waitButtonsUp();

    int chosen = -1;
    bool done = false;
    while (!done) {
        if (m.mousePresent) {
            ui::readMouse();
            if (m.rightButton) {
                ui::waitButtonsUp();
                break;
            }
            if (m.leftButton) {
                ui::scrollDelay();
                ui::scrollDelay();
                int col = m.mouseX / 8;
                if (col == boxLeft) {
                    ui::menus.menuSwitch = ui::menuRedirect;
                    break;
                }
                if (col == boxRight) {
                    ui::menus.menuSwitch = ui::menuDir;
                    break;
                }
                if (col >= 32 && col <= 37)
                    moveDown(d);
                else if (col >= 39 && col <= 43)
                    moveUp(d);
                else if (col >= 45) {
                    chosen = d.letter;
                    ui::waitButtonsUp();
                    break;
                }
                continue;
            }
        }
        platform::Key key = 0;
        if (!ui::peekKey(key)) continue;
        ui::flushKeys();
        uint8_t ch = ui::toUpper(platform::keyChar(key));
        switch (key) {
            case platform::keys::down:
                moveDown(d);
                continue;
            case platform::keys::up:
                moveUp(d);
                continue;
            case platform::keys::left:
                ui::menus.menuSwitch = ui::menuRedirect;
                done = true;
                continue;
            case platform::keys::right:
                ui::menus.menuSwitch = ui::menuDir;
                done = true;
                continue;
            default:
                break;
        }
        if (ch == 0x1B) break;
        if (ch == 0x0D)
            chosen = d.letter;
        else if (ch >= 'A' && ch <= 'Z')
            chosen = ch - 'A';
        else
            continue;
        break;
    }

    if (chosen >= 0) {
        dos::selectDrive(static_cast<uint8_t>(chosen));
        if (dos::currentDrive() != chosen) {
            ui::screen.textAttr = r.hiliteColor;
            ui::gotoRC(d.row, 15);
            ui::writeText("  Drive Error ");
            ui::shortDelay();
            dos::selectDrive(openedOn);
        }
    } else {
        loop.driveChanged = 0;
    }
    ui::restoreWindow();
    ui::gotoRC(keptRow, keptCol);
    ui::screen.textAttr = keptAttr;
    ui::mouseFullRange();
    loop.keepPointer = 1;
}

}  // namespace browser
