// The file list: the cursor bar over the cells, marking, the hot keys that
// change a setting on the spot, the mouse on the list, page down, and the
// decorations around the list (menu bar, root relabel, status bar, page-down
// indicator). fileListHandler collects one command for the main loop.
#include "browser/filelist.h"

#include <string>

#include "browser/cells.h"
#include "browser/mainloop.h"
#include "fileops/fileops.h"
#include "help/help.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace browser {

ListState list;

namespace {

platform::StateReset resetList([] { list = ListState{}; });

using settings::record;

constexpr int cellWidth = 13;
constexpr int lastCellCol = 66;
constexpr uint8_t deletedColor = 0x4E;
constexpr int stay = -1;  // the handler starts over and waits again

uint8_t flipped(uint8_t value) {
    return value ? 0 : 1;
}

// One cell written straight into video memory; the cursor does not move.
void putAt(int row, int col, uint8_t ch, uint8_t attr) {
    platform::cellAt(row, col) = {ch, attr};
}

// Text at a position in one colour; cursor, colour, window edge and
// transparency are given back as they were.
void textAt(int row, int col, const char* text, uint8_t attr) {
    ui::ScreenState& s = ui::screen;
    const int8_t keptRow = s.cursorRow;
    const uint8_t keptCol = s.cursorCol, keptAttr = s.textAttr, keptLeft = s.windowLeft,
                  keptTransparent = s.transparentSpaces;
    s.textAttr = attr;
    s.transparentSpaces = 0;
    s.windowLeft = static_cast<uint8_t>(col);
    ui::gotoRC(row, col);
    ui::writeText(text);
    s.windowLeft = keptLeft;
    s.transparentSpaces = keptTransparent;
    s.textAttr = keptAttr;
    s.cursorRow = keptRow;
    s.cursorCol = keptCol;
    ui::setCursor();
}

bool nameEmpty() {
    return static_cast<uint8_t>(cells.currentName[0]) <= ' ';
}

void moveTo(int row, int col) {
    ui::gotoRC(row, col);
}

bool atRoot() {
    std::string dir;
    dos::getCurrentDirectory(dos::currentDrive(), dir);
    return dir.empty();
}

// The first cell holds "." (or already its ROOT label).
bool firstCellIsDot() {
    return platform::cellAt(listFirstRow, 1).ch == '.' &&
           platform::cellAt(listFirstRow, 2).ch <= ' ';
}

// The indicator of an option: cursorColor while on, menuColor while off.
void indicator(int col, uint8_t ch, bool on) {
    putAt(24, col, ch, on ? record.cursorColor : ui::screen.menuColor);
}

void toggleInfoDisplay() {
    if (cells.infoDisplayOn) {
        cells.infoDisplayOn = 0;
        for (int col = 1; col <= 78; ++col) putAt(1, col, ' ', record.listColor);
    } else {
        cells.infoDisplayOn = 1;  // drawn as the handler starts over
    }
}

// Space, or the right button: mark or unmark the cell, then move on when
// marks advance by themselves.
int markKey(bool byMouse) {
    if (cells.entriesFound == 0) {
        if (byMouse) ui::waitButtonsUp();
        return ' ';
    }
    toggleMark();
    if (!record.autoMarkAdvance) {
        ui::waitButtonsUp();
        return stay;
    }
    cursorRight();
    if (byMouse) {
        // A held button marks one file after another; at the last entry it
        // marks once and waits, rather than flipping that mark on and off.
        if (list.atEnd) {
            ui::waitButtonsUp();
        } else {
            ui::textToMouse();
            ui::setMousePos();
        }
    }
    return stay;
}

// One key's action: a command for the main loop, or `stay`.
int dispatch(platform::Key key, bool byMouse) {
    uint8_t ch = ui::toUpper(platform::keyChar(key));
    if (ch != 0) {
        switch (ch) {
            case 0x1B:
            case 'Q':
                return 0x1B;
            case 0x01:
                help::ctrlKeysScreen();
                return ch;
            case 0x02:
                ui::toggleMouseButtons();
                return ch;
            case 0x06:
                record.filterOn = flipped(record.filterOn);
                drawIndicators();
                return ch;
            case 0x0E:
                toggleLineNumbers();
                return ch;
            case 0x13:
                ui::setScrollSpeed();
                return ch;
            case 0x10:
                loop.pageRangeActive = 1;
                loop.pageRangeRequest = 1;
                return ch;
            case 0x12:
                loop.redrawRequest = 1;
                return ch;
            case ' ':
                return markKey(byMouse);
            case 'I':
                record.imitateOn = record.imitateOn == 1 ? 0 : 1;
                drawImitateField();
                return 'I';
            default:
                return ch;
        }
    }
    switch (platform::keyScan(key)) {
        case 0x44:
            help::mouseHelpScreen();
            return 0;
        case 0x19:
            return 0;  // the page-count preview
        case 0x1E:
            help::altKeysScreen();
            return stay;
        case 0x32:
            record.autoMarkAdvance = flipped(record.autoMarkAdvance);
            drawIndicators();
            return 0;
        case 0x1F:
            record.soundOff = flipped(record.soundOff);
            drawIndicators();
            return 0;
        case 0x30:
            record.userBoxGraphicsOn = flipped(record.userBoxGraphicsOn);
            drawBoxField();
            return 0;
        case 0x51:
            pageDown();
            drawListDecor();
            return 0;
        case 0x3B:
        case 0x3C:
        case 0x3D:
            record.printMode = static_cast<uint8_t>(platform::keyScan(key) - 0x3B + 1);
            drawListDecor();
            return stay;
        case 0x17:
            toggleInfoDisplay();
            return stay;
        case 0x4D:
            cursorRight();
            return stay;
        case 0x4B:
            cursorLeft();
            return stay;
        case 0x48:
            if (ui::screen.cursorRow > listFirstRow) cursorUp();
            return stay;
        case 0x50:
            cursorDown();
            return stay;
        case 0x21:
            setup::toggleCursorBlink();
            paintCell(record.cursorColor);
            return stay;
        case 0x2E:
            loop.redrawRequest = 0;
            setup::colorSetup();
            return 0;
        case 0x47:
            cursorHome();
            return stay;
        case 0x4F:
            cursorEnd();
            return stay;
        case 0x20:
            ui::beep();
            fileops::deleteUnderCursor();
            return 0;
        default:
            return stay;
    }
}

// The steps before each wait: the cursor bar, the information line and the
// pane divider.
void prepareWait() {
    ui::clearNumLock();
    loop.pageRangeRequest = 0;
    ui::showMouse();
    drawImitateField();
    paintCell(record.cursorColor);
    if (cells.infoDisplayOn) {
        uint8_t attr = ui::screen.textAttr;
        ui::screen.textAttr = record.cursorColor;
        fileInfoLine();
        showFreeSpace();
        ui::screen.textAttr = attr;
    }
    putAt(1, 38, 0xBA, record.normalColor);
}

}  // namespace

