// Pull-down menus drawn under their bar items, the walk from menu to menu,
// the keys and clicks inside a menu, and the yes/no question.
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/drives.h"
#include "browser/frame.h"
#include "fileops/fileops.h"
#include "help/help.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "viewer/viewer.h"

namespace {

using namespace qmtest;
using platform::Key;
using settings::record;
namespace k = platform::keys;

// Gives each test a blank screen with the menu bar drawn on it, since the menus hang from its
// items and must put it back when they close.
class Menus : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
        // The fill comes before the bar is drawn, as it would otherwise wipe the bar out.
        fillScreen(' ', record.normalColor);
        browser::drawMenuBar();
    }
    // Turns a block of attributes into one letter per cell: n normal, m menu, h highlight. The
    // colours are looked up at each call, so expectations do not depend on fixed attribute values.
    static std::string colours(int row, int col, int rows, int cols) {
        return attrsText(
            row, col, rows, cols,
            {{record.normalColor, 'n'}, {ui::screen.menuColor, 'm'}, {record.hiliteColor, 'h'}});
    }
    static ui::Outcome openFileMenu() { return fileops::fileMenu(); }
};

TEST_F(Menus, EachMenuHangsFromItsBarItem) {
    // left, right and bottom are inclusive screen positions, and each picture starts at row 4,
    // where the menu joins the bar. open is a plain function pointer; setMenu returns a larger
    // result, so a lambda without captures passes on just its outcome.
    const struct {
        const char* name;
        ui::Outcome (*open)();
        int left, right, bottom;
        const char* picture;
    } menus[] = {
        {"View", viewer::viewMenu, 0, 17, 10,
         "║       ╚════════╗\n"
         "║                ║\n"
         "║ [V]iew file    ║\n"
         "║                ║\n"
         "║ [Esc]  Abort   ║\n"
         "║                ║\n"
         "╚════════════════╝"},
        {"File", openFileMenu, 15, 45, 15,
         "╔╝      ╚═════════════════════╗\n"
         "║                             ║\n"
         "║                             ║\n"
         "║  [C]opy   mark files        ║\n"
         "║                             ║\n"
         "║  [M]ove   mark files        ║\n"
         "║                             ║\n"
         "║  [D]elete mark files        ║\n"
         "║                             ║\n"
         "║  [Esc]    Abort             ║\n"
         "║                             ║\n"
         "╚═════════════════════════════╝"},
        {"Dir", browser::dirMenu, 45, 70, 10,
         "╔══╝     ╚═══════════════╗\n"
         "║                        ║\n"
         "║  [D] change Dir        ║\n"
         "║                        ║\n"
         "║  [Esc] Abort           ║\n"
         "║                        ║\n"
         "╚════════════════════════╝"},
        {"Set", [] { return setup::setMenu().outcome; }, 50, 70, 10,
         "╔═══╝      ╚════════╗\n"
         "║                   ║\n"
         "║    [S]ettings     ║\n"
         "║                   ║\n"
         "║    [Esc] Abort    ║\n"
         "║                   ║\n"
         "╚═══════════════════╝"},
        {"Help", help::helpMenu, 54, 79, 16,
         "╔══════╝      ╚══════════╗\n"
         "║                        ║\n"
         "║     [H]elp screen      ║\n"
         "║                        ║\n"
         "║     [A]lt-keys         ║\n"
         "║                        ║\n"
         "║     [C]trl-keys        ║\n"
         "║                        ║\n"
         "║     [M]ouse help       ║\n"
         "║                        ║\n"
         "║     [Esc]  Abort       ║\n"
         "║                        ║\n"
         "╚════════════════════════╝"},
    };
    for (const auto& menu : menus) {
        SCOPED_TRACE(menu.name);
        // Rows 4 to bottom inclusive make bottom - 3 rows: View, with bottom 10 and columns 0 to
        // 17, is 7 rows of 18 cells.
        const int width = menu.right - menu.left + 1, rows = menu.bottom - 3;
        // The File menu, the one at column 15, has one more blank line on top, so its first item
        // is on row 7 instead of 6.
        const int itemRow = menu.left == 15 ? 7 : 6;
        const std::string before = screenText(0, 0, 25, 80);
        std::string picture, frame, bar;
        // The step runs while the open menu waits for input, which is the one moment its picture
        // can be taken. It has to be queued ahead of the Esc that closes the menu.
        m.then([&] {
            picture = screenText(4, menu.left, rows, width);
            frame = colours(4, menu.left, 1, width) + colours(menu.bottom, menu.left, 1, width);
            // Takes the whole row of the first item, then one inner cell of the item two rows
            // below, which must not be highlighted.
            bar = colours(itemRow, menu.left, 1, width) + colours(itemRow + 2, menu.left + 1, 1, 1);
        });
        m.keys({k::esc});
        menu.open();
        EXPECT_EQ(picture, menu.picture);
        EXPECT_EQ(frame, std::string(2 * width, 'n'));
        // For View this is n, 16 times h, n for the highlighted row between its frame cells, then
        // m for the next item.
        EXPECT_EQ(bar, std::string("n").append(width - 2, 'h').append("nm"))
            << "the first item is highlighted";
        EXPECT_EQ(screenText(0, 0, 25, 80), before) << "closing gives the screen back";
        // Each window saved on opening must be released on closing, or the next menu in the loop
        // would start with one left over.
        EXPECT_EQ(ui::savedWindowCount(), 0);
    }
}

