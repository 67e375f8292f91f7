// The page-count preview: the counts of the three print modes, the table,
// Esc while counting, and the counts against what the print job sends.
#include "print/preview.h"

#include <algorithm>
#include <string>

#include "browser/cells.h"
#include "print/print_job.h"
#include "print/print_support.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace qmtest {
namespace {

using namespace printing;
namespace k = platform::keys;
using settings::record;

// Checks the page-count preview in two ways: most tests run pagePreview on a one-file list and
// read the three counts off the screen, and the last compares countPages with the form feeds of a
// real print job. A test makes its settings, puts a file under the cursor with listWith and then
// calls previewCounts. That helper queues a screen reading and an Enter first, because pagePreview
// returns when the table has closed. What was read stays in counts and rows for the assertions.
class PreviewTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        record.headerOff = 1;
        ui::resetMouse();
        ui::mouseFullRange();
    }
    // Leaves the cursor on the file's cell, the one the preview takes its name from, and fills the
    // rest of the list with dots so that leftovers of the table would show.
    void listWith(const std::string& name, const Bytes& contents) {
        tree.file(name, contents);
        fillScreen('.', record.normalColor);
        putFileCell(0, name.c_str(), browser::statusPlain);
        cursorOnCell(0);
    }
    // The three counts as the table shows them when it waits.
    // The rows of the three counts too, columns 30 to 59.
    std::string counts, rows;
    // The strings are cleared first, so a preview that closes without waiting leaves them empty
    // instead of holding the previous result. Three rows read as 3, 3 and 2 pages become "3 3 2".
    void previewCounts(print::PreviewFrom from = print::PreviewFrom::mainScreen) {
        counts.clear();
        rows.clear();
        m.then([&] {
            rows = screenText(18, 30, 3, 30);
            for (int row = 18; row <= 20; ++row) {
                std::string c = screenText(row, 40, 1, 10);
                // The count is right-aligned in columns 40 to 49, so its leading blanks go. A
                // field of blanks alone becomes an empty string, as the search then returns npos.
                c.erase(0, c.find_first_not_of(' '));
                counts += (row > 18 ? " " : "") + c;
            }
        });
        // Queued behind the reading, so the table is still open when the callback looks at it and
        // closes afterwards.
        m.pushKey(k::enter);
        print::pagePreview(from);
    }
};