uint8_t fileListHandler() {
    auto& ms = ui::mouseState;
    for (;;) {
        prepareWait();
        int result = stay;
        bool waiting = true;
        while (waiting) {
            platform::Key key = 0;
            if (ui::peekKey(key)) {
                ui::flushKeys();
                ui::hideMouse();
                result = dispatch(key, false);
                break;
            }
            if (!ms.mousePresent) continue;
            ui::readMouse();
            loop.rememberedPointerX = ms.mouseX;
            loop.rememberedPointerY = ms.mouseY;
            int row = ms.mouseY / 8, col = ms.mouseX / 8;
            if (row <= 3) {
                uint8_t letter = ms.leftButton ? ui::menuBarHit() : 0;
                if (letter) {
                    result = dispatch(platform::asciiKey(letter), true);
                    waiting = false;
                }
            } else if (row >= 24) {
                ui::statusBarHit();
            } else if (ms.rightButton) {
                if (record.autoMarkAdvance) ui::scrollDelay();
                ui::fileCellHit();
                result = markKey(true);
                waiting = false;
            } else if (ms.leftButton) {
                if (row == 4 && col >= 1 && col <= 11) {
                    pageDown();
                    drawListDecor();
                    return 0;
                }
                bool second = ui::fileCellHit();
                ui::waitButtonsUp();
                if (second) return 0x0D;
                waiting = false;
            }
        }
        if (result != stay) return static_cast<uint8_t>(result);
    }
}

