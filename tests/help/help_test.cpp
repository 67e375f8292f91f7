// The help page and the three key-reference boxes: drawn over the screen,
// closed by one key or click, the screen given back as it was.
#include "help/help.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;

// Gives the help tests one known starting picture: a mouse put back to its first state with the
// full range open to it, a screen of dots in colour 07h, and the cursor at row 7, column 9. The
// tests then tell from these values whether a box put back what it covered.
class HelpScreens : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
        fillScreen('.', 0x07);
        // The boxes draw their text in the menu colour. Setting it to record.markColor lets the
        // tests look for that one value, the 'm' in the maps below.
        ui::screen.menuColor = record.markColor;
        // A place away from the home corner, so that a cursor left at 0,0 or inside a box is
        // noticed. The main page test uses the same row to check where the mouse pointer ends up.
        ui::gotoRC(7, 9);
    }
};

// Opens the three boxes one after the other on the same screen. An opener returns once its box is
// closed, so the picture has to be taken from a callback queued in the machine; what is checked
// after the call is the state left behind.
TEST_F(HelpScreens, KeyBoxesAsDrawn) {
    const struct {
        const char* name;
        void (*open)();
        // Last column of the box, counted from 0. The first is column 12 for the three of them.
        int right;
        const char* picture;
    } boxes[] = {
        {"Alt-A", help::altKeysScreen, 68,
         "╔═ALT-KEYS══════════════════════════════════════════════╗\n"
         "║                                                       ║\n"
         "║ [Alt-A]    This Alt-Key Screen                        ║\n"
         "║ [Alt-B]    Toggle Ibm/User defined Box Graphics       ║\n"
         "║ [Alt-C]    Change Colors                              ║\n"
         "║ [Alt-D]    Delete File under cursor                   ║\n"
         "║ [Alt-F]    Toggle Cursor Flash ☼                      ║\n"
         "║ [Alt-I]    Toggle on/off Information Display.         ║\n"
         "║ [Alt-M]    Toggle auto Mark advance  ◄                ║\n"
         "║ [Alt-P]    Preview # of pages printed in each P_mode  ║\n"
         "║ [Alt-S]    Toggle Sound   ♫                           ║\n"
         "║ [Alt-H]    Toggle on/off files named .xxx             ║\n"
         "║                                                       ║\n"
         "╚═══════════════════════════════════════════════════════╝"},
        {"Ctrl-A", help::ctrlKeysScreen, 68,
         "╔═CTRL-KEYS═════════════════════════════════════════════╗\n"
         "║                                                       ║\n"
         "║ [Ctrl-A]   This Ctrl-Key Screen                       ║\n"
         "║ [Ctrl-B]   Toggle Mouse Left/Right buttons            ║\n"
         "║                                                       ║\n"
         "║ [Ctrl-F]   Toggle Filter on/off for removing          ║\n"
         "║            characters < 32  Except Tabs Lf CR.   §    ║\n"
         "║                                                       ║\n"
         "║ [Ctrl-P]   Print file from page n to page n           ║\n"
         "║ [Ctrl-R]   Refresh screen                             ║\n"
         "║ [Ctrl-S]   Set Mouse Scroll Speed (view)              ║\n"
         "║ [Ctrl-N]   Toggle Print line numbers                  ║\n"
         "║                                                       ║\n"
         "╚═══════════════════════════════════════════════════════╝"},
        // 68 columns: the longest line, 65 characters from column 14, ends
        // at column 78 inside the frame.
        {"F10", help::mouseHelpScreen, 79,
         "╔═MOUSE-KEYS F10=This screen ══════════════════════════════════════╗\n"
         "║                                                                  ║\n"
         "║ [Ctrl-B]   Reverse Left/Right mouse buttons                      ║\n"
         "║ [Ctrl-S]   Set Mouse Scroll Speed (view)                         ║\n"
         "║ The WHEEL scrolls a viewed file, and moves in the file display.  ║\n"
         "║ In File display move the mouse pointer to the selected file.     ║\n"
         "║ Pressing the LEFT button will select the file. Pressing the      ║\n"
         "║ LEFT button again will View it. If it's a Dir you can go to      ║\n"
         "║ that path. The RIGHT button will Mark the files.                 ║\n"
         "║ Choose options on the bottom or top menu bar by pointing the     ║\n"
         "║ mouse and clicking the left button. Inside a menu the LEFT button║\n"
         "║ selects and the RIGHT Escapes.                                   ║\n"
         "║ If you reverse the buttons then reverse Left/Right above.        ║\n"
         "╚══════════════════════════════════════════════════════════════════╝"},
    };
    // Taken once, before the first box. A box that failed to restore the screen would also spoil
    // the comparison for those after it.
    const std::string before = screenText(0, 0, 25, 80);
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        // Filled in by the callback and declared inside the loop, so a box whose callback did not
        // run compares as empty instead of passing on the strings of the box before.
        std::string seen, title, body;
        // Both end columns belong to the box: 68 - 12 + 1 is 57 columns for the first two, 79 - 12
        // + 1 is 68 for the mouse box.
        const int width = box.right - 12 + 1;
        // Queued ahead of the key, so it runs while the box is still up; the other way round the
        // key could close the box before it was read.
        m.then([&] {
            seen = screenText(10, 12, 14, width);
            // The first six cells of the top border, such as "╔═ALT-", cover both the frame and
            // the beginning of the title. Each colour is turned into its letter.
            title = attrsText(10, 12, 1, 6, {{record.hiliteColor, 'h'}, {record.markColor, 'm'}});
            // Row 12 is the third row of the box and column 13 the first inside the frame, so
            // these cells hold " [A" or " [C", text without any frame.
            body = attrsText(12, 13, 1, 3, {{record.hiliteColor, 'h'}, {record.markColor, 'm'}});
        });
        // An ordinary key, not one of those the boxes list: it has to close the box and do nothing
        // more.
        m.type("x");
        box.open();
        EXPECT_EQ(seen, box.picture);
        EXPECT_EQ(title, "hhhhhh") << "frame and title in the highlight colour";
        EXPECT_EQ(body, "mmm") << "the text in the menu colour";
        // The closing key must leave no choice in the shared help state, and the event queue must
        // be empty, or the next box would meet leftovers.
        EXPECT_EQ(help::state.helpScreenChoice, 0);
        EXPECT_EQ(m.pendingEvents(), 0u);
        EXPECT_EQ(screenText(0, 0, 25, 80), before);
        // The count of saved windows is back at zero. A box that kept its saved copy would make it
        // grow with each turn of the loop.
        EXPECT_EQ(ui::savedWindowCount(), 0);
        EXPECT_EQ(ui::screen.cursorRow, 7);
        EXPECT_EQ(ui::screen.cursorCol, 9);
    }
}

