// The directory scan into the screen cells, the walk over marked cells, the
// information line and the free space, on real directories.
#include "browser/cells.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "browser/filelist.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using browser::cells;
using settings::record;

// The tests share the list layout that the helpers count on: rows 5 to 23 hold six cells each,
// starting at columns 1, 14, 27, 40, 53 and 66. A cell is 12 columns of name and, at offset 12,
// one status character. So a full page is 19 * 6 = 114 cells.
class Cells : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Drives count from zero, so 2 is C. The scan falls back to this drive when the current
        // directory can't be read.
        settings::dataDir.startDrive = 2;
        settings::dataDir.startDirectory = "";
    }
    // The main screen as a full redraw leaves it before the scan.
    static void clearScreen() { fillScreen(' ', record.normalColor); }
    // Starts from a blank screen, so that a name read back from a cell afterwards was put there by
    // this scan and not by an earlier one.
    static void scan() {
        clearScreen();
        browser::scanDirectory();
    }
    // What the main loop does: scan again while the scan asks for it.
    static int scanLikeTheMainLoop() {
        // The limit of ten turns a scan that never stops asking for a retry into a wrong count
        // instead of a test that hangs.
        int scans = 0;
        do {
            // Cleared before each pass: the loop condition must see only what the latest scan
            // asked for, and the entries of a failed pass must not add to the next.
            cells.scanRetry = 0;
            cells.entriesFound = 0;
            scan();
            ++scans;
        } while (cells.scanRetry && scans < 10);
        return scans;
    }
    // Prepares the list for continueScan. A cell that the continuation doesn't fill then reads
    // back as an empty name, not as a leftover of the page before.
    static void clearListArea() {
        for (int r = 5; r <= 23; ++r)
            for (int c = 0; c < 80; ++c) platform::cellAt(r, c) = {' ', record.listColor};
        ui::gotoRC(5, 1);
    }
    // readCellName works on the cell under the cursor and leaves the text in cells.currentName.
    // The cursor stays on that cell, so a test that depends on the cursor must place it again
    // afterwards.
    static std::string cellName(int row, int col) {
        ui::gotoRC(row, col);
        browser::readCellName();
        return cells.currentName;
    }
    // Dates a file in local time, to the minute. tm counts years from 1900 and months from 0, so
    // March 1991 becomes 91 and 2.
    void setTime(const std::string& rel, platform::DateTime t) {
        std::tm tm{};
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        // Leaves it to mktime whether daylight saving applies. With 0, a summer date such as 30
        // June 0:00 could come out an hour off and so on another day.
        tm.tm_isdst = -1;
        timespec times[2];
        // utimensat takes the access time first and the modification time second; both get the
        // same value.
        times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, tree.path(rel).c_str(), times, 0), 0);
    }
};

TEST_F(Cells, DirectoriesFirstThenFilesWithTheirStates) {
    // The test machine's today is 7 March 1991.
    tree.dir("work/sub");
    // Made after "sub" but expected before it: the order on the screen comes from the names, not
    // from the order of creation.
    tree.dir("work/alpha");
    tree.dir("work/.cache");
    // One minute before midnight and midnight itself mark the edge of "today": A.TXT stays an
    // ordinary file and only B.TXT gets the today colour and mark.
    tree.file("work/a.txt", "a", platform::DateTime{1991, 3, 6, 23, 59, 0});
    tree.file("work/b.txt", "b", platform::DateTime{1991, 3, 7, 0, 0, 0});
    tree.file("work/longfilename.text", "long");
    tree.file("work/ro.dat", "r");
    chmod(tree.path("work/ro.dat").c_str(), 0444);
    tree.file("work/.profile", "hidden");
    // A pipe is neither a directory nor a regular file and gets no cell. With the two dot names
    // left out as well, eight entries remain: ".", "..", two directories and four files.
    ASSERT_EQ(mkfifo(tree.path("work/pipe").c_str(), 0644), 0);
    tree.enter("work");

    scan();
    EXPECT_EQ(screenText(5, 0, 3, 80),
              " .           ║..          ║ALPHA       ║SUB         ║A.TXT        B.TXT       ■ \n"
              " LONGFI~1.TEX RO.DAT                                                            \n"
              "                                                                                ");
    // Turns the colours into letters for the comparison below. Row 5 reads as column 0, four
    // directory cells (4 * 13 = 52), A.TXT, B.TXT and the last column: 1 + 52 + 13 + 13 + 1 = 80.
    const std::map<uint8_t, char> legend = {
        {record.normalColor, '.'}, {record.hiliteColor, 'D'}, {record.todayColor, 'T'}};
    EXPECT_EQ(attrsText(5, 0, 1, 80, legend),
              "." + std::string(52, 'D') + std::string(13, '.') + std::string(13, 'T') + ".");
    EXPECT_EQ(cells.cellCount, 8);
    EXPECT_EQ(cells.morePages, 0);
    EXPECT_EQ(cellName(6, 1), "LONGFI~1.TEX");
    EXPECT_EQ(browser::cellStatus(5, 66), browser::statusToday);
    EXPECT_EQ(browser::cellStatus(5, 27), browser::statusDirectory);

    // The alias read back from its cell opens the long-named file.
    ui::gotoRC(6, 1);
    // The size of 4 is the length of "long", the content given to longfilename.text, which shows
    // that the alias led to the right file.
    browser::fileInfoLine();
    EXPECT_EQ(screenText(1, 1, 1, 36), "LONGFI~1.TEX      FILE SIZE:       4");
}

