// The redirect menu: its picture, its keys and the sideways walk.
#include <map>
#include <string>

#include "print/print_support.h"
#include "print/redirect.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/menus.h"

namespace qmtest {
namespace {

using namespace printing;
using namespace platform::keys;
using platform::asciiKey;
using settings::record;

class RedirectMenuTest : public MachineTest {
  protected:
    void SetUp() override {
        // The base set-up runs first, so that the file cell and the cursor are placed on a machine
        // that is already prepared.
        MachineTest::SetUp();
        putFileCell(0, "A.TXT", 0);
        cursorOnCell(0);
    }
};

TEST_F(RedirectMenuTest, HangsFromItsBarItemWithThePrintModeCells) {
    // Mode 2 puts the highlight on the middle pair, where a mark that is off by one item cannot go
    // unnoticed.
    record.printMode = 2;
    std::string picture, modeAttrs;
    // The callback is queued ahead of Esc, so it sees the menu while it is open; reading the
    // screen after redirectMenu returns would be too late.
    m.then([&] {
        picture = screenText(4, 20, 13, 38);
        // Row 10 is the picture's seventh row, and column 24 is the F of [F1]. The 12 cells read
        // "F1] [F2] [F3", so F2 falls on the sixth and seventh, the two n's expected below.
        modeAttrs = attrsText(10, 24, 1, 12, {{0x1F, '.'}, {0x31, 'H'}, {0x07, 'n'}});
    });
    m.pushKey(esc);
    EXPECT_EQ(print::redirectMenu().leave, ui::Leave::close);
    EXPECT_EQ(picture,
              "╔══╝              ╚══════════════════╗\n"
              "║                                    ║\n"
              "║                                    ║\n"
              "║                                    ║\n"
              "║  [R]edirect to an ASCII file       ║\n"
              "║                                    ║\n"
              "║  [F1] [F2] [F3]   Changes Pmode    ║\n"
              "║                                    ║\n"
              "║  [B] IBM Box Graphics              ║\n"
              "║                                    ║\n"
              "║  [Esc]            Abort            ║\n"
              "║                                    ║\n"
              "╚════════════════════════════════════╝");
    // The current mode's pair stands out in the normal colour.
    EXPECT_EQ(modeAttrs, ".....nn.....");
}

TEST_F(RedirectMenuTest, KeysChooseToggleAndWalkSideways) {
    struct Case {
        const char* name;
        platform::Key key;
        ui::Leave leave;
    };
    // Each case opens the menu anew with a single key queued, so that key alone must end it. Enter
    // counts as a choice without any movement first, because the menu opens on its first item.
    for (Case c : {Case{"R", asciiKey('r'), ui::Leave::choose},
                   Case{"Enter on the first item", enter, ui::Leave::choose},
                   Case{"Left", left, ui::Leave::left}, Case{"Right", right, ui::Leave::right}}) {
        SCOPED_TRACE(c.name);
        m.pushKey(c.key);
        EXPECT_EQ(print::redirectMenu().leave, c.leave);
    }
    // F3 and B change settings without leaving the menu, so Esc has to follow to end it. Both
    // changes outlast the Esc: the mode is 3 and box graphics are on.
    m.keys({f3, asciiKey('B'), esc});
    print::redirectMenu();
    EXPECT_EQ(record.printMode, 3);
    EXPECT_EQ(record.userBoxGraphicsOn, 1);
}

}  // namespace
}  // namespace qmtest
