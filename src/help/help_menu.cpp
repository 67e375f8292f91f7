// The Help menu. Unlike the other menus it stays open after a screen: when
// the screen closes the menu waits for the next choice, the highlight where
// it was.
#include "help/help.h"
#include "ui/menus.h"

namespace help {

namespace {

void mainHelpScreen() {}

bool helpChoice(int item) {
    switch (item) {
        case 1:
            mainHelpScreen();
            break;
        case 2:
            altKeysScreen();
            break;
        case 3:
            ctrlKeysScreen();
            break;
        case 4:
            mouseHelpScreen();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace

void helpMenu() {
    ui::pullDownMenu(ui::menuEntry(ui::menuHelp), helpChoice);
}

void ctrlKeysScreen() {}
void altKeysScreen() {}
void mouseHelpScreen() {}

}  // namespace help