TEST_F(Menus, LeftAndRightWalkTheBarInOrder) {
    const struct {
        ui::Outcome (*open)();
        uint8_t code;
    } menus[] = {{viewer::viewMenu, ui::menuView},
                 {openFileMenu, ui::menuFile},
                 {browser::dirMenu, ui::menuDir},
                 {[] { return setup::setMenu().outcome; }, ui::menuSet},
                 {help::helpMenu, ui::menuHelp}};
    for (const auto& menu : menus) {
        SCOPED_TRACE(int(menu.code));
        // Each arrow needs a fresh opening, because the menu itself closes and only reports the
        // direction; finding the next menu is left to neighbourOf.
        m.keys({k::right});
        EXPECT_EQ(menu.open().leave, ui::Leave::right);
        m.keys({k::left});
        EXPECT_EQ(menu.open().leave, ui::Leave::left);
    }
    EXPECT_EQ(ui::neighbourOf(ui::menuFile, ui::Leave::left), ui::menuPrint);
    EXPECT_EQ(ui::neighbourOf(ui::menuFile, ui::Leave::right), ui::menuRedirect);
    // View ... Quit, then round to View again; and Left from View is Quit.
    std::string walk;
    uint8_t code = ui::menuView;
    // The codes run from 1 to 9, so each fits one digit, and the tenth step shows the wrap from 9
    // back to 1.
    for (int i = 0; i < 10; ++i, code = ui::rightNeighbour(code)) walk += char('0' + code);
    EXPECT_EQ(walk, "1234567891");
    EXPECT_EQ(ui::leftNeighbour(ui::menuView), ui::menuQuit);
    EXPECT_EQ(ui::leftNeighbour(ui::menuPrint), ui::menuView);
}

