/*
 * Gives the print and redirect menus their common drawing, key and mouse handling. runMenuLoop
 * waits for input and passes it to the menu's own handlers, which can call the helpers here; a
 * result of Next::close ends the loop. The highlighted item and its row live in ui::menus, the
 * print mode in the settings record, and the drawing helpers read both, so state has to be changed
 * before the redraw.
 */
#include "print/menu_parts.h"

#include "browser/filelist.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace print {

namespace {
constexpr int modeStep = 5;
}  // namespace

void drawModeCells(const ModeMenu& menu) {
    const settings::SettingsRecord& r = settings::record;
    for (int mode = 1; mode <= 3; ++mode) {
        ui::screen.textAttr = mode == r.printMode                   ? r.normalColor
                              : ui::menus.menuItem == menu.modeItem ? r.hiliteColor
                                                                    : ui::screen.menuColor;
        ui::gotoRC(menu.modeRow, menu.modeCol + modeStep * (mode - 1));
        ui::paintCells();
    }
    // Leaves menuColor set for whatever is written next, not the colour found on entry.
    ui::screen.textAttr = ui::screen.menuColor;
}

void highlightItem(const ModeMenu& menu, int item) {
    ui::setWindow(menu.boxTop, menu.boxLeft + 1, menu.boxBottom, menu.boxRight);
    // The old row is repainted while menuItemRow still holds it; once the new row is stored, the
    // old bar could no longer be found.
    ui::screen.cursorRow = static_cast<int8_t>(ui::menus.menuItemRow);
    ui::highlightRow(ui::screen.menuColor);
    ui::menus.menuItem = static_cast<uint8_t>(item);
    // Items stand two rows apart: with firstItemRow 5, item 3 is on row 9.
    ui::menus.menuItemRow = static_cast<uint8_t>(menu.firstItemRow + 2 * (item - 1));
    ui::screen.cursorRow = static_cast<int8_t>(ui::menus.menuItemRow);
    ui::highlightRow(settings::record.hiliteColor);
    // Comes last, because the cells lie on a row the bar may just have painted and their colour
    // depends on the new menuItem.
    drawModeCells(menu);
}

void setPrintMode(const ModeMenu& menu, uint8_t mode) {
    settings::record.printMode = mode;
    drawModeCells(menu);
    redrawUnderMenu(browser::drawStatusBar);
}

Next sharedExtendedKey(const ModeMenu& menu, platform::Key key) {
    namespace k = platform::keys;
    const int item = ui::menus.menuItem;
    switch (key) {
        case k::down:
            // Wraps from the last item to the first: with five items, 5 % 5 + 1 is 1, and 2 gives
            // 3.
            highlightItem(menu, item % menu.itemCount + 1);
            break;
        case k::up:
            highlightItem(menu, item == 1 ? menu.itemCount : item - 1);
            break;
        case k::left:
            // The neighbour is not opened here; its number is left in menuSwitch and this menu
            // closes.
            ui::menus.menuSwitch = menu.leftMenu;
            return Next::close;
        case k::right:
            ui::menus.menuSwitch = menu.rightMenu;
            return Next::close;
        case k::f1:
            setPrintMode(menu, 1);
            break;
        case k::f2:
            setPrintMode(menu, 2);
            break;
        case k::f3:
            setPrintMode(menu, 3);
            break;
        default:
            break;
    }
    return Next::stay;
}

bool sidewaysClick(const ModeMenu& menu) {
    // Mouse positions are in pixels, eight to a text cell: mouseX 207 is column 25.
    const int col = ui::mouseState.mouseX / 8;
    if (col == menu.boxLeft)
        ui::menus.menuSwitch = menu.leftMenu;
    else if (col == menu.boxRight)
        ui::menus.menuSwitch = menu.rightMenu;
    else
        return false;
    return true;
}

int clickedItem(const ModeMenu& menu) {
    const int offset = ui::mouseState.mouseY / 8 - menu.firstItemRow;
    // With firstItemRow 5, a click on row 9 has offset 4 and gives item 3; row 8 has the odd
    // offset 3 and gives 0.
    if (offset < 0 || offset % 2 != 0 || offset / 2 >= menu.itemCount) return 0;
    return offset / 2 + 1;
}

void redrawUnderMenu(void (*draw)()) {
    // Only colour, window and cursor are put back; other fields of ui::screen stay as draw leaves
    // them.
    ui::ScreenState kept = ui::screen;
    draw();
    ui::screen.textAttr = kept.textAttr;
    ui::setWindow(kept.windowTop, kept.windowLeft, kept.windowBottom, kept.windowRight);
    ui::gotoRC(kept.cursorRow, kept.cursorCol);
}

void runMenuLoop(Next (*onKey)(platform::Key), Next (*onLeftClick)()) {
    for (;;) {
        if (ui::mouseState.mousePresent) {
            ui::readMouse();
            if (ui::mouseState.rightButton) {
                ui::waitButtonsUp();
                // Neither handler is called, so menuSwitch keeps the value it had.
                return;
            }
            if (ui::mouseState.leftButton) {
                // Waiting for the release first keeps one press from being read as a second click
                // on the next pass.
                ui::waitButtonsUp();
                if (onLeftClick() == Next::close) return;
                continue;
            }
        }
        platform::Key key = 0;
        if (!ui::peekKey(key)) continue;
        // peekKey leaves the key in the buffer; without this flush the next pass would handle it
        // again.
        ui::flushKeys();
        if (onKey(key) == Next::close) return;
    }
}

}  // namespace print
