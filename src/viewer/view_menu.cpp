// The View menu: one item, "[V]iew file", which hands the file under the
// cursor to the viewer through menuSwitch 10.
#include "ui/menus.h"
#include "ui/mouse.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

// The View menu reads its own clicks: the frame columns walk sideways, the
// first item's row views the file, and any other row of its range aborts.
ui::MenuStep viewClick() {
    const auto& ms = ui::mouseState;
    if (ms.mouseX == ms.mouseXMin) {
        ui::menus.menuSwitch = ui::leftNeighbour(ui::menuView);
        return ui::MenuStep::close;
    }
    if (ms.mouseX == ms.mouseXMax) {
        ui::menus.menuSwitch = ui::rightNeighbour(ui::menuView);
        return ui::MenuStep::close;
    }
    if (ms.mouseY != ms.mouseYMin) return ui::MenuStep::close;
    ui::highlightItem(ui::menuEntry(ui::menuView), 1);
    return ui::MenuStep::choose;
}

}  // namespace

void viewMenu() {
    // The pointer goes back where it was when the menu opened.
    const uint16_t x = ui::mouseState.mouseX, y = ui::mouseState.mouseY;
    ui::PullDownMenu menu = ui::menuEntry(ui::menuView);
    menu.onClick = viewClick;
    if (ui::pullDownMenu(menu) == 1) ui::menus.menuSwitch = ui::menuViewFile;
    if (ui::mouseState.mousePresent) {
        ui::mouseState.mouseX = x;
        ui::mouseState.mouseY = y;
        ui::setMousePos();
    }
}

void viewFile() {}

}  // namespace viewer
