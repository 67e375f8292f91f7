// The Quit menu and the way out of the program.
#include <string>

#include "app/command_loop.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace app {

namespace {

ui::PullDownMenu quitPullDown();

// A click on [Y]es quits; anywhere else off the frame it does not.
std::optional<ui::Outcome> quitInput(const ui::Input& in) {
    // Without a left click there is no outcome yet. The frame columns are tested before the row,
    // so a click at row 7, column 56 walks to the left neighbour and does not quit.
    if (!in.left()) return std::nullopt;
    if (in.col == 56) return ui::Outcome{ui::Leave::left};
    if (in.col == 79) return ui::Outcome{ui::Leave::right};
    return in.row == 7 ? ui::Outcome::choose(1) : ui::Outcome::close();
}

ui::PullDownMenu quitPullDown() {
    // The text starts on row 5 and each pair of \r moves down two rows, putting [Y]es on row 7 and
    // [N]o on row 9. Moving the menu means changing the numbers in quitInput as well.
    ui::PullDownMenu m{ui::menuQuit,
                       56,
                       4,
                       79,
                       11,
                       68,
                       79,
                       5,
                       57,
                       "  Quit Quillmark?\r\r       [Y]es\r\r       [N]o",
                       2,
                       7,
                       7,
                       9,
                       "YN"};
    m.onInput = quitInput;
    return m;
}

}  // namespace

ui::Outcome quitPrompt() {
    const ui::Outcome outcome = ui::pullDownMenu(quitPullDown());
    // Keeps the click that answered the menu from still being held down when the caller acts on
    // the outcome.
    ui::waitButtonsUp();
    return outcome;
}

void quitSequence() {
    if (ui::mouseState.mousePresent) {
        ui::resetMouse();
        ui::hideMouse();
    }
    // The drive goes first because the path below carries no drive letter. A directory that cannot
    // be entered only beeps, and quitting goes on.
    dos::selectDrive(settings::dataDir.startDrive);
    std::string root = "\\" + settings::dataDir.startDirectory;
    if (dos::changeDirectory(root.c_str()) != dos::ok) ui::beep();
    ui::clearScreen();
    ui::showCursor();
    settings::quitSettings();
    ui::restoreKeyboardFlags();
    platform::exitProgram(0);
}

}  // namespace app