TEST_F(Cells, AFullPageAndItsContinuation) {
    const struct {
        int dirs, files;
        const char* lastOnPage;  // the cell at row 23, column 66
        const char* continued;   // the first cell after page down
        int continuedCount;      // cells page down fills
    } cases[] = {
        // With "." and "..", 114 and 115 entries.
        {0, 112, "F111.TXT", "", 0},
        {0, 113, "F111.TXT", "F112.TXT", 1},
        // A page of directories alone: the files come on the next page.
        {112, 1, "D111", "F000.TXT", 1},
    };
    // A page that is exactly full already sets morePages, even when nothing follows: 112 files
    // with "." and ".." make 114, and page down then finds no entry. One more file puts F112.TXT
    // alone on the next page.
    for (const auto& c : cases) {
        // The cases share one directory, so files left from the case before would add to the
        // count.
        std::filesystem::remove_all(tree.path("list"));
        char name[32];
        for (int i = 0; i < c.dirs; ++i) {
            // Three digits keep the order of the names the same as the order of the numbers, so
            // the last name on a page can be worked out from the count.
            std::snprintf(name, sizeof name, "list/d%03d", i);
            tree.dir(name);
        }
        for (int i = 0; i < c.files; ++i) {
            std::snprintf(name, sizeof name, "list/f%03d.txt", i);
            tree.file(name, "x");
        }
        tree.enter("list");
        // The counts and flags of the previous case must not carry over into the first scan of
        // this one.
        cells = browser::CellState{};
        scan();
        SCOPED_TRACE(std::to_string(c.dirs) + " dirs, " + std::to_string(c.files) + " files");
        EXPECT_EQ(cells.morePages, 1);
        EXPECT_EQ(cells.cellCount, 114);
        EXPECT_EQ(cellName(23, 66), c.lastOnPage);
        EXPECT_EQ(screenText(24, 0, 1, 80), std::string(80, ' ')) << "nothing below the page";

        clearListArea();
        browser::continueScan();
        EXPECT_EQ(cellName(5, 1), c.continued);
        EXPECT_EQ(cellName(5, 14), "");
        // The count runs on over the pages and doesn't start again with each: 114 cells and then
        // 115 after one more file.
        EXPECT_EQ(cells.cellCount, 114 + c.continuedCount);
        EXPECT_EQ(cells.lastFindResult, dos::noMoreFiles);
    }
}

TEST_F(Cells, ManyEntriesNeverCountAsNone) {
    // Every page counts: "." and ".." with 112 files on the first, 114 files
    // on the second and 28 on the third make 256 entries.
    char name[32];
    // The first page ends with F111.TXT and the second with F225.TXT, as 112 + 114 = 226 files are
    // shown by then. The third therefore starts with F226.TXT.
    for (int i = 0; i < 254; ++i) {
        std::snprintf(name, sizeof name, "many/f%03d.txt", i);
        tree.file(name, "x");
    }
    tree.enter("many");
    scan();
    for (int page = 2; page <= 3; ++page) {
        clearListArea();
        browser::continueScan();
    }
    EXPECT_EQ(cellName(5, 1), "F226.TXT");
    // The 256 entries are reported as 255. The count stops there, because zero is what a list
    // without entries gives.
    EXPECT_EQ(cells.entriesFound, 255);
}

// Makes a file of the wanted length without writing data, so that even the 5 GB case takes hardly
// any disk space where the file system supports holes. An assertion that fails here leaves only
// this helper, not the test that called it.
void sparseFile(const std::string& path, uint64_t size) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
}

