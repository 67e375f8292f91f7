// The View menu: one item, "[V]iew file", which hands the file under the
// cursor to the viewer.
#include "ui/menus.h"
#include "ui/mouse.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

ui::PullDownMenu viewPullDown();

// The View menu reads its own clicks: the frame columns walk sideways, the
// first item's row views the file, and any other row of its range aborts.
std::optional<ui::Outcome> viewInput(const ui::Input& in) {
    if (!in.left()) return std::nullopt;
    if (in.col == 0) return ui::Outcome{ui::Leave::left};
    if (in.col == 17) return ui::Outcome{ui::Leave::right};
    if (in.row != 6) return ui::Outcome::close();
    ui::highlightItem(viewPullDown(), 1);
    return ui::Outcome::choose(1);
}

ui::PullDownMenu viewPullDown() {
    ui::PullDownMenu m{
        ui::menuView, 0, 4, 17, 10, 0, 8, 6, 2, "[V]iew file\r\r[Esc]  Abort", 2, 6, 6, 8, "V "};
    m.onInput = viewInput;
    return m;
}

}  // namespace

ui::Outcome viewMenu() {
    // The pointer goes back where it was when the menu opened.
    const uint16_t x = ui::mouseState.mouseX, y = ui::mouseState.mouseY;
    const ui::Outcome outcome = ui::pullDownMenu(viewPullDown());
    if (ui::mouseState.mousePresent) {
        ui::mouseState.mouseX = x;
        ui::mouseState.mouseY = y;
        ui::setMousePos();
    }
    return outcome;
}

}  // namespace viewer
