// The X Drive menu's list, its letters and buttons, and the Dir command:
// into a directory cell, to the parent and the root, or to a typed path.
#include "browser/drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "browser/cells.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
namespace k = platform::keys;

// Each test starts on a blank screen in the normal colour with a reset mouse. The helpers read
// results from the drawn text and attributes, so the tests check what a user would see.
class Drives : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
        fillScreen(' ', record.normalColor);
    }
    // Drive C is the tree; `last` is mapped too, which makes the letters
    // A to `last`.
    void mapUpTo(char last) {
        // The map is a list of letter=path pairs split by semicolons. For 'R' it is C and R, both
        // on the tree's root; for 'E' it is C alone, and the cases still expect the letters A to
        // E.
        std::string bad;
        std::string map = "C=" + tree.root();
        if (last != 'C' && last > 'E') map += std::string(";") + last + "=" + tree.root();
        // A failed ASSERT returns from this helper only, so the calling test goes on after it.
        ASSERT_TRUE(dos::configureDrives(map.c_str(), bad)) << bad;
    }
    // The listed letters, top to bottom, and the highlighted one in [].
    static std::string list() {
        std::string out;
        // The list starts on row 7 and shows at most 17 letters: 5 drives end on row 11, while 18
        // would end on row 24 and are cut at 23.
        const int lastRow = std::min(dos::driveCount() + 6, 23);
        for (int row = 7; row <= lastRow; ++row) {
            std::string letter = screenText(row, 43, 1, 1);
            // The letter stands in column 43, but the highlight is read from the attribute in
            // column 34 of the same row.
            out += attrAt(row, 34) == record.hiliteColor ? "[" + letter + "]" : letter;
        }
        return out;
    }
    // The current directory of the current drive, as the path line shows it.
    static std::string where() {
        std::string dir;
        dos::getCurrentDirectory(dos::currentDrive(), dir);
        // Drive numbers count from 0, so 2 gives 'C'. In the root the directory part is empty and
        // the result is "C:\".
        return std::string(1, char('A' + dos::currentDrive())) + ":\\" + dir;
    }
};