void paintCell(uint8_t attr) {
    const int row = ui::screen.cursorRow, col = ui::screen.cursorCol;
    if (row < 0 || row >= 24 || (row == 23 && col > 69)) return;
    if (attr != record.cursorColor) {
        switch (cellStatus(row, col)) {
            case statusMarked:
            case statusMarkedToday:
                attr = record.markColor;
                break;
            case statusDirectory:
                attr = record.hiliteColor;
                break;
            case statusToday:
                attr = record.todayColor;
                break;
            case statusDeleted:
                attr = deletedColor;
                break;
            default:
                break;
        }
    }
    ui::hideMouse();
    for (int i = 0; i < cellWidth; ++i) platform::cellAt(row, col + i).attr = attr;
    ui::showMouse();
}

void toggleMark() {
    const int row = ui::screen.cursorRow, col = ui::screen.cursorCol;
    if (row < listFirstRow || row > listLastRow) return;
    if (platform::cellAt(row, col).ch <= ' ') return;
    uint8_t& status = platform::cellAt(row, col + cellWidth - 1).ch;
    switch (status) {
        case statusMarked:
            status = 0x00;
            break;
        case statusMarkedToday:
            status = statusToday;
            break;
        case statusToday:
            status = statusMarkedToday;
            break;
        case statusDirectory:
        case statusDeleted:
            break;
        default:
            status = statusMarked;
            break;
    }
    moveTo(row, col);
}

void cursorLeft() {
    paintCell(record.normalColor);
    int row = ui::screen.cursorRow, col = ui::screen.cursorCol - cellWidth;
    if (col < 1) {
        if (row - 1 <= 4) {
            col += cellWidth;
        } else {
            --row;
            col = lastCellCol;
        }
    }
    moveTo(row, col);
    paintCell(record.cursorColor);
}

void cursorRight() {
    paintCell(record.normalColor);
    nextCell();
    readCellName();
    list.atEnd = 0;
    int row = ui::screen.cursorRow, col = ui::screen.cursorCol;
    if (nameEmpty() || (row == listLastRow && col > 72) || row >= 24) {
        list.atEnd = 1;
        if (col < cellWidth) {
            --row;
            col = lastCellCol;
        } else {
            col -= cellWidth;
        }
        moveTo(row, col);
        readCellName();
    }
    paintCell(record.cursorColor);
}

void cursorUp() {
    paintCell(record.normalColor);
    if (ui::screen.cursorRow > listFirstRow) moveTo(ui::screen.cursorRow - 1, ui::screen.cursorCol);
    paintCell(record.cursorColor);
}

void cursorDown() {
    paintCell(record.normalColor);
    const int row = ui::screen.cursorRow, col = ui::screen.cursorCol;
    list.atBottom = 0;
    // The status bar below the last row is not a cell, whatever it shows there.
    if (row < listLastRow) {
        moveTo(row + 1, col);
        readCellName();
    }
    if (row >= listLastRow || nameEmpty()) {
        list.atBottom = 1;
        moveTo(row, col);
        readCellName();
    }
    paintCell(record.cursorColor);
}

void cursorHome() {
    paintCell(record.normalColor);
    moveTo(listFirstRow, 1);
    paintCell(record.cursorColor);
}

void cursorEnd() {
    paintCell(record.normalColor);
    for (int i = 0; i < 23; ++i) {
        cursorDown();
        if (list.atBottom) break;
    }
    for (int i = 0; i < 6; ++i) {
        cursorRight();
        if (list.atEnd) break;
    }
}

