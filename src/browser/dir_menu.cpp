// The Dir menu.
#include "browser/drives.h"
#include "ui/menus.h"

namespace browser {

namespace {

const ui::PullDownMenu dirPullDown{
    ui::menuDir, 45, 4, 70, 10, 48, 54, 6, 48, "[D] change Dir\r\r[Esc] Abort", 2, 6, 6, 8, "D "};

}  // namespace

ui::Outcome dirMenu() {
    return ui::pullDownMenu(dirPullDown);
}

}  // namespace browser
