#include "print/print_menu.h"

#include <cstdint>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "browser/mainloop.h"
#include "platform/machine.h"
#include "print/menu_parts.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace print {

namespace {

constexpr int boxTop = 4, boxLeft = 8, boxBottom = 23, boxRight = 49;
constexpr int textRow = 5, textCol = 10;
constexpr int firstItemRow = 8, itemCount = 8;
constexpr int picaCol = 13, nlqCol = 26, compressCol = 37;
constexpr int modeRow = 14, modeCol = 13;

enum Item : int {
    itemPrint = 1,
    itemImitate,
    itemHeader,
    itemMode,
    itemPreview,
    itemFormFeed,
    itemBox,
    itemAbort
};

// The menu's window, with the highlight bar filling the inside width.
void menuWindow() {
    ui::setWindow(boxTop, boxLeft + 1, boxBottom, boxRight);
}

void writeAt(int row, int col, uint8_t attr, const char* text) {
    ui::screen.textAttr = attr;
    ui::gotoRC(row, col);
    ui::writeText(text);
    ui::screen.textAttr = ui::screen.menuColor;
}

void drawImitateState() {
    writeAt(10, 39, ui::screen.menuColor, settings::record.imitateOn == 1 ? " ON  " : " OFF ");
}

void drawHeaderState() {
    writeAt(12, 39, ui::screen.menuColor, settings::record.headerOff == 1 ? " OFF " : " ON  ");
}

void drawBoxState() {
    writeAt(20, 19, ui::screen.menuColor,
            settings::record.userBoxGraphicsOn == 1 ? "User Defined Box Graphics"
                                                    : "IBM Box Graphics         ");
}

void drawPitchWords() {
    const settings::SettingsRecord& r = settings::record;
    auto colour = [&](uint8_t on) { return on == 1 ? r.hiliteColor : ui::screen.menuColor; };
    writeAt(textRow, picaCol, colour(r.picaOn),
            "pic\x01"
            "A");
    writeAt(textRow, nlqCol, colour(r.nlqOn),
            "\x01"
            "Nlq");
    writeAt(textRow, compressCol, colour(r.compressOn),
            "\x01"
            "Compress");
}

constexpr ModeMenu shape{boxTop,  boxLeft,  boxBottom, boxRight,     firstItemRow, modeRow,
                         modeCol, itemMode, itemCount, ui::menuView, ui::menuFile};

void toggleHeader() {
    settings::record.headerOff = settings::record.headerOff == 1 ? 0 : 1;
    drawHeaderState();
    redrawUnderMenu(browser::drawStatusBar);
}

void toggleImitate() {
    settings::record.imitateOn = settings::record.imitateOn == 1 ? 0 : 1;
    drawImitateState();
    redrawUnderMenu(browser::drawImitateField);
}

void toggleBox() {
    settings::record.userBoxGraphicsOn = settings::record.userBoxGraphicsOn == 1 ? 0 : 1;
    drawBoxState();
    redrawUnderMenu(browser::drawBoxField);
}

void formFeed() {
    printerSendFormFeed();
    // Shown whatever the printer did with the byte.
    const settings::SettingsRecord& r = settings::record;
    ui::screen.textAttr = r.normalColor;
    ui::setWindow(17, 22, 19, 40);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(18, 24);
    ui::writeText("Form Feed sent!");
    ui::beep();
    for (int i = 0; i < 10; ++i) ui::shortDelay();
    ui::restoreWindow();
    ui::screen.textAttr = ui::screen.menuColor;
    menuWindow();
}

Next chooseItem(int item) {
    switch (item) {
        case itemPrint:
            browser::loop.menuResult = 1;
            return Next::close;
        case itemImitate:
            toggleImitate();
            break;
        case itemHeader:
            toggleHeader();
            break;
        case itemMode:
            setPrintMode(shape, static_cast<uint8_t>(settings::record.printMode % 3 + 1));
            break;
        case itemPreview:
            break;  // the page-count preview is not offered yet
        case itemFormFeed:
            formFeed();
            break;
        case itemBox:
            toggleBox();
            break;
        case itemAbort:
            return Next::close;
        default:
            break;
    }
    return Next::stay;
}

Next onKey(platform::Key key) {
    uint8_t ch = ui::toUpper(platform::keyChar(key));
    if (ch == 0) {
        // Alt-P (the page-count preview) is not offered yet.
        return sharedExtendedKey(shape, key);
    }
    switch (ch) {
        case 0x1B:
            return Next::close;
        case 0x0D:
            return chooseItem(ui::menus.menuItem);
        case 'P':
            browser::loop.menuResult = 1;
            return Next::close;
        case 'A':
            togglePica();
            break;
        case 'N':
            toggleNlq();
            break;
        case 'C':
            toggleCompress();
            break;
        case 'H':
            toggleHeader();
            break;
        case 'I':
            toggleImitate();
            break;
        case 'F':
            formFeed();
            break;
        case 'B':
            toggleBox();
            break;
        default:
            break;
    }
    return Next::stay;
}

Next onLeftClick() {
    const ui::MouseState& m = ui::mouseState;
    int col = m.mouseX / 8, row = m.mouseY / 8;
    if (sidewaysClick(shape)) return Next::close;
    if (row == textRow) {
        if (col >= picaCol && col <= picaCol + 3) togglePica();
        if (col >= nlqCol && col <= nlqCol + 2) toggleNlq();
        if (col >= compressCol && col <= compressCol + 8) toggleCompress();
        return Next::stay;
    }
    const int item = clickedItem(shape);
    if (item == 0) return Next::stay;
    highlightItem(shape, item);
    return chooseItem(ui::menus.menuItem);
}

}  // namespace