// Checks the full-screen page: its text, the cells painted as colour samples, and the mouse and
// screen after a click has closed it. As with the boxes, the page is read from a callback that is
// queued before the closing event.
TEST_F(HelpScreens, MainPageWithItsSampleCells) {
    std::string seen, samples;
    m.then([&] {
        seen = screenText(0, 0, 25, 80);
        samples = attrsText(17, 6, 2, 14, {{record.todayColor, 't'}, {0x4E, 'd'}, {0x07, '.'}}) +
                  "\n" + attrsText(9, 40, 1, 12, {{record.hiliteColor, 'h'}, {0x07, '.'}});
    });
    // A click closes the page like a key; the button is up before anything
    // below sees the mouse again.
    m.click(30, 12);
    // Returns when the queued click has been taken, so the two strings are filled by the time they
    // are compared.
    help::showMainHelp();
    // The comparison covers 25 rows of 80 columns with their trailing blanks, so a stray dot from
    // the background would show at the end of a line.
    EXPECT_EQ(seen,
              "                                                                                \n"
              "      Use the cursor keys to move to the file you want to print.                \n"
              "      [Home] = top-left       [End] = bottom-right                              \n"
              "      The space bar will mark or unmark the files.                              \n"
              "      [F10]      Mouse info                                                     \n"
              "      [P]        Print Menu.                                                    \n"
              "      [V]        View file under the cursor  (in it [F1]: its keys)             \n"
              "      [R]        Redirect file under cursor to ASCII File                       \n"
              "      [X]        Change Drive                                                   \n"
              "      [D]        Change directories     DIRECTORY ║                             \n"
              "      [I]        Toggle Imitate Perforation Skip                                \n"
              "      [F1]       Put you in Print·Mode1  for normal printouts                   \n"
              "      [F2]       ........ Print·Mode2  skips extra blank lines past 1           \n"
              "      [F3]       ........ Print·Mode3  skips most blank lines                   \n"
              "      [Page Dn]  ........ Display more Files if any.  [Page Up] back            \n"
              "      [Alt-A]    Shows Alt-keys  functions                                      \n"
              "      [Ctrl-A]   Shows Ctrl-keys functions                                      \n"
              "       Today'sF.ile        ════════►  shows TODAY'S Files                       \n"
              "       Deleted_.fil▒       Yellow/Red shows files you Deleted                   \n"
              "      [Alt-B]    Toggle Ibm/User defined Box Graphics                           \n"
              "      [Alt-C] ═► to change Colors | [Alt-F] ═► to toggle Cursor Blink           \n"
              "      [Alt-D]    Delete File under cursor                                       \n"
              "      [Alt-I]    Toggle on/off the Infomation Display.                          \n"
              "      [Alt-P]    Preview # of pages to be printed for each P_mode               \n"
              "      [Alt-S]    Toggle Sound            [Alt-H]  Show/hide .files              ");
    // The sample must stop where its text does. "Today'sF.ile" with the blank before it fills
    // columns 6 to 18, 13 cells, and column 19 is plain again; the deleted name is one character
    // longer and fills the 14. On row 9 "DIRECTORY ║" takes 11 cells from column 40, and the
    // twelfth is plain.
    EXPECT_EQ(samples,
              "ttttttttttttt.\n"
              "dddddddddddddd\n"
              "hhhhhhhhhhh.");
    // Neither a held button nor an unread event may be left, since the caller could take it for a
    // new click.
    EXPECT_EQ(platform::mouse.buttons, 0);
    EXPECT_EQ(m.pendingEvents(), 0u);
    // The page leaves its top row blank, so eighty dots there show that the old screen is back.
    EXPECT_EQ(screenText(0, 0, 1, 80), std::string(80, '.'));
    EXPECT_EQ(ui::savedWindowCount(), 0);
    // The pointer comes back at column 55 of the cursor's row.
    EXPECT_EQ(platform::mouse.x / 8, 55);
    // Mouse positions are in pixels, eight to a character cell. Row 7 is the one set in SetUp, and
    // the click was made elsewhere, so the pointer has really been moved.
    EXPECT_EQ(platform::mouse.y / 8, 7);
}

}  // namespace
