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

constexpr ModeMenu shape{boxTop,       boxLeft, boxBottom, boxRight,
                         firstItemRow, modeRow, modeCol,   itemMode};

void setPrintMode(uint8_t mode) {
    settings::record.printMode = mode;
    drawModeCells(shape);
    redrawUnderMenu(browser::drawStatusBar);
}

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
            setPrintMode(static_cast<uint8_t>(settings::record.printMode % 3 + 1));
            return Next::stay;
        case itemBox:
            toggleBox();
            return Next::stay;
        default:
            return Next::close;
    }
}

Next onKey(platform::Key key) {
    namespace k = platform::keys;
    uint8_t ch = ui::toUpper(platform::keyChar(key));
    if (ch == 0) {
        switch (key) {
            case k::down:
                highlightItem(shape, ui::menus.menuItem % itemCount + 1);
                break;
            case k::up:
                highlightItem(shape, ui::menus.menuItem == 1 ? itemCount : ui::menus.menuItem - 1);
                break;
            case k::left:
                ui::menus.menuSwitch = ui::menuFile;
                return Next::close;
            case k::right:
                ui::menus.menuSwitch = ui::menuDrive;
                return Next::close;
            case k::f1:
                setPrintMode(1);
                break;
            case k::f2:
                setPrintMode(2);
                break;
            case k::f3:
                setPrintMode(3);
                break;
            default:
                break;
        }
        return Next::stay;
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
    const ui::MouseState& m = ui::mouseState;
    int col = m.mouseX / 8, row = m.mouseY / 8;
    if (col == boxLeft) {
        ui::menus.menuSwitch = ui::menuFile;
        return Next::close;
    }
    if (col == boxRight) {
        ui::menus.menuSwitch = ui::menuDrive;
        return Next::close;
    }
    int offset = row - firstItemRow;
    if (offset < 0 || offset % 2 != 0 || offset / 2 >= itemCount) return Next::stay;
    highlightItem(shape, offset / 2 + 1);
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