void togglePica() {
    settings::SettingsRecord& r = settings::record;
    if (r.picaOn == 1) {
        r.picaOn = 0;
    } else {
        r.picaOn = 1;
        if (r.compressOn) r.compressOn = 0;
        if (r.nlqOn) r.nlqOn = 0;
    }
    drawPitchWords();
}

void toggleNlq() {
    settings::SettingsRecord& r = settings::record;
    if (r.nlqOn == 1) {
        r.nlqOn = 0;
    } else {
        r.nlqOn = 1;
        if (r.compressOn)
            r.compressOn = 0;
        else if (r.picaOn)
            r.picaOn = 0;
    }
    drawPitchWords();
}

void toggleCompress() {
    settings::SettingsRecord& r = settings::record;
    if (r.compressOn == 1) {
        r.compressOn = 0;
    } else {
        r.compressOn = 1;
        if (r.picaOn)
            r.picaOn = 0;
        else if (r.nlqOn)
            r.nlqOn = 0;
    }
    drawPitchWords();
}

void printMenu() {
    const settings::SettingsRecord& r = settings::record;
    browser::readCellName();
    const int8_t cursorRow = ui::screen.cursorRow;
    const uint8_t cursorCol = ui::screen.cursorCol;
    const uint8_t savedAttr = ui::screen.textAttr;
    ui::menus.menuSwitch = ui::menuPrint;
    browser::loop.menuResult = 0;

    ui::setWindow(boxTop, boxLeft, boxBottom, boxRight);
    ui::screen.textAttr = ui::screen.menuColor;
    ui::saveWindow();
    // The pointer stays inside the menu, pitch row included, and starts on
    // the first item.
    ui::MouseState& m = ui::mouseState;
    m.mouseXMin = boxLeft * 8;
    m.mouseXMax = boxRight * 8;
    m.mouseYMin = textRow * 8;
    m.mouseYMax = (firstItemRow + 2 * (itemCount - 1)) * 8;
    ui::setMouseRange();
    m.mouseX = (boxLeft + 1) * 8;
    m.mouseY = firstItemRow * 8;
    ui::setMousePos();

    ui::screen.textAttr = r.normalColor;
    ui::drawFrame();
    // The box hangs from the "Print" item of the menu bar.
    ui::gotoRC(boxTop, boxLeft);
    ui::locateCursor();
    ui::putCell(0xBA);
    for (int i = 0; i < 7; ++i) ui::putCell(' ');
    ui::putCell(0xC8);

    ui::screen.textAttr = ui::screen.menuColor;
    ui::screen.windowLeft = textCol;
    ui::gotoRC(textRow, textCol);
    // The menu's text is the one the table of pull-down menus holds.
    ui::writeText(ui::menuEntry(ui::menuPrint).text);
    drawImitateState();
    drawHeaderState();
    drawBoxState();
    drawPitchWords();

    ui::menus.menuItem = itemPrint;
    ui::menus.menuItemRow = firstItemRow;
    highlightItem(shape, itemPrint);
    ui::waitButtonsUp();

    runMenuLoop(onKey, onLeftClick);

    ui::waitButtonsUp();
    ui::restoreWindow();
    ui::mouseFullRange();
    ui::screen.textAttr = savedAttr;
    ui::screen.cursorRow = cursorRow;
    ui::screen.cursorCol = cursorCol;
    ui::setCursor();
}

}  // namespace print
