// The print menu: its picture, the pitch rules, the toggles and their
// displays, the form feed, and the mouse.
#include "print/print_menu.h"

#include <algorithm>
#include <map>
#include <string>

#include "print/print_support.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/menus.h"
#include "ui/mouse.h"

namespace qmtest {
namespace {

using namespace printing;
using namespace platform::keys;
using platform::asciiKey;
using settings::record;

// Opens the print menu over one unmarked file cell and drives it with queued keys, clicks and
// screen checks, which are worked through inside printMenu. The checks read text and colours while
// the menu is open; the settings record is compared after it has closed.
class PrintMenuTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        putFileCell(0, "A.TXT", 0);
        cursorOnCell(0);
    }
    // Opens the menu, runs the script, and closes it with Esc.
    void run() {
        // Esc goes behind whatever the test has queued, so run suits scripts that leave the menu
        // open. A test whose own input closes the menu calls printMenu directly, as the Esc would
        // otherwise be left unread.
        m.pushKey(esc);
        print::printMenu();
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
};

// Turns colour attributes into letters for attrsText: a dot for the menu's plain colour, H for the
// highlight, n for the normal colour that marks the current print mode.
const std::map<uint8_t, char> colours = {{0x1F, '.'}, {0x31, 'H'}, {0x07, 'n'}};

// The frame takes rows 4 to 23 and columns 8 to 49, with the items on the even rows from 8 to 22.
// Row 5 is read from column 13, where picA starts; Nlq starts at 26 and Compress at 37, hence the
// H at offsets 0, 13 and 24.
TEST_F(PrintMenuTest, OpensUnderTheBarItemWithItsDisplays) {
    m.then([] {
        EXPECT_EQ(screenText(4, 8, 20, 42),
                  "║       ╚════════════════════════════════╗\n"
                  "║    picA         Nlq        Compress    ║\n"
                  "║ ∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙ ║\n"
                  "║                                        ║\n"
                  "║   [P]rint                              ║\n"
                  "║                                        ║\n"
                  "║   [I]mitate Skip/Formfeed     OFF      ║\n"
                  "║                                        ║\n"
                  "║   [H]eader toggle             ON       ║\n"
                  "║                                        ║\n"
                  "║   [F1] [F2] [F3]    Changes Pmode      ║\n"
                  "║                                        ║\n"
                  "║   [Alt-P] Preview # of Printed Pages   ║\n"
                  "║                                        ║\n"
                  "║   [F]ormfeed                           ║\n"
                  "║                                        ║\n"
                  "║   [B]ox  IBM Box Graphics              ║\n"
                  "║                                        ║\n"
                  "║   [Esc]     Abort                      ║\n"
                  "╚════════════════════════════════════════╝");
        // Pica chosen; the hot letters always stand out.
        EXPECT_EQ(attrsText(5, 13, 1, 33, colours), "HHHH.........H..........H........");
        EXPECT_EQ(attrsText(8, 9, 1, 40, colours), std::string(40, 'H'));
        // Print mode 1 stands out in the normal colour.
        EXPECT_EQ(attrsText(14, 13, 1, 12, colours), "nn..........");
    });
    run();
}

// Choosing a pitch clears the other two, and choosing the one that is on switches it off, so none
// may be left. The key for picA is A, because P prints.
TEST_F(PrintMenuTest, AtMostOnePitchIsChosen) {
    struct Case {
        const char* what;
        uint8_t pica, nlq, compress;
        char key;
        uint8_t pica2, nlq2, compress2;
        // A chosen pitch has its whole word highlighted, the others just their hot letter.
        const char* words;  // colours of row 5 from column 13
    } cases[] = {
        {"N after pica", 1, 0, 0, 'n', 0, 1, 0, "...H.........HHH........H........"},
        {"N again: none", 0, 1, 0, 'N', 0, 0, 0, "...H.........H..........H........"},
        {"A after compress", 0, 0, 1, 'a', 1, 0, 0, "HHHH.........H..........H........"},
        {"C after NLQ", 0, 1, 0, 'c', 0, 0, 1, "...H.........H..........HHHHHHHH."},
        {"C from none", 0, 0, 0, 'C', 0, 0, 1, "...H.........H..........HHHHHHHH."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record.picaOn = c.pica;
        record.nlqOn = c.nlq;
        record.compressOn = c.compress;
        m.type(std::string(1, c.key));
        std::string words = c.words;
        m.then([words] { EXPECT_EQ(attrsText(5, 13, 1, 33, colours), words); });
        run();
        EXPECT_EQ(record.picaOn, c.pica2);
        EXPECT_EQ(record.nlqOn, c.nlq2);
        EXPECT_EQ(record.compressOn, c.compress2);
    }
}

TEST_F(PrintMenuTest, TogglesShowInTheMenuAndOnTheStatusBar) {
    m.keys({f3, asciiKey('h'), asciiKey('i'), asciiKey('b')});
    m.then([] {
        EXPECT_EQ(attrsText(14, 13, 1, 12, colours), "..........nn");
        EXPECT_EQ(screenText(10, 39, 1, 5), " ON  ");
        EXPECT_EQ(screenText(12, 39, 1, 5), " OFF ");
        EXPECT_EQ(screenText(20, 19, 1, 25), "User Defined Box Graphics");
        // Row 24 is the status bar, which writes mode 3 as III. It must follow the toggles while
        // the menu is still open.
        EXPECT_EQ(screenText(24, 9, 1, 3), "III");
        EXPECT_EQ(screenText(24, 22, 1, 5), " OFF ");
        EXPECT_EQ(screenText(24, 36, 1, 4), " ON ");
        EXPECT_EQ(screenText(24, 43, 1, 26), "User Defined Box Graphics║");
    });
    run();
    EXPECT_EQ(record.printMode, 3);
    // The setting is stored the other way round: 1 is what the menu shows as OFF.
    EXPECT_EQ(record.headerOff, 1);
    EXPECT_EQ(record.imitateOn, 1);
    EXPECT_EQ(record.userBoxGraphicsOn, 1);
}

TEST_F(PrintMenuTest, ItemsWrapAndEnterActs) {
    // Up from [P]rint to Abort, Down back to [P]rint, down to the mode item:
    // Enter steps the mode and the F-cells take the highlight colour.
    m.keys({up});
    m.then([] { EXPECT_EQ(attrsText(22, 9, 1, 40, colours), std::string(40, 'H')); });
    // The first Down wraps back from Abort; three more pass Imitate and Header to reach the mode
    // item.
    m.keys({down, down, down, down, enter, enter, enter});
    m.then([] {
        // F1 keeps the normal colour that marks the mode, although its item is highlighted.
        EXPECT_EQ(attrsText(14, 13, 1, 12, colours), "nnHHHHHHHHHH");
        EXPECT_EQ(attrsText(8, 9, 1, 40, colours), std::string(40, '.'));
    });
    run();
    EXPECT_EQ(record.printMode, 1);  // 1 -> 2 -> 3 -> 1
}

// The step is made in a byte before the comparison with 3: 3 becomes 4 and then 1, 200 becomes 201
// and then 1, but 255 wraps to 0, which is not above 3 and stays.
TEST_F(PrintMenuTest, ModeItemStepsADamagedModeAsTheStatusBarDoes) {
    // One rule everywhere: up by one, and anything above 3 becomes 1.
    const struct { uint8_t before, after; } cases[] = {{0, 1}, {3, 1}, {4, 1}, {200, 1}, {255, 0}};
    for (const auto& c : cases) {
        record.printMode = c.before;
        m.keys({down, down, down, enter});
        run();
        EXPECT_EQ(record.printMode, c.after) << int(c.before);
    }
}

TEST_F(PrintMenuTest, HowTheMenuCloses) {
    struct Case {
        const char* what;
        Key key;
        ui::Leave leave;
    } cases[] = {
        {"P prints", asciiKey('p'), ui::Leave::choose},
        {"Esc", esc, ui::Leave::close},
        {"Left walks to View", left, ui::Leave::left},
        {"Right walks to File", right, ui::Leave::right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.pushKey(c.key);
        EXPECT_EQ(print::printMenu().leave, c.leave);
        // The screen under it is back.
        EXPECT_EQ(screenText(5, 1, 1, 5), "A.TXT");
        // A count above 0 would mean the menu left its saved screen behind.
        EXPECT_EQ(ui::savedWindowCount(), 0);
    }
    // Enter on the first item prints too.
    m.pushKey(enter);
    EXPECT_EQ(print::printMenu().leave, ui::Leave::choose);
}

// A printer that is off line gets no byte and raises no question, yet the beep and the ten sleeps
// of the announcement are the same.
TEST_F(PrintMenuTest, FormFeedIsSentAndAnnouncedWithoutAPrompt) {
    for (uint8_t status : {uint8_t{0x98}, uint8_t{0x90}}) {
        SCOPED_TRACE(status == 0x98 ? "printer ready" : "printer off line");
        m.lptBytes.clear();
        m.sleeps.clear();
        m.lptStatus = [status](size_t) { return status; };
        int beeps = m.beeps;
        m.type("f");
        run();
        EXPECT_EQ(bytesOf(m.lptBytes), status == 0x98 ? formFeed : "");
        EXPECT_EQ(m.beeps, beeps + 1);
        EXPECT_EQ(std::count(m.sleeps.begin(), m.sleeps.end(), 50000u), 10);
    }
}

TEST_F(PrintMenuTest, Mouse) {
    ui::resetMouse();
    ASSERT_TRUE(ui::mouseState.mousePresent);
    // click takes the column first, while screenText takes the row first: column 27 of row 5 is
    // the middle of Nlq.
    m.click(27, 5);   // NLQ
    m.click(30, 11);  // between two items: nothing
    m.click(20, 12);  // the header item
    m.then([] { EXPECT_EQ(attrsText(12, 9, 1, 20, colours), std::string(20, 'H')); });
    // Column 8 is the left frame itself; a click there leaves the menu as the Left key does.
    m.click(8, 15);  // the left edge walks to View
    EXPECT_EQ(print::printMenu().leave, ui::Leave::left);
    EXPECT_EQ(record.nlqOn, 1);
    EXPECT_EQ(record.picaOn, 0);
    EXPECT_EQ(record.headerOff, 1);

    m.click(30, 14, 2);  // right button: closes
    EXPECT_EQ(print::printMenu().leave, ui::Leave::close);
    m.click(15, 8);  // [P]rint
    EXPECT_EQ(print::printMenu().leave, ui::Leave::choose);
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

// A page holds 60 counted lines, so 61 lines need a second one. The hot key and the menu item must
// lead to the same count window.
TEST_F(PrintMenuTest, AltPAndItsItemShowThePageCountsOverTheMenu) {
    using printing::repeat;
    tree.file("A.TXT", repeat("text\r\n", 61));
    std::string counts[2];
    int shot = 0;
    // Queues a shot of the count window and the Enter that closes it. counts and shot are captured
    // by reference and used when run plays the script, so they must live until then.
    auto take = [&] {
        m.then([&] { counts[shot++] = screenText(16, 1, 5, 60); });
        m.pushKey(enter);
    };
    m.pushKey(alt('p'));
    take();
    // Down to item 5, Enter.
    m.keys({down, down, down, down, enter});
    take();
    run();
    for (const std::string& c : counts) {
        EXPECT_NE(c.find("A.TXT        In print mode"), std::string::npos) << c;
        EXPECT_NE(c.find("3     ║                  2 page(s)."), std::string::npos) << c;
    }
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

}  // namespace
}  // namespace qmtest
