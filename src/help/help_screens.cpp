// The help page of the file-list keys and the three key-reference boxes.
// Each is drawn over whatever is on the screen, closes on one key or click,
// and leaves the screen as it was.
#include "help/help.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "ui/text_screen.h"

namespace help {

HelpState state;

namespace {

platform::StateReset resetHelp([] { state = HelpState{}; });

using settings::record;

// The list's colours for a deleted file: fixed, not a setting.
constexpr uint8_t deletedColor = 0x4E;

// Written from row 1, one line a row. The last line has no row on a
// 25-row screen; it is kept so that the page reads whole.
constexpr const char* mainHelpText =
    "      Use the cursor keys to move to the file you want to print.\r"
    "      [Home] = top-left       [End] = bottom-right \r"
    "      The space bar will mark or unmark the files.\r"
    "      [F10]      Mouse info\r"
    "      [P]        Print Menu. \r"
    "      [V]        View file under the cursor  (in it [F1]: its keys)\r"
    "      [R]        Redirect file under cursor to ASCII File\r"
    "      [X]        Change Drive \r"
    "      [D]        Change directories\r"
    "      [I]        Toggle Imitate Perforation Skip\r"
    "      [F1]       Put you in Print\xfaMode1  for normal printouts\r"
    "      [F2]       ........ Print\xfaMode2  skips extra blank lines past 1\r"
    "      [F3]       ........ Print\xfaMode3  skips most blank lines\r"
    "      [Page Dn]  ........ Display more Files if any.  [Page Up] back\r"
    "      [Alt-A]    Shows Alt-keys  functions\r"
    "      [Ctrl-A]   Shows Ctrl-keys functions\r"
    "                           \xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\x10  shows TODAY'S Files \r"
    "                           Yellow/Red shows files you Deleted \r"
    "      [Alt-B]    Toggle Ibm/User defined Box Graphics\r"
    "      [Alt-C] \xcd\x10 to change Colors | [Alt-F] \xcd\x10 to toggle Cursor Blink\r"
    "      [Alt-D]    Delete File under cursor\r"
    "      [Alt-I]    Toggle on/off the Infomation Display.\r"
    "      [Alt-P]    Preview # of pages to be printed for each P_mode\r"
    "      [Alt-S]    Toggle Sound            [Alt-H]  Show/hide .files\r"
    "      [Esc]      Quit the program.";

// Each text follows its title, which stands in the frame's top line.
constexpr const char* altKeysText =
    "\r\r"
    "[Alt-A]    This Alt-Key Screen\r"
    "[Alt-B]    Toggle Ibm/User defined Box Graphics\r"
    "[Alt-C]    Change Colors \r"
    "[Alt-D]    Delete File under cursor\r"
    "[Alt-F]    Toggle Cursor Flash \x0f\r"
    "[Alt-I]    Toggle on/off Information Display.\r"
    "[Alt-M]    Toggle auto Mark advance  \x11\r"
    "[Alt-P]    Preview # of pages printed in each P_mode\r"
    "[Alt-S]    Toggle Sound   \x0e\r"
    "[Alt-H]    Toggle on/off files named .xxx\r";

constexpr const char* ctrlKeysText =
    "\r\r"
    "[Ctrl-A]   This Ctrl-Key Screen\r"
    "[Ctrl-B]   Toggle Mouse Left/Right buttons\r"
    "\r"
    "[Ctrl-F]   Toggle Filter on/off for removing\r"
    "           characters < 32  Except Tabs Lf CR.   \x15\r"
    "\r"
    "[Ctrl-P]   Print file from page n to page n\r"
    "[Ctrl-R]   Refresh screen\r"
    "[Ctrl-S]   Set Mouse Scroll Speed (view)\r"
    "[Ctrl-N]   Toggle Print line numbers";

// The mouse box's title runs on with the key that opens it.
constexpr const char* mouseKeysText =
    "\xff"
    "F10=This\xffscreen\xff\r\r"
    "[Ctrl-B]   Reverse Left/Right mouse buttons\r"
    "[Ctrl-S]   Set Mouse Scroll Speed (view)\r"
    "The WHEEL scrolls a viewed file, and moves in the file display.\r"
    "In File display move the mouse pointer to the selected file.\r"
    "Pressing the LEFT button will select the file. Pressing the \r"
    "LEFT button again will View it. If it's a Dir you can go to\r"
    "that path. The RIGHT button will Mark the files.\r"
    "Choose options on the bottom or top menu bar by pointing the\r"
    "mouse and clicking the left button. Inside a menu the LEFT button\r"
    "selects and the RIGHT Escapes.\r"
    "If you reverse the buttons then reverse Left/Right above.\r";

constexpr uint8_t choiceCtrlKeys = 2, choiceMouse = 3;

void drawMainHelp() {
    ui::screen.windowLeft = 0;
    ui::gotoRC(1, 0);
    ui::writeText(mainHelpText);
    // The colours the list uses, beside the lines that name them.
    ui::textAt(17, 6, " Today'sF.ile", record.todayColor);
    ui::textAt(18, 6, " Deleted_.fil\xb1", deletedColor);
    ui::textAt(9, 40, "DIRECTORY \xba", record.hiliteColor);
}

// A title with every letter in the highlight colour.
void writeHotTitle(const char* title) {
    char marked[2 * 16 + 1] = {};
    for (int i = 0; title[i] && i < 16; ++i) {
        marked[2 * i] = '\x01';
        marked[2 * i + 1] = title[i];
    }
    ui::writeText(marked);
}

void drawKeyHelp() {
    ui::screen.textAttr = record.hiliteColor;
    ui::drawFrame();
    ui::screen.textAttr = ui::screen.menuColor;
    ui::screen.windowLeft = 14;
    ui::gotoRC(10, 14);
    const uint8_t choice = state.helpScreenChoice;
    writeHotTitle(choice == choiceCtrlKeys ? "CTRL-KEYS"
                  : choice == choiceMouse  ? "MOUSE-KEYS"
                                           : "ALT-KEYS");
    ui::writeText(choice == choiceCtrlKeys ? ctrlKeysText
                  : choice == choiceMouse  ? mouseKeysText
                                           : altKeysText);
}

// The pointer comes back beside the right-hand menus, on the cursor's row.
void pointerToColumn55() {
    if (!ui::mouseState.mousePresent) return;
    ui::textToMouse();
    ui::mouseState.mouseX = 55 * 8;
    ui::setMousePos();
}

}  // namespace

void showMainHelp() {
    ui::runTextScreen({0, 0, 24, 79, record.normalColor, drawMainHelp});
    pointerToColumn55();
}

void showKeyHelp() {
    // The mouse box needs the width of its longest line.
    const uint8_t right = state.helpScreenChoice == choiceMouse ? 79 : 68;
    ui::runTextScreen({10, 12, 23, right, ui::screen.menuColor, drawKeyHelp});
    pointerToColumn55();
    state.helpScreenChoice = 0;
}

void altKeysScreen() {
    state.helpScreenChoice = 0;
    showKeyHelp();
}

void ctrlKeysScreen() {
    state.helpScreenChoice = choiceCtrlKeys;
    showKeyHelp();
}

void mouseHelpScreen() {
    state.helpScreenChoice = choiceMouse;
    showKeyHelp();
}

}  // namespace help
