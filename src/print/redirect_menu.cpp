#include "browser/cells.h"
#include "browser/filelist.h"
#include "browser/mainloop.h"
#include "platform/machine.h"
#include "print/menu_parts.h"
#include "print/redirect.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace print {

namespace {

constexpr int boxTop = 4, boxLeft = 20, boxBottom = 16, boxRight = 57;
constexpr int textRow = 6, textCol = 21;
constexpr int firstItemRow = 8, itemCount = 4;
constexpr int modeRow = 10, modeCol = 24;

enum Item : int { itemRedirect = 1, itemMode, itemBox, itemAbort };

void drawBoxState() {
    ui::screen.textAttr = ui::screen.menuColor;
    ui::gotoRC(12, 27);
    ui::writeText(settings::record.userBoxGraphicsOn == 1 ? "User Defined Box Graphics"
                                                          : "IBM Box Graphics         ");
}

constexpr ModeMenu shape{boxTop,  boxLeft,  boxBottom, boxRight,     firstItemRow, modeRow,
                         modeCol, itemMode, itemCount, ui::menuFile, ui::menuDrive};

void toggleBox() {
    settings::record.userBoxGraphicsOn = settings::record.userBoxGraphicsOn == 1 ? 0 : 1;
    drawBoxState();
    redrawUnderMenu(browser::drawStatusBar);
}

Next chooseItem(int item) {
    switch (item) {
        case itemRedirect:
            browser::loop.menuResult = 3;
            return Next::close;
        case itemMode:
            setPrintMode(shape, static_cast<uint8_t>(settings::record.printMode % 3 + 1));
            return Next::stay;
        case itemBox:
            toggleBox();
            return Next::stay;
        default:
            return Next::close;
    }
}

Next onKey(platform::Key key) {
    uint8_t ch = ui::toUpper(platform::keyChar(key));
    if (ch == 0) {
        return sharedExtendedKey(shape, key);
    }
    switch (ch) {
        case 0x1B:
            return Next::close;
        case 0x0D:
            return chooseItem(ui::menus.menuItem);
        case 'R':
            browser::loop.menuResult = 3;
            return Next::close;
        case 'B':
            toggleBox();
            break;
        default:
            break;
    }
    return Next::stay;
}

Next onLeftClick() {
    if (sidewaysClick(shape)) return Next::close;
    const int item = clickedItem(shape);
    if (item == 0) return Next::stay;
    highlightItem(shape, item);
    return chooseItem(ui::menus.menuItem);
}

}  // namespace

void redirectMenu() {
    const settings::SettingsRecord& r = settings::record;
    browser::readCellName();
    const ui::KeptCursor cursor = ui::keepCursor();
    const uint8_t savedAttr = ui::screen.textAttr;
    ui::menus.menuSwitch = ui::menuRedirect;
    browser::loop.menuResult = 0;

    ui::setWindow(boxTop, boxLeft, boxBottom, boxRight);
    ui::screen.textAttr = ui::screen.menuColor;
    ui::saveWindow();
    ui::MouseState& m = ui::mouseState;
    m.mouseXMin = boxLeft * 8;
    m.mouseXMax = boxRight * 8;
    m.mouseYMin = firstItemRow * 8;
    m.mouseYMax = (firstItemRow + 2 * (itemCount - 1)) * 8;
    ui::setMouseRange();

    ui::screen.textAttr = r.normalColor;
    ui::drawFrame();
    // The box hangs from the "Redirect>file" item of the menu bar.
    ui::gotoRC(boxTop, 23);
    ui::locateCursor();
    ui::putCell(0xBC);
    for (int i = 0; i < 14; ++i) ui::putCell(' ');
    ui::putCell(0xC8);

    ui::screen.textAttr = ui::screen.menuColor;
    ui::screen.windowLeft = textCol;
    ui::gotoRC(textRow, textCol);
    // The menu's text is the one the table of pull-down menus holds.
    ui::writeText(ui::menuEntry(ui::menuRedirect).text);
    drawBoxState();

    ui::menus.menuItem = itemRedirect;
    ui::menus.menuItemRow = firstItemRow;
    highlightItem(shape, itemRedirect);
    ui::waitButtonsUp();

    runMenuLoop(onKey, onLeftClick);

    ui::waitButtonsUp();
    ui::restoreWindow();
    ui::mouseFullRange();
    ui::screen.textAttr = savedAttr;
    ui::putCursorBack(cursor);
}

}  // namespace print
