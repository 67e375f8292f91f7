// The file list: the cursor bar over the cells, marking, the hot keys that
// change a setting on the spot, the mouse on the list, page down, and the
// decorations around the list (menu bar, root relabel, page-down indicator).
// fileListHandler collects one command for the command loop.
#include "browser/filelist.h"

#include <optional>
#include <string>

#include "browser/cells.h"
#include "browser/clicks.h"
#include "browser/frame.h"
#include "browser/options.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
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
// The handler starts over and waits again.
using ListStep = std::optional<Command>;
constexpr ListStep stay = std::nullopt;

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

void toggleInfoDisplay() {
    if (cells.infoDisplayOn) {
        cells.infoDisplayOn = 0;
        for (int col = 1; col <= 78; ++col) ui::putAt(1, col, ' ', record.listColor);
    } else {
        cells.infoDisplayOn = 1;  // drawn as the handler starts over
    }
}

// Space, or the right button: mark or unmark the cell, then move on when
// marks advance by themselves.
ListStep markKey(bool byMouse) {
    if (cells.entriesFound == 0) {
        if (byMouse) ui::waitButtonsUp();
        return Command::none;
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

// The character a Ctrl-letter key gives.
constexpr uint8_t ctrlChar(char letter) {
    return platform::keyChar(platform::keys::ctrl(letter));
}

// One key's action: a command for the command loop, or `stay`.
ListStep dispatch(platform::Key key, bool byMouse) {
    namespace k = platform::keys;
    uint8_t ch = ui::toUpper(platform::keyChar(key));
    if (ch != 0) {
        switch (ch) {
            case 'Q':
                return Command::quit;
            case ctrlChar('a'):
                return Command::ctrlKeysHelp;
            case ctrlChar('b'):
                return Command::swapMouseButtons;
            case ctrlChar('f'):
                changeOption(Option::filter);
                return Command::none;
            case ctrlChar('n'):
                toggleLineNumbers();
                return Command::none;
            case ctrlChar('s'):
                return Command::scrollSpeed;
            case ctrlChar('p'):
                return Command::pageRange;
            case ctrlChar('r'):
                return Command::redraw;
            case ' ':
                return markKey(byMouse);
            case 'I':
                changeOption(Option::imitate);
                return Command::none;
            default:
                return menuCommand(ch);
        }
    }
    switch (key) {
        case k::f10:
            return Command::mouseHelp;
        case k::alt('p'):
            return Command::pagePreview;
        case k::alt('a'):
            return Command::altKeysHelp;
        case k::alt('m'):
            changeOption(Option::autoAdvance);
            return Command::none;
        case k::alt('s'):
            changeOption(Option::sound);
            return Command::none;
        case k::alt('b'):
            changeOption(Option::boxGraphics);
            return Command::none;
        case k::pageDown:
            pageDown();
            drawListDecor();
            return Command::none;
        case k::pageUp:
            pageUp();
            drawListDecor();
            return Command::none;
        case k::alt('h'):
            // The list again from the scan, with or without them.
            cells.showDotFiles ^= 1;
            return Command::redraw;
        case k::f1:
        case k::f2:
        case k::f3:
            setPrintMode(printModeOfKey(key));
            drawListDecor();
            return stay;
        case k::alt('i'):
            toggleInfoDisplay();
            return stay;
        case k::right:
            cursorRight();
            return stay;
        case k::left:
            cursorLeft();
            return stay;
        case k::up:
            if (ui::screen.cursorRow > listFirstRow) cursorUp();
            return stay;
        case k::down:
            cursorDown();
            return stay;
        case k::alt('f'):
            toggleCursorBlink();
            paintCell(record.cursorColor);
            return stay;
        case k::alt('c'):
            return Command::colourSetup;
        case k::home:
            cursorHome();
            return stay;
        case k::end:
            cursorEnd();
            return stay;
        case k::alt('d'):
            // The warning before the file under the cursor is deleted.
            ui::beep();
            return Command::deleteUnderCursor;
        default:
            return stay;
    }
}

// A click or a held button on the main screen.
ListStep mouseStep(const ui::Input& in) {
    if (in.row <= 3) {
        uint8_t letter = in.left() ? menuBarHit() : 0;
        return letter ? dispatch(platform::asciiKey(letter), true) : stay;
    }
    if (in.row >= 24) {
        statusBarHit();
        return stay;
    }
    if (in.right()) {
        if (record.autoMarkAdvance) ui::scrollDelay();
        fileCellHit();
        return markKey(true);
    }
    if (in.row == 4 && in.col >= 1 && in.col <= 11) {
        // One page for one press, however long the button is held.
        pageDown();
        drawListDecor();
        ui::waitButtonsUp();
        return Command::none;
    }
    bool second = fileCellHit();
    ui::waitButtonsUp();
    return second ? ListStep(Command::enter) : stay;
}

// The wheel moves the cursor a row of cells a notch, as Up and Down do.
void wheelRows(int notches) {
    ui::hideMouse();  // shown again as the wait starts over, as after a key
    for (int i = 0; i < notches; ++i) cursorDown();
    for (int i = 0; i < -notches && ui::screen.cursorRow > listFirstRow; ++i) cursorUp();
}

// The steps before each wait: the cursor bar, the information line and the
// pane divider.
void prepareWait() {
    ui::clearNumLock();
    ui::showMouse();
    drawImitateField();
    paintCell(record.cursorColor);
    if (cells.infoDisplayOn) {
        ui::KeepScreen kept;
        ui::screen.textAttr = record.cursorColor;
        fileInfoLine();
        showFreeSpace();
    }
    ui::putAt(1, 38, 0xBA, record.normalColor);
}

}  // namespace

Command menuCommand(uint8_t letter) {
    switch (letter) {
        case 'V':
        case 'P':
        case 'F':
        case 'R':
        case 'X':
        case 'D':
        case 'S':
        case 'H':
        case 0x1B:
        case 0x0D:
            return static_cast<Command>(letter);
        case 'Q':
            return Command::quit;
        default:
            return Command::none;
    }
}

Command fileListHandler() {
    auto& ms = ui::mouseState;
    for (;;) {
        prepareWait();
        ListStep result = stay;
        for (;;) {
            // Keys first; a button counts while it is held (the right one
            // marks file after file).
            const ui::Input in = ui::pollInput({ui::Press::held, true, true});
            if (in.isKey()) {
                ui::hideMouse();
                result = dispatch(in.key, false);
                break;
            }
            if (!ms.mousePresent) continue;
            list.rememberedPointerX = ms.mouseX;
            list.rememberedPointerY = ms.mouseY;
            if (in.none()) continue;
            if (in.wheel()) {
                wheelRows(in.notches);
                break;
            }
            result = mouseStep(in);
            // The status bar and the menu bar's gaps keep the list waiting
            // as it is; everything else starts the wait over.
            if (result || !(in.row >= 24 || in.row <= 3)) break;
        }
        if (result) return *result;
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

namespace {

// The list area blanked under a frame and path line drawn anew, the cursor
// on the first cell.
void newPage() {
    clearListArea();
    ui::setWindow(0, 0, 2, 79);
    ui::screen.textAttr = record.normalColor;
    ui::drawFrame();
    writePathLine();
    moveTo(listFirstRow, 1);
    ui::screen.textAttr = record.listColor;
}

// The next page of the scan on the screen, or the first one again past
// its end; the cursor on the first cell.
void turnPage() {
    newPage();
    continueScan();
    list.firstPage = 0;
    ++list.pageNumber;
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
}

}  // namespace

void pageDown() {
    ui::hideMouse();
    if (cells.cellCount >= cellsPerPage) {
        turnPage();
        pageDownIndicator();
    }
    ui::showMouse();
}

void pageUp() {
    ui::hideMouse();
    if (list.pageNumber > 0) {
        // The scan has no way back: the page before is the scan from its
        // start, turned on as far as that page, as page down turned it.
        const uint16_t page = list.pageNumber - 1;
        newPage();
        cells.entriesFound = 0;
        scanDirectory();
        for (uint16_t i = 0; i < page; ++i) {
            turnPage();
            // A directory that shrank meanwhile ended sooner: its first page.
            if (list.pageNumber == 0) break;
        }
        moveTo(listFirstRow, 1);
        cells.lastFindResult = 0;
        pageDownIndicator();
    }
    ui::showMouse();
}

void clearListArea() {
    ui::setWindow(1, 0, listLastRow, 79);
    ui::screen.textAttr = record.listColor;
    ui::clearWindow();
}

void drawListDecor() {
    ui::KeepScreen kept;
    ui::hideMouse();
    ui::setWindow(3, 0, 3, 79);
    ui::screen.textAttr = record.normalColor;
    ui::clearWindow();
    drawMenuBar();
    // The "." cell of a subdirectory's first page leads to the root. The
    // label covers 11 of its 12 name columns, so the cell still reads ".".
    if (list.firstPage && !atRoot() && firstCellIsDot())
        ui::textAt(listFirstRow, 1, ".  ROOT    ", record.hiliteColor);
    drawStatusBar();
    if (cells.cellCount >= cellsPerPage) pageDownIndicator();
    ui::showMouse();
}

void pageDownIndicator() {
    ui::textAt(4, 1, "[~Page Dn~]", record.markColor);
}

}  // namespace browser
