// The Help menu. Unlike the other menus it stays open after a screen: when
// the screen closes the menu waits for the next choice, the highlight where
// it was.
#include "help/help.h"
#include "ui/menus.h"

namespace help {

namespace {

bool helpChoice(int item) {
    switch (item) {
        case 1:
            showMainHelp();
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

constexpr const char* helpText =
    "[H]elp screen\r\r[A]lt-keys\r\r[C]trl-keys\r\r[M]ouse help\r\r[Esc]  Abort";

ui::PullDownMenu helpPullDown() {
    ui::PullDownMenu m{ui::menuHelp, 54, 4, 79, 16, 61, 68, 6, 60, helpText, 5, 6, 6, 14, "HACMQ"};
    m.act = helpChoice;
    return m;
}

}  // namespace

ui::Outcome helpMenu() {
    return ui::pullDownMenu(helpPullDown());
}

}  // namespace help
