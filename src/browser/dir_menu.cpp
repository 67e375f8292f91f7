// The Dir menu.
#include "browser/drives.h"
#include "browser/mainloop.h"
#include "ui/menus.h"

namespace browser {

void dirMenu() {
    ui::pullDownMenu(ui::menuEntry(ui::menuDir));
    // The pointer stays where the menu left it through the redraw that follows.
    loop.keepPointer = 1;
}

}  // namespace browser
