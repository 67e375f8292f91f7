#include "browser/cells.h"
#include "browser/filelist.h"
#include "browser/mainloop.h"
#include "platform/machine.h"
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
constexpr int modeRow = 10, modeCol = 24, modeStep = 5;

constexpr const char menuText[] =
    "\r\r"
    "  [R]edirect to an ASCII file\r\r"
    "  [F1] [F2] [F3]   Changes Pmode\r\r"
    "  [B]\r\r"
    "  [Esc]            Abort";

enum Item : int { itemRedirect = 1, itemMode, itemBox, itemAbort };

struct MenuKeep {
    int8_t row;
    uint8_t col;
    uint8_t attr;
};

void menuWindow() {
    ui::setWindow(boxTop, boxLeft + 1, boxBottom, boxRight);
}

void drawBoxState() {
    ui::screen.textAttr = ui::screen.menuColor;
    ui::gotoRC(12, 27);
    ui::writeText(settings::record.userBoxGraphicsOn == 1 ? "User Defined Box Graphics"
                                                          : "IBM Box Graphics         ");
}

// "F1" "F2" "F3" painted as in the print menu: the current mode in the normal colour.
void drawModeCells() {
    const settings::SettingsRecord& r = settings::record;
    for (int mode = 1; mode <= 3; ++mode) {
        ui::screen.textAttr = mode == r.printMode              ? r.normalColor
                              : ui::menus.menuItem == itemMode ? r.hiliteColor
                                                               : ui::screen.menuColor;
        ui::gotoRC(modeRow, modeCol + modeStep * (mode - 1));
        ui::paintCells();
    }
    ui::screen.textAttr = ui::screen.menuColor;
}

void highlightItem(int item) {
    menuWindow();
    ui::screen.cursorRow = static_cast<int8_t>(ui::menus.menuItemRow);
    ui::highlightRow(ui::screen.menuColor);
    ui::menus.menuItem = static_cast<uint8_t>(item);
    ui::menus.menuItemRow = static_cast<uint8_t>(firstItemRow + 2 * (item - 1));
    ui::screen.cursorRow = static_cast<int8_t>(ui::menus.menuItemRow);
    ui::highlightRow(settings::record.hiliteColor);
    drawModeCells();
}

// The status bar belongs to the file list; the menu keeps its own cursor,
// colour and window around the redraw.
void redrawStatusBar() {
    ui::ScreenState kept = ui::screen;
    browser::drawStatusBar();
    ui::screen.textAttr = kept.textAttr;
    ui::setWindow(kept.windowTop, kept.windowLeft, kept.windowBottom, kept.windowRight);
    ui::gotoRC(kept.cursorRow, kept.cursorCol);
}

void setPrintMode(uint8_t mode) {
    settings::record.printMode = mode;
    drawModeCells();
    redrawStatusBar();
}

void toggleBox() {
    settings::record.userBoxGraphicsOn = settings::record.userBoxGraphicsOn == 1 ? 0 : 1;
    drawBoxState();
    redrawStatusBar();
}

enum class Next : uint8_t { stay, close };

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
                highlightItem(ui::menus.menuItem % itemCount + 1);
                break;
            case k::up:
                highlightItem(ui::menus.menuItem == 1 ? itemCount : ui::menus.menuItem - 1);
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
    highlightItem(offset / 2 + 1);
    return chooseItem(ui::menus.menuItem);
}

}  // namespace

void redirectMenu() {
    const settings::SettingsRecord& r = settings::record;
    browser::readCellName();
    MenuKeep keep{ui::screen.cursorRow, ui::screen.cursorCol, ui::screen.textAttr};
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
    ui::writeText(menuText);
    drawBoxState();

    ui::menus.menuItem = itemRedirect;
    ui::menus.menuItemRow = firstItemRow;
    highlightItem(itemRedirect);
    ui::waitButtonsUp();

    for (;;) {
        if (ui::mouseState.mousePresent) {
            ui::readMouse();
            if (ui::mouseState.rightButton) {
                ui::waitButtonsUp();
                break;
            }
            if (ui::mouseState.leftButton) {
                ui::waitButtonsUp();
                if (onLeftClick() == Next::close) break;
                continue;
            }
        }
        platform::Key key = 0;
        if (!ui::peekKey(key)) continue;
        ui::flushKeys();
        if (onKey(key) == Next::close) break;
    }

    ui::waitButtonsUp();
    ui::restoreWindow();
    ui::mouseFullRange();
    ui::screen.textAttr = keep.attr;
    ui::gotoRC(keep.row, keep.col);
}

}  // namespace print