TEST_F(Cells, InformationLineOfAFile) {
    // The sizes try the eight columns of the field: 12345678 just fits, while 123456789 needs nine
    // and turns into 123.4 MB, cut off and not rounded.
    const struct {
        const char* name;
        uint64_t size;
        platform::DateTime time;
        const char* line;  // row 1, columns 1-61
    } cases[] = {
        {"report.txt",
         512,
         {1991, 1, 1, 13, 5, 0},
         "REPORT.TXT        FILE SIZE:     512    Jan.  1 1991  1:05 PM"},
        {"empty",
         0,
         {1990, 12, 31, 12, 30, 0},
         "EMPTY             FILE SIZE:       0    Dec. 31 1990 12:30 AM"},
        {"nine.txt",
         12345678,
         {2024, 5, 5, 9, 7, 0},
         "NINE.TXT          FILE SIZE:12345678    May   5 2024  9:07 AM"},
        {"big.dat",
         123456789,
         {2024, 6, 30, 0, 0, 0},
         "BIG.DAT           FILE SIZE:123.4 MB    June 30 2024  0:00 AM"},
        {"huge.dat",
         5'000'000'000,
         {2025, 9, 9, 23, 59, 0},
         "HUGE.DAT          FILE SIZE:  5.0 GB    Sep.  9 2025 11:59 PM"},
    };
    for (const auto& c : cases) {
        sparseFile(tree.path(c.name), c.size);
        // Must come after the file is made, since creating and resizing it set the modification
        // time to now.
        setTime(c.name, c.time);
        scan();
        ui::gotoRC(5, 1);
        // The line has to appear in the highlight colour although the current text attribute is a
        // different setting, the cursor colour.
        ui::screen.textAttr = record.cursorColor;
        browser::fileInfoLine();
        EXPECT_EQ(screenText(1, 1, 1, 61), c.line);
        EXPECT_EQ(attrsText(1, 1, 1, 65, {{record.hiliteColor, 'h'}}), std::string(65, 'h'));
        EXPECT_EQ(ui::screen.cursorRow, 5);
        EXPECT_EQ(ui::screen.cursorCol, 1);
        // The root listing has no "." or "..", so a single file is always in the first cell.
        // Removing it keeps that true for the next case.
        std::filesystem::remove(tree.path(c.name));
    }
}

TEST_F(Cells, InformationLineOfADirectoryAndOfAnEntryThatIsGone) {
    tree.dir("sub");
    tree.file("gone.txt", "x");
    scan();
    ui::gotoRC(5, 1);
    browser::fileInfoLine();
    EXPECT_EQ(screenText(1, 0, 1, 67), " " + std::string(" DIRECTORY ║") + std::string(54, ' '));
    EXPECT_EQ(attrsText(1, 1, 1, 65, {{0x70, 'w'}}), std::string(65, 'w'));
    EXPECT_EQ(ui::screen.cursorRow, 5);
    EXPECT_EQ(ui::screen.cursorCol, 1);

    // The name stays on the screen after the file is deleted, so the information line is asked
    // about an entry that the directory no longer has. The file is in the second cell because SUB,
    // a directory, comes first.
    std::filesystem::remove(tree.path("gone.txt"));
    ui::gotoRC(5, 14);
    ui::screen.textAttr = record.cursorColor;
    browser::fileInfoLine();
    EXPECT_EQ(screenText(1, 1, 1, 65), " This is not a Valid Text File!" + std::string(34, ' '));
    EXPECT_EQ(attrsText(1, 1, 1, 65, {{record.cursorColor, 'c'}}), std::string(65, 'c'));
}

