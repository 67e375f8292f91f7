#include "print/menu_parts.h"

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
    ui::screen.textAttr = ui::screen.menuColor;
}

void highlightItem(const ModeMenu& menu, int item) {
    ui::setWindow(menu.boxTop, menu.boxLeft + 1, menu.boxBottom, menu.boxRight);
    ui::screen.cursorRow = static_cast<int8_t>(ui::menus.menuItemRow);
    ui::highlightRow(ui::screen.menuColor);
    ui::menus.menuItem = static_cast<uint8_t>(item);
    ui::menus.menuItemRow = static_cast<uint8_t>(menu.firstItemRow + 2 * (item - 1));
    ui::screen.cursorRow = static_cast<int8_t>(ui::menus.menuItemRow);
    ui::highlightRow(settings::record.hiliteColor);
    drawModeCells(menu);
}

void redrawUnderMenu(void (*draw)()) {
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
                return;
            }
            if (ui::mouseState.leftButton) {
                ui::waitButtonsUp();
                if (onLeftClick() == Next::close) return;
                continue;
            }
        }
        platform::Key key = 0;
        if (!ui::peekKey(key)) continue;
        ui::flushKeys();
        if (onKey(key) == Next::close) return;
    }
}

}  // namespace print