TEST_F(PreviewTest, EachModeCountsItsPages) {
    const Bytes text = "text\r\n";
    struct Case {
        const char* what;
        Bytes file;
        bool header;
        const char* counts;
    };
    // Without the header the count is the counted lines divided by 60, rounded down, plus one.
    // Thirty times a text line and three empty ones make 120 lines in mode 1 (3 pages), 60 in mode
    // 2 (2 pages) and 30 in mode 3 (1 page). The header box takes five lines, so 55 lines of text
    // already complete page 1.
    const Case cases[] = {
        {"59 lines", repeat(text, 59), false, "1 1 1"},
        {"60 lines: the 60th line end completes page 1", repeat(text, 60), false, "2 2 2"},
        {"header on: 54 lines", repeat(text, 54), true, "1 1 1"},
        {"header on: 55 lines give 2 pages", repeat(text, 55), true, "2 2 2"},
        {"single empty lines: kept in mode 2, not in mode 3", repeat(text + text + "\r\n", 45),
         false, "3 3 2"},
        {"runs of empty lines lower mode 2 too", repeat(text + "\r\n\r\n\r\n", 30), false, "3 2 1"},
        {"a line over 80 columns counts twice", repeat(Bytes(85, 'x') + "\r\n", 30), false,
         "2 2 2"},
        {"form feeds of the file make no pages", repeat(text + "\x0C", 59), false, "1 1 1"},
        {"more than one chunk", repeat(text, 60 * 1000), false, "1001 1001 1001"},
        {"six digits", repeat("\r\n", 60 * 100001), false, "100002 1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        record.headerOff = c.header ? 0 : 1;
        // Neither the first nor the last mode of the table, so a preview that left the mode at
        // either end would be noticed below.
        record.printMode = 2;
        listWith("A.TXT", c.file);
        previewCounts();
        EXPECT_EQ(counts, c.counts);
        // However many digits, the count stands clear of its words.
        EXPECT_NE(rows.find(" page(s). \n"), std::string::npos) << rows;
        // Four bytes are two columns here: the divider takes three bytes in UTF-8, then comes a
        // blank. A six-digit count must not run over them.
        EXPECT_EQ(rows.substr(0, 4), "║ ") << rows;
        EXPECT_EQ(record.printMode, 2) << "the user's print mode again";
        EXPECT_TRUE(m.lptBytes.empty());
    }
}

// 130 lines fill two pages and begin a third, and without empty or long lines all three modes
// agree. A mouse click closes the table here instead of a key.
TEST_F(PreviewTest, TheTableStandsOverTheListAndGoesAgain) {
    listWith("NOTES.TXT", repeat("text\r\n", 130));
    const std::string before = screenText(0, 0, 25, 80);
    std::string table;
    uint8_t attr = 0;
    m.then([&] {
        table = screenText(15, 0, 7, 80);
        // Column 49 holds the last digit of the count for mode 1.
        attr = attrAt(18, 49);
    });
    m.click(10, 10);
    print::pagePreview(print::PreviewFrom::mainScreen);
    // The rule character is several bytes long in UTF-8, so the line is built by appending strings
    // rather than by repeating one char.
    std::string ruleLine;
    for (int i = 0; i < 78; ++i) ruleLine += "═";
    EXPECT_EQ(
        table,
        "╔══════════════════════════════════════════════════════════════════════════════╗\n"
        "║NOTES.TXT    In print mode   ║                 will print                     ║\n"
        "║" +
            ruleLine +
            "║\n"
            "║                       1     ║                  3 page(s).                    ║\n"
            "║                       2     ║                  3 page(s).                    ║\n"
            "║                       3     ║                  3 page(s).                    ║\n"
            "╚══════════════════════════════════════════════════════════════════════════════╝");
    EXPECT_EQ(attr, record.todayColor);
    EXPECT_EQ(screenText(0, 0, 25, 80), before);
    EXPECT_EQ(platform::mouse.buttons, 0) << "the click is over";
}

// With a clean start both empty lines count in mode 2: 2 + 58 = 60 lines, which gives 2 pages. If
// one were dropped, 59 lines would give 1. Mode 3 stays below 60 and gives 1.
TEST_F(PreviewTest, EachCountStartsCleanAndLeavesThePrintJobsCount) {
    // Two empty lines first: a run carried in from an earlier print would
    // drop them in mode 2.
    listWith("A.TXT", "\r\n\r\n" + repeat("text\r\n", 58));
    for (uint8_t carried : {0, 1, 200}) {
        SCOPED_TRACE(carried);
        print::job.blankRunCount = carried;
        previewCounts();
        EXPECT_EQ(counts, "2 2 1");
        // The preview borrows the print job's run counter, so it has to put the old value back.
        EXPECT_EQ(print::job.blankRunCount, carried);
    }
}

TEST_F(PreviewTest, EscWhileCountingFromTheMainScreenClosesTheTable) {
    listWith("A.TXT", repeat("text\r\n", 60 * 100));
    const std::string before = screenText(0, 0, 25, 80);
    // The key is pressed before the preview starts, so it is met while counting and not at the
    // finished table.
    platform::pushKey(k::esc);
    print::pagePreview(print::PreviewFrom::mainScreen);
    EXPECT_EQ(m.waits, 0) << "closed at once, without waiting for a key";
    EXPECT_EQ(screenText(0, 0, 25, 80), before);
    EXPECT_EQ(ui::savedWindowCount(), 0);
    EXPECT_EQ(record.printMode, 1);
    // The next preview counts all three again.
    previewCounts();
    EXPECT_EQ(counts, "101 101 101");
}

// The count that was broken off shows the page it had reached, 1, and the other two modes run to
// the end: 6000 lines make 100 full pages and one more.
TEST_F(PreviewTest, EscWhileCountingFromThePrintMenuSkipsOnlyThatMode) {
    listWith("A.TXT", repeat("text\r\n", 60 * 100));
    browser::readCellName();
    platform::pushKey(k::esc);
    previewCounts(print::PreviewFrom::printMenu);
    EXPECT_EQ(counts, "1 101 101");
}

TEST_F(PreviewTest, CountsAreThePagesThePrintJobMakes) {
    // With imitate on the job ends every page with a form feed, and the
    // file with one more: as many form feeds as pages.
    Bytes mixed;
    for (int i = 0; i < 700; ++i) {
        // Line lengths run from 0 to 169 columns, so the file has empty lines, short ones and ones
        // that wrap.
        mixed += Bytes(static_cast<size_t>(i * 13 % 170), static_cast<char>('a' + i % 26));
        mixed += i % 7 == 0 ? "\r\n\r\n\r\n" : i % 11 == 0 ? "\t \x0C\x1B\r\n" : "\r\n";
        if (i % 50 == 0) mixed += Bytes(5, '\n');
    }
    // Long runs of blanks: lines of blanks alone count as empty, a blank
    // run that ends in a letter does not.
    const Bytes blanks = repeat(
        "x\r\n" + Bytes(70, ' ') + "\r\n" + Bytes(100, ' ') + "y\r\n" + Bytes(65, ' ') + "\r\n\r\n",
        90);
    const Bytes files[] = {numberedLines(1, 777), mixed, repeat("\xC9\xCD\xBB\n\n\n   \n", 400),
                           blanks};
    for (const Bytes& file : files) {
        // The value goes into headerOff, so the pass with 0 is the one with the header box.
        for (uint8_t header : {0, 1}) {
            for (uint8_t mode = 1; mode <= 3; ++mode) {
                SCOPED_TRACE(std::to_string(file.size()) + " bytes, mode " + std::to_string(mode) +
                             (header ? "" : ", header"));
                freshState();
                record.imitateOn = 1;
                record.headerOff = header;
                record.printMode = mode;
                listWith("A.TXT", file);
                browser::readCellName();
                // Starts as true so that the check below proves countPages itself wrote false.
                bool stopped = true;
                const uint32_t pages = print::countPages(stopped);
                EXPECT_FALSE(stopped);
                // Marked now, so that the job prints the file without asking for its name.
                putFileCell(0, "A.TXT", browser::statusMarked);
                cursorOnCell(0);
                m.lptBytes.clear();
                print::printJob();
                // For 777 numbered lines without a header, 12 full pages give 12 form feeds and
                // the end of the file the 13th. With the header, 777 + 5 = 782 lines give 13 + 1 =
                // 14.
                const auto feeds = std::count(m.lptBytes.begin(), m.lptBytes.end(), 0x0C);
                EXPECT_EQ(static_cast<long>(pages), feeds);
            }
        }
    }
}

}  // namespace
}  // namespace qmtest