TEST_F(Menus, FileMenuKeysAndClicks) {
    const struct {
        const char* name;
        std::function<void(TestMachine&)> input;
        ui::Leave leave;
        int item;  // when chosen: 1 copy, 2 move, 3 delete
    } cases[] = {
        {"C", [](TestMachine& t) { t.type("c"); }, ui::Leave::choose, 1},
        {"M", [](TestMachine& t) { t.type("M"); }, ui::Leave::choose, 2},
        {"Enter", [](TestMachine& t) { t.keys({k::enter}); }, ui::Leave::choose, 1},
        {"Down Down Enter",
         [](TestMachine& t) {
             // The highlight starts on Copy, so two steps down pass Move and reach Delete, item 3.
             t.keys({k::down, k::down, k::enter});
         },
         ui::Leave::choose, 3},
        {"Up is the abort line",
         [](TestMachine& t) {
             // Up from the first item wraps to the last line, where Enter closes the menu with
             // item 0, just as Esc does.
             t.keys({k::up, k::enter});
         },
         ui::Leave::close, 0},
        {"Esc", [](TestMachine& t) { t.keys({k::esc}); }, ui::Leave::close, 0},
        {"other keys",
         [](TestMachine& t) {
             // Q does not close this menu, unlike the Help menu. If it did, F1 and Esc would stay
             // queued and the count of pending events would show it.
             t.type("xq");
             t.keys({k::f1, k::esc});
         },
         ui::Leave::close, 0},
        {"right button", [](TestMachine& t) { t.click(30, 9, 2); }, ui::Leave::close, 0},
        {"click on an item", [](TestMachine& t) { t.click(30, 9); }, ui::Leave::choose, 2},
        {"click between items", [](TestMachine& t) { t.click(30, 10).type("d"); },
         ui::Leave::choose, 3},
        {"click on the left frame", [](TestMachine& t) { t.click(15, 11); }, ui::Leave::left, 0},
        {"click on the right frame", [](TestMachine& t) { t.click(45, 11); }, ui::Leave::right, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.input(m);
        const ui::Outcome outcome = openFileMenu();
        EXPECT_EQ(outcome.leave, c.leave);
        EXPECT_EQ(outcome.item, c.item);
        // An empty script proves that the menu read everything up to the deciding event, and keeps
        // leftovers out of the next case. The click on row 10, between Move on 9 and Delete on 11,
        // has to be passed over for the D to be read.
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
    // D chooses at once and leaves the highlight where it was.
    m.type("D");
    EXPECT_EQ(openFileMenu().item, 3);
    // The outcome says 3 while menuItem still says 1, so the chosen item has to be taken from the
    // outcome.
    EXPECT_EQ(ui::menus.menuItem, 1);
}

TEST_F(Menus, HelpMenuStaysOpenUntilAborted) {
    std::string afterUp, afterScreen;
    // Up from the first item highlights the abort line; Enter then closes.
    m.keys({k::up});
    // Column 55 is the first cell inside the frame; row 14 holds the abort line and row 6 the
    // first item.
    m.then([&] { afterUp = colours(14, 55, 1, 1) + colours(6, 55, 1, 1); });
    m.keys({k::enter});
    help::helpMenu();
    EXPECT_EQ(afterUp, "hm");
    EXPECT_EQ(m.pendingEvents(), 0u);
    EXPECT_EQ(ui::savedWindowCount(), 0);

    // A screen chosen from the menu returns to the open menu, the highlight
    // where it was; Q closes it.
    // A hot letter shows its screen without moving the highlight.
    std::string altBox, ctrlBox, afterAlt;
    // Two steps down put the highlight on Ctrl-keys, row 10, while the letter A opens the Alt-keys
    // screen from there.
    m.keys({k::down, k::down}).type("a");
    // The step sees the help screen while it is up; the x after it is the key that dismisses the
    // screen.
    m.then([&] { altBox = screenText(10, 12, 1, 12); }).type("x");
    m.then([&] { afterAlt = screenText(10, 60, 1, 11) + colours(10, 55, 1, 1); });
    // Enter follows the highlight, not the last screen shown, so it opens Ctrl-keys although
    // Alt-keys was the one just read.
    m.keys({k::enter});
    m.then([&] { ctrlBox = screenText(10, 12, 1, 12); }).type("x");
    m.then([&] { afterScreen = screenText(10, 60, 1, 11) + colours(10, 55, 1, 1); });
    m.type("q");
    EXPECT_EQ(help::helpMenu().leave, ui::Leave::close);
    EXPECT_EQ(altBox, "╔═ALT-KEYS══");
    EXPECT_EQ(afterAlt, "[C]trl-keysh");
    EXPECT_EQ(ctrlBox, "╔═CTRL-KEYS═");
    EXPECT_EQ(afterScreen, "[C]trl-keysh");
    // The choice must be back at 0 once the menu has closed.
    EXPECT_EQ(help::state.helpScreenChoice, 0);
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

// In this menu a click on the blank row between the lines closes it, where the File menu ignores
// such a click. Columns 0 and 17 are the frame, which leads to the neighbouring menus.
TEST_F(Menus, ViewMenuReadsItsOwnClicks) {
    const struct {
        const char* name;
        int col, row;
        ui::Leave leave;
    } cases[] = {
        {"the item", 9, 6, ui::Leave::choose},      {"between", 9, 7, ui::Leave::close},
        {"the abort line", 9, 8, ui::Leave::close}, {"left frame", 0, 7, ui::Leave::left},
        {"right frame", 17, 7, ui::Leave::right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.click(c.col, c.row);
        EXPECT_EQ(viewer::viewMenu().leave, c.leave);
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
    m.type("v");
    EXPECT_EQ(viewer::viewMenu().leave, ui::Leave::choose);
}

TEST_F(Menus, YesNoHearsOnlyYNAndEsc) {
    const struct {
        Key key;
        ui::Answer answer;
    } cases[] = {{platform::asciiKey('y'), ui::Answer::yes},
                 {platform::asciiKey('N'), ui::Answer::no},
                 {k::esc, ui::Answer::cancel}};
    for (const auto& c : cases) {
        // Enter, both mouse buttons, a letter and a space come first, and the right arrow just
        // before the answer. Had one of them been taken as an answer, the call would have returned
        // early with events still pending.
        m.keys({k::enter}).click(40, 12).click(40, 12, 2).type("x ");
        m.keys({k::right, c.key});
        EXPECT_EQ(ui::askYesNo(), c.answer);
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
}

TEST_F(Menus, HintBarFieldsOverTheBarsColour) {
    ui::hintBar(24, "[~Esc~~]   [x]");
    EXPECT_EQ(screenText(24, 0, 1, 16), "[~Esc~~]   [x]  ");
    // The brackets and tildes belong to the highlighted field: eight cells for the first, three of
    // bar colour for the gap, three for [x], then bar colour again past the end of the text.
    EXPECT_EQ(colours(24, 0, 1, 16), "hhhhhhhhmmmhhhmm");
}

}  // namespace
