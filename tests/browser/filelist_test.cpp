// The file list on real directories: cursor moves, marking and its colours,
// page down, the root relabel, the mouse on the list, and the hot keys that
// change a setting.
#include "browser/filelist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "browser/cells.h"
#include "browser/options.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using browser::cells;
using browser::list;
using platform::Key;
using settings::record;
namespace k = platform::keys;

class FileList : public MachineTest {
  protected:
    // `count` files F000.TXT ... in `dir` (relative to the tree), dated long ago.
    void files(const std::string& dir, int count) {
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.TXT", i);
            tree.file(dir.empty() ? name : dir + "/" + name, "x\r\n",
                      platform::DateTime{1990, 1, 2});
        }
    }
    // The main screen as the main loop draws it, in directory `dir`.
    void show(const std::string& dir = "") {
        freshState(dir);
        ui::resetMouse();
        app::fullRedraw();
    }
    // Runs the file list as the main loop does until the script runs out;
    // the commands it returned.
    std::vector<uint8_t> run() {
        std::vector<uint8_t> commands;
        try {
            for (;;) {
                commands.push_back(static_cast<uint8_t>(browser::fileListHandler()));
                // As the command's menu would: the click that chose it is over.
                ui::waitButtonsUp();
            }
        } catch (const ScriptEnded&) {
        }
        return commands;
    }
    static std::string cellText(int row, int col) { return screenText(row, col, 1, 12); }
    static int cursorRow() { return ui::screen.cursorRow; }
    static int cursorCol() { return ui::screen.cursorCol; }
};

TEST_F(FileList, CursorMovesStayOnTheEntries) {
    // 20 entries: rows 5-7 full, two cells on row 8.
    files("", 20);
    const struct {
        int row, col;
        Key key;
        int toRow, toCol;
    } cases[] = {
        {5, 1, k::left, 5, 1},   {5, 1, k::up, 5, 1},      {6, 1, k::left, 5, 66},
        {5, 66, k::right, 6, 1}, {8, 14, k::right, 8, 14}, {7, 27, k::down, 7, 27},
        {7, 14, k::down, 8, 14}, {6, 40, k::up, 5, 40},    {5, 1, k::end, 8, 14},
        {7, 66, k::end, 8, 14},  {8, 14, k::home, 5, 1},   {6, 53, k::left, 6, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " key " << std::hex << c.key);
        show();
        ui::gotoRC(c.row, c.col);
        m.keys({c.key});
        run();
        EXPECT_EQ(cursorRow(), c.toRow);
        EXPECT_EQ(cursorCol(), c.toCol);
        EXPECT_EQ(attrAt(c.toRow, c.toCol + 12), record.cursorColor);
        if (c.row != c.toRow || c.col != c.toCol) {
            EXPECT_EQ(attrAt(c.row, c.col), record.normalColor) << "the old cell is repainted";
        }
    }
}

TEST_F(FileList, PageDownThroughThreeHundredEntriesAndBackWithTheRootLabel) {
    // "." and ".." and 298 files: pages of 114, 114 and 72 entries.
    files("big", 298);
    show("big");
    std::string first, page2, page3, again, pageDn2;
    uint8_t rootAttr = 0;
    int downRow = 0;
    m.keys({k::right});
    m.then([&] {
        first = screenText(5, 1, 1, 26);
        rootAttr = attrAt(5, 1);
    });
    m.keys({k::pageDown});
    m.then([&] {
        page2 = cellText(5, 1);
        pageDn2 = screenText(4, 0, 1, 13);
    });
    // The status bar below the last row is not a cell.
    m.keys({k::end, k::home, k::down});
    m.then([&] { ui::gotoRC(23, 27); });
    m.keys({k::down});
    m.then([&] { downRow = cursorRow(); });
    m.keys({k::pageDown});
    m.then([&] { page3 = cellText(5, 1); });
    m.keys({k::pageDown});
    m.then([&] { again = screenText(5, 1, 1, 26); });
    run();
    EXPECT_EQ(first, ".  ROOT     ║..          ║");
    EXPECT_EQ(rootAttr, record.hiliteColor);
    EXPECT_EQ(page2, "F112.TXT    ");
    EXPECT_EQ(pageDn2, "╚[~Page Dn~]═");
    EXPECT_EQ(downRow, 23);
    EXPECT_EQ(page3, "F226.TXT    ");
    EXPECT_EQ(again, first);
}