void pageDown() {
    ui::hideMouse();
    if (cells.cellCount < cellsPerPage) {
        ui::showMouse();
        return;
    }
    clearListArea();
    ui::setWindow(0, 0, 2, 79);
    ui::screen.textAttr = record.normalColor;
    ui::drawFrame();
    writePathLine();
    moveTo(listFirstRow, 1);
    ui::screen.textAttr = record.listColor;
    continueScan();
    list.firstPage = 0;
    moveTo(listFirstRow, 1);
    if (cells.lastFindResult == dos::noMoreFiles && ++list.endHits >= 2) {
        // Past the end the listing starts over at the first page; what the
        // continuation may have put on the page goes first.
        list.endHits = 0;
        ui::setWindow(listFirstRow, 0, listLastRow, 79);
        ui::screen.textAttr = record.listColor;
        ui::clearWindow();
        moveTo(listFirstRow, 1);
        scanDirectory();
        moveTo(listFirstRow, 1);
    }
    cells.lastFindResult = 0;
    pageDownIndicator();
    ui::showMouse();
}

void clearListArea() {
    ui::setWindow(1, 0, listLastRow, 79);
    ui::screen.textAttr = record.listColor;
    ui::clearWindow();
}

void drawListDecor() {
    const int8_t row = ui::screen.cursorRow;
    const uint8_t col = ui::screen.cursorCol, attr = ui::screen.textAttr;
    ui::hideMouse();
    ui::setWindow(3, 0, 3, 79);
    ui::screen.textAttr = record.normalColor;
    ui::clearWindow();
    drawMenuBar();
    putAt(0, 38, 0xCB, record.normalColor);
    // The "." cell of a subdirectory's first page leads to the root. The
    // label covers 11 of its 12 name columns, so the cell still reads ".".
    if (list.firstPage && !atRoot() && firstCellIsDot())
        textAt(listFirstRow, 1, ".  ROOT    ", record.hiliteColor);
    drawStatusBar();
    if (cells.cellCount >= cellsPerPage) pageDownIndicator();
    ui::showMouse();
    ui::screen.textAttr = attr;
    moveTo(row, col);
}

void drawStatusBar() {
    const int8_t row = ui::screen.cursorRow;
    const uint8_t col = ui::screen.cursorCol, attr = ui::screen.textAttr;
    const uint8_t bar = record.markColor;
    ui::setWindow(24, 0, 24, 79);
    ui::screen.textAttr = bar;
    ui::clearWindow();
    textAt(24, 0, "\xBA Pmode:     \xBA Header:     \xBA Imitate:    \xBA", bar);
    textAt(24, 9, record.printMode == 1 ? "I" : record.printMode == 2 ? "II" : "III", bar);
    textAt(24, 22, record.headerOff == 0 ? " ON  " : " OFF ", bar);
    drawImitateField();
    drawBoxField();
    drawIndicators();
    ui::screen.textAttr = attr;
    moveTo(row, col);
}

void drawImitateField() {
    textAt(24, 36, record.imitateOn == 1 ? " ON " : " OFF", record.markColor);
}

void drawBoxField() {
    textAt(
        24, 43,
        record.userBoxGraphicsOn == 1 ? "User Defined Box Graphics" : "IBM Box Graphics         ",
        record.markColor);
    putAt(24, 68, 0xBA, record.markColor);
}

void drawIndicators() {
    indicator(70, 0x0F, record.cursorColor & 0x80);
    indicator(72, 0x0E, record.soundOff == 0);
    indicator(74, 0x11, record.autoMarkAdvance != 0);
    indicator(76, '#', record.lineNumbersOn != 0);
    indicator(78, 0x15, record.filterOn != 0);
}

void pageDownIndicator() {
    textAt(4, 1, "[~Page Dn~]", record.markColor);
}

void toggleLineNumbers() {
    record.lineNumbersOn = flipped(record.lineNumbersOn);
    drawIndicators();
    ui::beep();
    const uint8_t attr = ui::screen.textAttr;
    ui::screen.textAttr = record.normalColor;
    ui::flashNotice(20, 40, 22, 64, 21, 43,
                    record.lineNumbersOn ? "Line numbering on:" : "Line numbering off:", 15);
    ui::screen.textAttr = attr;
}

}  // namespace browser
