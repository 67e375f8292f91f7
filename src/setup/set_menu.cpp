// The Set menu, and the cursor-blink toggle shared by Alt-F, the status bar
// and the colour setup.
#include "browser/mainloop.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace setup {

void setMenu() {
    browser::loop.redrawRequest = 0;
    ui::pullDownMenu(ui::menuEntry(ui::menuSet));
}

void toggleCursorBlink() {
    auto& r = settings::record;
    r.cursorColor ^= 0x80;
    const bool blinking = r.cursorColor & 0x80;
    platform::cellAt(24, 70) = {0x0F, blinking ? r.cursorColor : ui::screen.menuColor};
}

void colorSetup() {
    browser::loop.redrawRequest = 1;
}

}  // namespace setup