TEST_F(FileList, PageUpGoesToThePageBeforeWithTheCursorOnItsFirstCell) {
    // "." and ".." and 298 files: pages of 114, 114 and 72 entries.
    files("big", 298);
    show("big");
    const std::string first = screenText(5, 0, 19, 80);
    std::vector<std::string> pages;
    std::vector<std::pair<int, int>> cursors;
    auto look = [&] {
        m.then([&] {
            pages.push_back(cellText(5, 1));
            cursors.push_back({cursorRow(), cursorCol()});
        });
    };
    m.keys({k::pageUp});  // on the first page: nothing
    look();
    m.keys({k::pageDown, k::pageDown, k::end, k::pageUp});
    look();
    m.keys({k::end, k::pageUp});
    look();
    m.then([&] { pages.push_back(screenText(5, 0, 19, 80)); });
    m.keys({k::pageDown, k::pageDown, k::pageDown, k::pageUp});  // past the end: the first page
    look();
    run();
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[0], ".  ROOT     ");
    EXPECT_EQ(pages[1], "F112.TXT    ") << "the second page";
    EXPECT_EQ(pages[2], ".  ROOT     ") << "the first page";
    EXPECT_EQ(pages[3], first) << "as the scan drew it, root label and all";
    EXPECT_EQ(pages[4], ".  ROOT     ") << "page down went round to the first page";
    for (const auto& c : cursors) EXPECT_EQ(c, std::make_pair(5, 1));
}

TEST_F(FileList, AltHShowsAndHidesTheDotFiles) {
    files("", 3);
    tree.file(".profile", "x\r\n", platform::DateTime{1990, 1, 2});
    tree.dir(".config");
    show();
    std::vector<std::string> lists;
    auto look = [&] { m.then([&] { lists.push_back(screenText(5, 1, 1, 64)); }); };
    look();
    m.keys({k::alt('h')});
    std::vector<uint8_t> commands;
    m.then([&] {
        // The command loop redraws as it does for Ctrl-R.
        app::fullRedraw();
        lists.push_back(screenText(5, 1, 1, 64));
    });
    m.keys({k::alt('h')});
    m.then([&] {
        app::fullRedraw();
        lists.push_back(screenText(5, 1, 1, 64));
    });
    commands = run();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].substr(0, 38), "F000.TXT     F001.TXT     F002.TXT    ");
    EXPECT_EQ(lists[1], "CONFIG~1    ║F000.TXT     F001.TXT     F002.TXT     PROFIL~1    ")
        << "the dot-named directory among the directories, the file among the files";
    EXPECT_EQ(lists[2], lists[0]);
    EXPECT_EQ(cells.showDotFiles, 0);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], static_cast<uint8_t>(browser::Command::redraw));
}

TEST_F(FileList, TheWheelMovesTheCursorARowANotch) {
    files("", 40);  // rows 5-10, four cells on row 11
    show();
    std::vector<std::pair<int, int>> at;
    auto look = [&] { m.then([&] { at.push_back({cursorRow(), cursorCol()}); }); };
    m.keys({k::right});
    m.wheel(30, 12, 2);
    look();
    m.wheel(30, 12, 9);  // stops on the last row that has a cell in this column
    look();
    m.wheel(30, 12, -1);
    look();
    m.wheel(30, 12, -20);
    look();
    run();
    const std::vector<std::pair<int, int>> want = {{7, 14}, {11, 14}, {10, 14}, {5, 14}};
    EXPECT_EQ(at, want);
    EXPECT_EQ(attrAt(5, 14), record.cursorColor);
}

