// The Set menu.
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/menus.h"

namespace setup {

namespace {

const ui::PullDownMenu setPullDown{
    ui::menuSet, 50, 4, 70, 10, 54, 61, 6, 55, "[S]ettings \r\r[Esc] Abort", 2, 6, 6, 8, "S "};

}  // namespace

SetMenuResult setMenu() {
    SetMenuResult result;
    result.outcome = ui::pullDownMenu(setPullDown);
    return result;
}

browser::Redraw colorSetup() {
    return browser::Redraw::full;
}

}  // namespace setup