TEST_F(Drives, TheListScrollsAndWrapsWithAnyNumberOfLetters) {
    // The highlight starts on A even though C is the current drive. With 18 letters, the 17th Down
    // reaches R and scrolls A off the top. With 26, 20 Downs reach U and the 17 rows show E to U.
    const struct {
        char last;
        std::vector<Key> keys;
        const char* shown;
    } cases[] = {
        {'E', {}, "[A]BCDE"},
        {'E', {k::down, k::down, k::down, k::down}, "ABCD[E]"},
        {'E', {k::down, k::down, k::down, k::down, k::down}, "[A]BCDE"},
        {'E', {k::up}, "ABCD[E]"},
        {'Q', {k::up}, "ABCDEFGHIJKLMNOP[Q]"},
        {'Q', {k::up, k::down}, "[A]BCDEFGHIJKLMNOPQ"},
        {'R', {}, "[A]BCDEFGHIJKLMNOPQ"},
        {'R', std::vector<Key>(17, k::down), "BCDEFGHIJKLMNOPQ[R]"},
        {'R', std::vector<Key>(18, k::down), "[A]BCDEFGHIJKLMNOPQ"},
        {'R', {k::up}, "BCDEFGHIJKLMNOPQ[R]"},
        {'R', {k::up, k::up}, "BCDEFGHIJKLMNOP[Q]R"},
        {'Z', {k::up}, "JKLMNOPQRSTUVWXY[Z]"},
        {'Z', {k::up, k::down}, "[A]BCDEFGHIJKLMNOPQ"},
        {'Z', std::vector<Key>(20, k::down), "EFGHIJKLMNOPQRST[U]"},
        {'Z', {k::down, k::up, k::up}, "JKLMNOPQRSTUVWXY[Z]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last << " after " << c.keys.size() << " keys");
        mapUpTo(c.last);
        std::string shown;
        for (Key key : c.keys) m.keys({key});
        // The list is read between the last key and Esc, while the menu is still on the screen.
        m.then([&] { shown = list(); });
        m.keys({k::esc});
        EXPECT_EQ(browser::driveMenu().leave, ui::Leave::close);
        EXPECT_EQ(shown, c.shown);
        // Moving the highlight must not change the drive, and closing must give back the window
        // the menu saved.
        EXPECT_EQ(dos::currentDrive(), 2);
        EXPECT_EQ(ui::savedWindowCount(), 0);
    }
}

// Keeps the screen as it is at the first short delay.
class DelayMachine : public TestMachine {
  public:
    std::string seen;
    void sleepMicros(uint64_t us) override {
        // The row is copied before the delay is passed on, and only at the first delay of 50,000
        // microseconds, so later drawing cannot replace it.
        if (us == 50000 && seen.empty()) seen = screenText(7, 15, 1, 14);
        TestMachine::sleepMicros(us);
    }
};

TEST_F(Drives, ALetterIsChosenAtOnceAndOneWithoutADriveSaysSo) {
    mapUpTo('E');
    // Z is no drive: the error shows on the highlighted row and C stays.
    DelayMachine delays;
    // The local machine stands in for `m` during this one menu. `m` must be set again before the
    // cases below queue their input on it.
    platform::setMachine(&delays);
    ui::resetMouse();
    delays.type("z");
    const ui::Outcome z = browser::driveMenu();
    platform::setMachine(&m);
    // A letter without a drive still leaves as a choice. The item counts from 1, so Z is 26.
    EXPECT_EQ(z.leave, ui::Leave::choose);
    EXPECT_EQ(z.item, 26);
    EXPECT_EQ(delays.seen, "  Drive Error ");
    EXPECT_EQ(dos::currentDrive(), 2);

    std::string bad;
    ASSERT_TRUE(dos::configureDrives(("C=" + tree.root() + ";D=" + tree.path("d")).c_str(), bad));
    tree.dir("d");
    // `drive` is the current drive afterwards, with C as 2 and D as 3. Three clicks on column 34
    // go from A to D, and column 47 then chooses it. The wrap from A lands on a letter with no
    // drive, so C stays.
    const struct {
        const char* what;
        std::function<void(TestMachine&)> input;
        ui::Leave leave;
        uint8_t drive;
    } cases[] = {
        {"d", [](TestMachine& t) { t.type("d"); }, ui::Leave::choose, 3},
        {"C", [](TestMachine& t) { t.type("C"); }, ui::Leave::choose, 2},
        {"Down Down Down Enter",
         [](TestMachine& t) {
             t.keys({k::down, k::down, k::down, k::enter});
         },
         ui::Leave::choose, 3},
        {"Esc", [](TestMachine& t) { t.keys({k::esc}); }, ui::Leave::close, 2},
        {"Left", [](TestMachine& t) { t.keys({k::left}); }, ui::Leave::left, 2},
        {"Right", [](TestMachine& t) { t.keys({k::right}); }, ui::Leave::right, 2},
        {"other keys",
         [](TestMachine& t) {
             // Digits, punctuation and F1 leave the menu open; the Esc after them is what closes
             // it.
             t.type("1!").keys({k::f1, k::esc});
         },
         ui::Leave::close, 2},
        {"right button", [](TestMachine& t) { t.click(40, 6, 2); }, ui::Leave::close, 2},
        {"left frame", [](TestMachine& t) { t.click(32, 6); }, ui::Leave::left, 2},
        {"right frame", [](TestMachine& t) { t.click(55, 6); }, ui::Leave::right, 2},
        // The button line: down, up, Enter; a held button repeats.
        {"down down Enter buttons",
         [](TestMachine& t) { t.click(34, 6).click(34, 6).click(34, 6).click(47, 6); },
         ui::Leave::choose, 3},
        {"up on A wraps to the last letter", [](TestMachine& t) { t.click(40, 6).click(47, 6); },
         ui::Leave::choose, 2},
        {"the gap between the buttons",
         [](TestMachine& t) { t.click(38, 6).click(44, 6).keys({k::esc}); }, ui::Leave::close, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases end on D, so each one has to start from C again for its expected drive to
        // mean anything.
        dos::selectDrive(2);
        c.input(m);
        EXPECT_EQ(browser::driveMenu().leave, c.leave);
        EXPECT_EQ(dos::currentDrive(), c.drive);
        // No input may be left over, or the next case would read it as its own.
        EXPECT_EQ(m.pendingEvents(), 0u);
        EXPECT_EQ(platform::mouse.buttons, 0);
    }
}

TEST_F(Drives, DirIntoACellToTheParentAndToTheRoot) {
    tree.dir("one/two/three/four");
    tree.file("one/file.txt", "x");
    freshState("one/two/three/four");
    ui::resetMouse();
    auto dirOn = [&](const char* name) {
        // The name is put straight into the current cell, so these steps need no scan and no
        // cursor position.
        std::strcpy(browser::cells.currentName, name);
        m.type("d");
        return browser::dirMenu().leave;
    };
    EXPECT_EQ(dirOn(".."), ui::Leave::choose);
    EXPECT_EQ(where(), "C:\\ONE\\TWO\\THREE");
    EXPECT_EQ(dirOn("FOUR"), ui::Leave::choose);
    EXPECT_EQ(where(), "C:\\ONE\\TWO\\THREE\\FOUR");
    // The cell "." leads to the root from any depth, here from four levels down, while ".." climbs
    // one level.
    EXPECT_EQ(dirOn("."), ui::Leave::choose);
    EXPECT_EQ(where(), "C:\\");
    EXPECT_EQ(dirOn("ONE"), ui::Leave::choose);
    EXPECT_EQ(dirOn(".."), ui::Leave::choose);
    EXPECT_EQ(where(), "C:\\") << "the parent of a first-level directory is the root";
    EXPECT_EQ(m.beeps, 0);
    // Esc, and a directory gone since the scan beeps and stays.
    std::strcpy(browser::cells.currentName, "ONE");
    // The cell names a directory that exists, so only the Esc keeps the current directory at the
    // root.
    m.keys({k::esc});
    EXPECT_EQ(browser::dirMenu().leave, ui::Leave::close);
    EXPECT_EQ(where(), "C:\\");
    EXPECT_EQ(m.pendingEvents(), 0u);
}

TEST_F(Drives, DirIntoACellTakesTheDirectoryItListed) {
    // A backslash in a host name is no way down, and a directory that
    // another took the place of since the scan is not entered.
    tree.dir("one/a\\b");
    tree.dir("one/longdirectory_a");
    tree.dir("one/longdirectory_b");
    freshState("one");
    ui::resetMouse();
    browser::scanDirectory();
    auto dirOnEntry = [&](const std::string& host) {
        for (int i = 0; i < browser::cellsPerPage; ++i) {
            if (browser::cells.entries[static_cast<size_t>(i)].name != host) continue;
            // Cells run six to a row, 13 columns apart from column 1: entry 8 is on the second
            // list row at column 27. The cursor must be there before readCellName is called.
            ui::gotoRC(browser::listFirstRow + i / 6, 1 + 13 * (i % 6));
        }
        browser::readCellName();
        m.type("d");
        return browser::dirMenu().leave;
    };
    EXPECT_EQ(dirOnEntry("a\\b"), ui::Leave::choose);
    // The host path is compared because a backslash inside a name would look like a separator in a
    // DOS path.
    EXPECT_EQ(dos::hostPath("."), tree.path("one/a\\b"));
    EXPECT_EQ(m.beeps, 0);
    dos::changeDirectory("\\ONE");
    browser::scanDirectory();
    // The listed directory is removed and its neighbour takes over the name. The name exists again
    // but belongs to another directory, and the cells still hold the old scan.
    std::filesystem::remove(tree.path("one/longdirectory_a"));
    std::filesystem::rename(tree.path("one/longdirectory_b"), tree.path("one/longdirectory_a"));
    EXPECT_EQ(dirOnEntry("longdirectory_a"), ui::Leave::choose);
    // The count was 0 after the first entry, so this one beep comes from the refusal.
    EXPECT_EQ(m.beeps, 1);
    EXPECT_EQ(where(), "C:\\ONE");
}

TEST_F(Drives, ATypedPathCountsFromTheRoot) {
    tree.dir("one/two");
    tree.dir("x/y");
    tree.file("x/y/file.txt", "x");
    // The current directory is X\Y throughout, so "one\two" reaching C:\ONE\TWO shows that paths
    // start at the root. ".." may be used inside a path, as in "one\..\x", but one that climbs
    // above the root is refused.
    const struct {
        const char* typed;
        const char* to;  // nullptr: refused with a beep, the directory stays
    } cases[] = {
        {"one\\two", "C:\\ONE\\TWO"},
        {"\\one\\two\\", "C:\\ONE\\TWO"},
        {"ONE/TWO", "C:\\ONE\\TWO"},
        {"one\\..\\x", "C:\\X"},
        {"\\", nullptr},
        {"", nullptr},
        {"c:\\one", nullptr},
        {"D:\\X", nullptr},
        {"..", nullptr},
        {"\\one\\..\\..\\x", nullptr},
        {"nowhere", nullptr},
        {"x\\y\\file.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        freshState("x/y");
        ui::resetMouse();
        fillScreen(' ', record.normalColor);
        const std::string before = screenText(20, 0, 4, 80);
        // With a file in the cell there is no directory to enter, and the command asks for a path.
        std::strcpy(browser::cells.currentName, "FILE.TXT");
        std::string prompt;
        m.type("d");
        // The prompt is read after "d" has opened it and before the path is typed.
        m.then([&] { prompt = screenText(21, 1, 1, 18); });
        m.type(c.typed).type("\r");
        // Beeps are compared with the count before the menu, so earlier ones do not matter.
        const int beeps = m.beeps;
        EXPECT_EQ(browser::dirMenu().leave, ui::Leave::choose);
        EXPECT_EQ(prompt, "  Enter new path: ");
        EXPECT_EQ(where(), c.to ? c.to : "C:\\X\\Y");
        EXPECT_EQ(m.beeps - beeps, c.to ? 0 : 1);
        EXPECT_EQ(screenText(20, 0, 4, 80), before) << "the prompt's rows come back";
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
    // Esc at the prompt, before or after typing, changes nothing.
    for (const char* typed : {"", "one"}) {
        SCOPED_TRACE(typed);
        freshState("x/y");
        std::strcpy(browser::cells.currentName, "");
        m.type("d").type(typed).keys({k::esc});
        const int beeps = m.beeps;
        // Esc at the prompt still leaves as a choice, unlike Esc in the menu itself, which closes.
        // It is also silent, where a refused path beeps.
        EXPECT_EQ(browser::dirMenu().leave, ui::Leave::choose);
        EXPECT_EQ(where(), "C:\\X\\Y");
        EXPECT_EQ(m.beeps, beeps);
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
}

}  // namespace