TEST_F(FileList, AClickOnPageDownPagesOnceHoweverLongItIsHeld) {
    files("big", 298);
    show("big");
    ui::resetMouse();
    // As the command loop takes it: nothing in between waits for the release.
    auto handle = [] {
        try {
            for (;;) browser::fileListHandler();
        } catch (const ScriptEnded&) {
        }
    };
    m.press(5, 4);
    for (int i = 0; i < 6; ++i) m.then([] {});
    m.release();
    handle();
    EXPECT_EQ(cellText(5, 1), "F112.TXT    ") << "the second page, not the third";
    m.click(5, 4);
    handle();
    EXPECT_EQ(cellText(5, 1), "F226.TXT    ");
}

// The path line keeps to the top border whatever the depth: the frame's
// joint stands at column 38 only where the path leaves it free, and a path
// too long for columns 24-78 loses its start, the corner staying.
TEST_F(FileList, ThePathLineKeepsToTheTopBorder) {
    struct Case {
        std::string dir, row0;
    };
    const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
    const Case cases[] = {
        {"", "PATH:C:\\══════╦════════════════════════════════════════╗"},
        {"WORK", "PATH:C:\\WORK══╦════════════════════════════════════════╗"},
        {"WORKS", "PATH:C:\\WORKS═╦════════════════════════════════════════╗"},
        {"WORKSHOP", "PATH:C:\\WORKSHOP═══════════════════════════════════════╗"},
        // 47 characters fit exactly.
        {"AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEE.EEE",
         "PATH:C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEE.EEE╗"},
        {deep, "PATH:C:\\...BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF╗"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        tree.dir(c.dir.empty() ? "." : c.dir);
        show(c.dir);
        EXPECT_EQ(screenText(0, 24, 1, 56), c.row0);
        // Nothing of it runs on into the information line's row.
        EXPECT_EQ(screenText(1, 0, 1, 80).find("FFF"), std::string::npos);
        EXPECT_EQ(screenText(0, 0, 1, 1), "╔");
    }
}

TEST_F(FileList, NoRootLabelAtTheRootAndNoPageDownBeforeAFullPage) {
    files("", 30);
    show();
    std::string before;
    m.then([&] { before = screenText(0, 0, 25, 80); });
    m.keys({k::pageDown});
    m.then([&] { EXPECT_EQ(screenText(0, 0, 25, 80), before); });
    run();
    EXPECT_EQ(cellText(5, 1), "F000.TXT    ");
    EXPECT_EQ(screenText(4, 0, 1, 13), "╚═══════╩════");

    // A full page in a subdirectory of exactly 114 entries shows the
    // indicator; the page after it is empty and the next the first again.
    files("full", 112);
    show("full");
    EXPECT_EQ(screenText(4, 1, 1, 11), "[~Page Dn~]");
    EXPECT_EQ(attrAt(4, 1), record.markColor);
    m.keys({k::pageDown});
    m.then([&] { EXPECT_EQ(cellText(5, 1), "            "); });
    m.keys({k::pageDown});
    run();
    EXPECT_EQ(cellText(5, 1), ".  ROOT     ");
}

TEST_F(FileList, MarkingColoursFollowTheCellsState) {
    // The test machine's today is 7 March 1991.
    tree.dir("DIR");
    tree.file("A.TXT", "a", platform::DateTime{1991, 3, 7, 9, 0});
    tree.file("B.TXT", "b", platform::DateTime{1990, 1, 2});
    show();
    // DIR at 5,1, A.TXT (today) at 5,14, B.TXT at 5,27.
    std::vector<uint8_t> seen;
    auto colours = [&] {
        seen = {attrAt(5, 1), attrAt(5, 14), attrAt(5, 26), attrAt(5, 27), attrAt(5, 39)};
    };
    m.type(" ");
    m.keys({k::right});
    m.type(" ");
    m.keys({k::right});
    m.type(" ");
    m.keys({k::home});
    m.then(colours);
    run();
    EXPECT_EQ(seen, (std::vector<uint8_t>{record.cursorColor, record.markColor, record.markColor,
                                          record.markColor, record.markColor}));
    EXPECT_EQ(browser::cellStatus(5, 1), browser::statusDirectory) << "a directory is not marked";
    EXPECT_EQ(browser::cellStatus(5, 14), browser::statusMarkedToday);
    EXPECT_EQ(browser::cellStatus(5, 27), browser::statusMarked);

    m.keys({k::right});
    m.type(" ");
    m.keys({k::right});
    m.type(" ");
    m.keys({k::home});
    m.then(colours);
    run();
    EXPECT_EQ(seen, (std::vector<uint8_t>{record.cursorColor, record.todayColor, record.todayColor,
                                          record.normalColor, record.normalColor}));
    EXPECT_EQ(browser::cellStatus(5, 14), browser::statusToday);
}

TEST_F(FileList, AutoAdvanceMarksAndMovesAndStaysOnTheLast) {
    files("", 3);
    show();
    record.autoMarkAdvance = 1;
    m.type("   ");
    run();
    for (int col : {1, 14, 27}) EXPECT_EQ(browser::cellStatus(5, col), browser::statusMarked);
    EXPECT_EQ(cursorCol(), 27);
    m.type(" ");
    run();
    EXPECT_EQ(browser::cellStatus(5, 27), 0) << "the last entry is unmarked and the cursor stays";
    EXPECT_EQ(cursorCol(), 27);
}

TEST_F(FileList, MouseOnTheList) {
    files("", 12);
    show();
    // A first click moves the cursor, a second on the same cell is Enter.
    m.click(20, 5);
    m.then([&] { EXPECT_EQ(cursorCol(), 14); });
    m.click(25, 5);
    EXPECT_EQ(run(), std::vector<uint8_t>{0x0D});

    // The right button marks the cell under it; one click, one mark.
    m.press(30, 6, 2);
    m.then([] {});
    m.then([] {});
    m.release();
    run();
    EXPECT_EQ(browser::cellStatus(6, 27), browser::statusMarked);
    EXPECT_EQ(browser::cellStatus(6, 40), browser::statusPlain);

    // Held with auto advance it marks file after file, and at the last
    // entry it marks once and waits for the release.
    record.autoMarkAdvance = 1;
    record.mouseScrollSpeed = 100;
    m.press(41, 6, 2);
    for (int i = 0; i < 6; ++i) m.then([] {});
    m.release();
    run();
    EXPECT_EQ(browser::cellStatus(6, 40), browser::statusMarked);
    EXPECT_EQ(browser::cellStatus(6, 53), browser::statusMarked);
    EXPECT_EQ(browser::cellStatus(6, 66), browser::statusMarked) << "the last entry stays marked";

    // The menu bar and Quit give the main loop its letters.
    m.click(11, 3);
    m.click(70, 3);
    EXPECT_EQ(run(), (std::vector<uint8_t>{'P', 0x1B}));
}

// Keeps what the screen shows when the program first pauses.
class NoticeMachine : public TestMachine {
  public:
    std::string notice;
    int shortDelays = 0;
    void sleepMicros(uint64_t us) override {
        if (us == 50000 && shortDelays++ == 0) notice = screenText(20, 40, 3, 25);
        TestMachine::sleepMicros(us);
    }
};

// On a monochrome screen an indicator that is on never looks like one that
// is off, whatever colours were chosen for them.
TEST_F(FileList, MonochromeIndicatorsShowOnApartFromOff) {
    show();
    platform::video.color = false;
    for (uint8_t cursor : {uint8_t{0x6E}, uint8_t{0x1F}, uint8_t{0x9F}, uint8_t{0x70}}) {
        for (uint8_t bar : {uint8_t{0x1F}, uint8_t{0x70}}) {
            record.cursorColor = cursor;
            record.markColor = bar;
            ui::screen.menuColor = bar;
            browser::drawStatusBar();
            // Sound on (72), auto advance off (74).
            EXPECT_NE(platform::monoLook(attrAt(24, 72)) & ~platform::mono::blink,
                      platform::monoLook(attrAt(24, 74)) & ~platform::mono::blink)
                << int(cursor) << " on " << int(bar);
        }
    }
    platform::video.color = true;
}

TEST_F(FileList, HotKeysChangeTheSettingsAtOnce) {
    files("", 2);
    show();
    const struct {
        const char* name;
        Key key;
        uint8_t* field;
        uint8_t after;
        int indicatorCol;  // 0: none
        uint8_t command;   // returned to the main loop, or 0xFF for none
    } cases[] = {
        {"Alt-F", k::alt('f'), &record.cursorColor, 0xEE, 70, 0xFF},
        {"Ctrl-F", k::ctrl('f'), &record.filterOn, 0, 78, 0},
        {"Alt-M", k::alt('m'), &record.autoMarkAdvance, 1, 74, 0},
        {"Alt-S", k::alt('s'), &record.soundOff, 1, 72, 0},
        {"Alt-B", k::alt('b'), &record.userBoxGraphicsOn, 1, 0, 0},
        {"I", platform::asciiKey('i'), &record.imitateOn, 1, 0, 0},
        {"F3", k::f3, &record.printMode, 3, 0, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t indicatorBefore = c.indicatorCol ? attrAt(24, c.indicatorCol) : 0;
        m.keys({c.key});
        std::vector<uint8_t> commands = run();
        EXPECT_EQ(*c.field, c.after);
        if (c.command == 0xFF) {
            EXPECT_TRUE(commands.empty());
        } else {
            EXPECT_EQ(commands, std::vector<uint8_t>{c.command});
        }
        if (c.indicatorCol) {
            EXPECT_NE(attrAt(24, c.indicatorCol), indicatorBefore);
        }
    }
    EXPECT_EQ(rowText(24),
              "║ Pmode: III ║ Header: ON  ║ Imitate ON  ║ User Defined Box Graphics║ ☼ ♫ ◄ # § ");
    // On is cursorColor (the blink indicator in the blinking one), off is menuColor.
    EXPECT_EQ(attrsText(24, 70, 1, 9, {{record.cursorColor, 'C'}, {ui::screen.menuColor, 'm'}}),
              "CmmmCmmmm");

    // Ctrl-N beeps and says the new state for a moment.
    record.soundOff = 0;
    NoticeMachine notices;
    platform::setMachine(&notices);
    notices.keys({k::ctrl('n')});
    std::string before = screenText(20, 40, 3, 25);
    try {
        for (;;) browser::fileListHandler();
    } catch (const ScriptEnded&) {
    }
    platform::setMachine(&m);
    EXPECT_EQ(record.lineNumbersOn, 1);
    EXPECT_EQ(notices.beeps, 1);
    EXPECT_EQ(notices.notice,
              "╔═══════════════════════╗\n"
              "║  Line numbering on:   ║\n"
              "╚═══════════════════════╝");
    EXPECT_EQ(notices.shortDelays, 15);
    EXPECT_EQ(screenText(20, 40, 3, 25), before);
}

TEST_F(FileList, CommandKeysGoBackToTheMainLoop) {
    files("", 2);
    show();
    m.type("vQqx");
    m.keys({k::esc, k::enter, k::ctrl('r')});
    using browser::Command;
    EXPECT_EQ(run(), (std::vector<uint8_t>{'V', 0x1B, 0x1B, 'X', 0x1B, 0x0D,
                                           static_cast<uint8_t>(Command::redraw)}));
    const struct {
        Key key;
        Command command;
    } hot[] = {{k::ctrl('p'), Command::pageRange},   {k::ctrl('a'), Command::ctrlKeysHelp},
               {k::alt('a'), Command::altKeysHelp},  {k::f10, Command::mouseHelp},
               {k::alt('c'), Command::colourSetup},  {k::alt('d'), Command::deleteUnderCursor},
               {k::alt('p'), Command::pagePreview},  {k::ctrl('b'), Command::swapMouseButtons},
               {k::ctrl('s'), Command::scrollSpeed}, {platform::asciiKey('z'), Command::none}};
    for (const auto& c : hot) {
        m.keys({c.key});
        EXPECT_EQ(browser::fileListHandler(), c.command) << std::hex << c.key;
    }
}

}  // namespace