TEST_F(Cells, NumbersInNineColumns) {
    // A number that fits the width is written in full, flush right. A longer one is divided by
    // steps of 1000 and cut to one decimal: 81299999999 gives 81.2 GB, not 81.3. The width
    // decides, so 100000000 is written out in nine columns but becomes 100.0 MB in eight.
    const struct {
        uint64_t value;
        int width;
        const char* text;
    } cases[] = {
        {0, 9, "        0"},
        {512, 9, "      512"},
        {999'999'999, 9, "999999999"},
        {1'000'000'000, 9, "   1.0 GB"},
        {81'299'999'999, 9, "  81.2 GB"},
        {999'999'999'999, 9, " 999.9 GB"},
        {1'000'000'000'000, 9, "   1.0 TB"},
        {UINT64_MAX, 9, "  18.4 EB"},
        {99'999'999, 8, "99999999"},
        {100'000'000, 8, "100.0 MB"},
    };
    for (const auto& c : cases) {
        char out[16];
        browser::numberText(c.value, c.width, out);
        EXPECT_EQ(std::string(out), c.text) << c.value;
    }
}

TEST_F(Cells, FreeSpace) {
    clearScreen();
    ui::gotoRC(7, 3);
    browser::showFreeSpace();
    // The free space of a real disk isn't known beforehand, so the expected text is built from the
    // value that showFreeSpace has just stored.
    char expected[16];
    browser::numberText(cells.freeBytes, 9, expected);
    EXPECT_GT(cells.freeBytes, 0u);
    EXPECT_EQ(screenText(1, 68, 1, 11), std::string(" ") + expected + " ");
    EXPECT_EQ(attrsText(1, 69, 1, 9, {{record.hiliteColor, 'h'}}), "hhhhhhhhh");
    EXPECT_EQ(ui::screen.cursorRow, 7);
    EXPECT_EQ(ui::screen.cursorCol, 3);

    // An unmapped drive: two beeps, the numbers stay.
    uint64_t free = cells.freeBytes;
    m.beeps = 0;
    browser::freeSpaceQuery(25);
    EXPECT_EQ(m.beeps, 2);
    EXPECT_EQ(cells.freeBytes, free);
}

TEST_F(Cells, VanishedDirectoryFallsBackToTheStartDrive) {
    tree.file("top.txt", "t");
    tree.dir("work/gone");
    tree.enter("work/gone");
    // Removed only after it became the current directory. The first scan then fails and asks for a
    // retry, and the second one lists the start drive, which makes two scans.
    std::filesystem::remove(tree.path("work/gone"));
    m.beeps = 0;
    EXPECT_EQ(scanLikeTheMainLoop(), 2);
    EXPECT_GE(m.beeps, 1);
    EXPECT_EQ(cells.driveErrorCount, 1);
    std::string dir;
    dos::getCurrentDirectory(2, dir);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(cellName(5, 1), "WORK") << "the start directory, listed";
    EXPECT_EQ(cellName(5, 14), "TOP.TXT");
}

TEST_F(Cells, UnreadableStartDriveEndsWithAnEmptyList) {
    tree.dir("drive");
    tree.enter("drive");
    std::string bad;
    // Drive C is mapped to a directory that the test can delete. With it gone, the fallback to the
    // start drive fails too, and the scan must give up by itself after three passes.
    ASSERT_TRUE(dos::configureDrives(("C=" + tree.path("drive")).c_str(), bad));
    std::filesystem::remove(tree.path("drive"));
    EXPECT_EQ(scanLikeTheMainLoop(), 3);
    EXPECT_EQ(cells.scanRetry, 0);
    EXPECT_EQ(cells.entriesFound, 0);
    EXPECT_EQ(cellName(5, 1), "");
    ui::gotoRC(5, 1);
    ui::screen.textAttr = record.cursorColor;
    browser::fileInfoLine();
    EXPECT_EQ(screenText(1, 1, 1, 14), "  Drive Error ");
    EXPECT_EQ(attrAt(1, 1), 0x40);
    // Asked again later, the drive is tried once more, not three times.
    EXPECT_EQ(scanLikeTheMainLoop(), 1);
}

TEST_F(Cells, FindNextMarkedWalksTheMarks) {
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt"})
        tree.file(n, "x");
    for (browser::Step step : {browser::Step::nextCell, browser::Step::cursorRight}) {
        // Scans again for each kind of step, because the walk below erases the marks it finds.
        scan();
        // B marked, G marked and dated today.
        platform::cellAt(5, 14 + 12).ch = browser::statusMarked;
        // G.TXT is the seventh file and so the first cell of row 6, which makes the walk go over
        // the end of a row.
        platform::cellAt(6, 1 + 12).ch = browser::statusMarkedToday;
        ui::gotoRC(5, 1);
        std::string found;
        char second[16];
        // Each hit moves the cursor to the marked cell and puts its name in both cells.currentName
        // and the buffer; the collected text checks all three together.
        while (browser::findNextMarked(step, second)) {
            found += std::string(cells.currentName) + "@" + std::to_string(ui::screen.cursorRow) +
                     "," + std::to_string(ui::screen.cursorCol) + "=" + second + " ";
            // Takes the mark off, so that the walk goes on to the next one and the loop ends when
            // none is left.
            platform::cellAt(ui::screen.cursorRow, ui::screen.cursorCol + 12).ch = ' ';
        }
        EXPECT_EQ(found, "B.TXT@5,14=B.TXT G.TXT@6,1=G.TXT ") << int(step);
    }
}

}  // namespace
