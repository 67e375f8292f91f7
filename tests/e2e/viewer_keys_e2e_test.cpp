// The viewer's End on a long file, its search, its columns past 80 and the
// wheel; Page Up, Alt-H and the wheel on the file list; in a real terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

namespace fs = std::filesystem;
using qmtest::TmuxOptions;
using qmtest::TmuxSession;

const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";

// A file of `rows` rows "row 000000001" ... with CR LF, written a megabyte
// at a time.
void writeRows(const std::string& path, uint64_t rows) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string chunk;
    char line[32];
    for (uint64_t i = 1; i <= rows; ++i) {
        std::snprintf(line, sizeof line, "row %09llu\r\n", static_cast<unsigned long long>(i));
        chunk += line;
        if (chunk.size() >= (1 << 20) || i == rows) {
            ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), f), chunk.size());
            chunk.clear();
        }
    }
    std::fclose(f);
}

class ViewerKeysInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.dir("docs");
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=E:\\DATA\r\n");
    }
    void TearDown() override {
        if (!bigFile.empty()) fs::remove(bigFile);
    }
    TmuxOptions options(bool mouse = false) {
        TmuxOptions o = qmtest::docsOnDriveD(tree);
        if (mouse) o.env.push_back({"QUILLMARK_MOUSE", "1"});
        return o;
    }
    static void key(TmuxSession& s, const std::string& k, const std::string& text) {
        qmtest::key(s, k, text);
    }
    // Past the title to the list, the first file under the cursor.
    static void toTheList(TmuxSession& s, const std::string& first) {
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
        key(s, "a", first);
    }
    // The search prompt, then the text typed once the prompt is there (the
    // keys of a burst but the first are let go, as everywhere).
    static void ask(TmuxSession& s, const std::string& prompt, const std::string& text) {
        s.sendText(prompt);
        ASSERT_TRUE(s.waitForGone("[~Esc~~]")) << s.lastCapture();
        s.sendText(text);
        ASSERT_TRUE(s.waitFor(prompt + text)) << s.lastCapture();
    }
    // The first file of the list in the viewer.
    static void viewFirst(TmuxSession& s) {
        key(s, "v", "[V]iew file");
        key(s, "v", "[~Esc~~]");
    }

    qmtest::TempTree tree;
    std::string bigFile;
};

TEST_F(ViewerKeysInATerminal, EndOnALongFileShowsTheLastLinesBeforeTheCount) {
    // 200 MB, in memory where the machine has a tmpfs for it.
    const uint64_t rows = (200u << 20) / 15;
    std::error_code ec;
    const bool roomInMemory =
        fs::is_directory("/dev/shm", ec) && fs::space("/dev/shm", ec).available > 2 * (200u << 20);
    const std::string dir = roomInMemory ? "/dev/shm" : tree.root();
    bigFile = dir + "/qm-e2e-long-" + std::to_string(::getpid()) + ".txt";
    writeRows(bigFile, rows);
    fs::create_symlink(bigFile, tree.path("docs/long.txt"));
    char last[32], counter[32];
    std::snprintf(last, sizeof last, "row %09llu", static_cast<unsigned long long>(rows));
    std::snprintf(counter, sizeof counter, "%-9llu", static_cast<unsigned long long>(rows + 1));

    TmuxSession s({quillmark}, options());
    toTheList(s, "LONG.TXT");
    viewFirst(s);
    ASSERT_EQ(s.rowText(24, 71, 9), "     25  ");
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor(last)) << s.lastCapture();
    // The first screen that shows the last line: the counter still blank.
    const std::vector<std::string> seen = s.lines();
    EXPECT_EQ(seen[23].substr(0, 13), last);
    EXPECT_EQ(seen[24].substr(seen[24].size() - 9), "         ") << s.lastCapture();
    // A key while it counts acts at once.
    key(s, "Home", "row 000000001");
    EXPECT_EQ(s.rowText(24, 71, 9), "     25  ");
    key(s, "End", last);
    ASSERT_TRUE(s.waitFor(counter)) << s.lastCapture();
    EXPECT_EQ(s.rowText(24, 71, 9), counter);
    // Back up from the end, far from any line the count passed slowly.
    char above[32];
    std::snprintf(above, sizeof above, "row %09llu", static_cast<unsigned long long>(rows - 47));
    key(s, "PageUp", above);
    EXPECT_EQ(s.rowText(0, 0, 13), above);
}

TEST_F(ViewerKeysInATerminal, SearchForwardsBackwardsNotFoundAndEsc) {
    std::string text;
    for (int i = 1; i <= 400; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "line %03d%s\r\n", i,
                      i == 90    ? " the Ribbon is worn"
                      : i == 300 ? " a new ribbon"
                                 : "");
        text += line;
    }
    tree.file("docs/notes.txt", text);
    TmuxSession s({quillmark}, options());
    toTheList(s, "NOTES.TXT");
    viewFirst(s);
    ask(s, "/", "ribbon");
    key(s, "Enter", "line 090 the Ribbon is worn");
    EXPECT_EQ(s.rowText(0, 0, 27), "line 090 the Ribbon is worn");
    EXPECT_EQ(s.rowText(24, 71, 9), "    114  ");
    key(s, "n", "line 300 a new ribbon");
    EXPECT_EQ(s.rowText(0, 0, 21), "line 300 a new ribbon");
    key(s, "n", "Not found");
    ASSERT_TRUE(s.waitForGone("Not found")) << s.lastCapture();
    EXPECT_EQ(s.rowText(0, 0, 21), "line 300 a new ribbon");
    ask(s, "?", "");
    key(s, "Enter", "line 090 the Ribbon");
    EXPECT_EQ(s.rowText(0, 0, 27), "line 090 the Ribbon is worn");
    // A capital: the case counts, so only line 90 matches.
    key(s, "Home", "line 001");
    ask(s, "/", "Ribbon");
    key(s, "Enter", "line 090 the Ribbon");
    key(s, "n", "Not found");
    ASSERT_TRUE(s.waitForGone("Not found")) << s.lastCapture();
    // Esc at the prompt: the bar back, the view as it was.
    ask(s, "/", "xyz");
    key(s, "Escape", "[~Esc~~]");
    EXPECT_EQ(s.rowText(0, 0, 27), "line 090 the Ribbon is worn");
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForGone("[~Esc~~]")) << s.lastCapture();
}

TEST_F(ViewerKeysInATerminal, RightAndLeftShowTheColumnsPast80) {
    std::string wide;
    for (int i = 0; i < 132; ++i) wide += static_cast<char>('0' + (i + 1) / 10 % 10);
    tree.file("docs/wide.txt", wide + "\r\nshort\r\n");
    TmuxSession s({quillmark}, options());
    toTheList(s, "WIDE.TXT");
    viewFirst(s);
    EXPECT_EQ(s.rowText(0, 0, 80), wide.substr(0, 80));
    for (int step = 1; step <= 7; ++step) {
        const std::string mark =
            "col " + std::to_string(8 * step + 1) + "-" + std::to_string(8 * step + 80);
        key(s, "Right", mark);
        std::string row = wide.substr(static_cast<size_t>(8 * step), 80);
        row.resize(80, ' ');
        EXPECT_EQ(s.rowText(0, 0, 80), row) << mark;
    }
    EXPECT_EQ(s.rowText(0, 0, 76), wide.substr(56)) << "column 132 in view";
    for (int step = 6; step >= 1; --step)
        key(s, "Left", "col " + std::to_string(8 * step + 1) + "-" + std::to_string(8 * step + 80));
    s.sendKeys({"Left"});
    ASSERT_TRUE(s.waitForGone("col ")) << s.lastCapture();
    EXPECT_EQ(s.rowText(0, 0, 80), wide.substr(0, 80));
    EXPECT_EQ(s.rowText(24, 0, 20), "[~Esc~~]            ");
}

// The wheel as the terminal reports it: button 64 up, 65 down.
void wheel(TmuxSession& s, int col, int row, bool down) {
    s.sendBytes("\x1b[<" + std::to_string(down ? 65 : 64) + ";" + std::to_string(col + 1) + ";" +
                std::to_string(row + 1) + "M");
}

TEST_F(ViewerKeysInATerminal, TheWheelInTheViewerAndOnTheList) {
    std::string rows;
    for (int i = 1; i <= 100; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "row %03d\r\n", i);
        rows += line;
    }
    tree.file("docs/a.txt", rows);
    for (int i = 0; i < 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "docs/f%02d.txt", i);
        tree.file(name, "x\r\n");
    }
    TmuxSession s({quillmark}, options(true));
    toTheList(s, "A.TXT");
    // On the list: a row of cells a notch (six cells a row).
    wheel(s, 40, 12, true);
    ASSERT_TRUE(s.waitFor("F05.TXT           FILE SIZE")) << s.lastCapture();
    wheel(s, 40, 12, true);
    ASSERT_TRUE(s.waitFor("F11.TXT           FILE SIZE")) << s.lastCapture();
    wheel(s, 40, 12, false);
    ASSERT_TRUE(s.waitFor("F05.TXT           FILE SIZE")) << s.lastCapture();
    wheel(s, 40, 12, false);
    ASSERT_TRUE(s.waitFor("A.TXT             FILE SIZE")) << s.lastCapture();
    viewFirst(s);
    // In the viewer: three lines a notch.
    wheel(s, 40, 12, true);
    ASSERT_TRUE(s.waitFor("     28  ")) << s.lastCapture();
    EXPECT_EQ(s.rowText(0, 0, 7), "row 004");
    wheel(s, 40, 12, true);
    ASSERT_TRUE(s.waitFor("     31  ")) << s.lastCapture();
    wheel(s, 40, 12, false);
    ASSERT_TRUE(s.waitFor("     28  ")) << s.lastCapture();
    EXPECT_EQ(s.rowText(0, 0, 7), "row 004");
}

TEST_F(ViewerKeysInATerminal, PageUpAndAltHOnTheList) {
    // 120 files: a full page of 114, and six on the next.
    for (int i = 0; i < 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "docs/f%03d.txt", i);
        tree.file(name, "x\r\n");
    }
    tree.file("docs/.alpha", "x\r\n");
    TmuxSession s({quillmark}, options());
    toTheList(s, "F000.TXT");
    EXPECT_EQ(s.capture().find("ALPHA"), std::string::npos);
    key(s, "Right", "F001.TXT          FILE SIZE");
    key(s, "PageDown", "F114.TXT          FILE SIZE");
    EXPECT_EQ(s.rowText(5, 1, 8), "F114.TXT");
    key(s, "PageUp", "F000.TXT          FILE SIZE");
    EXPECT_EQ(s.rowText(5, 1, 8), "F000.TXT");
    // Page Up on the first page: nothing changes.
    // (Row 1 left out: its free-space figure moves as other programs write.)
    auto list = [&s] {
        std::vector<std::string> rows = s.lines();
        rows.erase(rows.begin() + 1);
        return rows;
    };
    const std::vector<std::string> first = list();
    s.sendKeys({"PageUp"});
    key(s, "Right", "F001.TXT          FILE SIZE");
    key(s, "Left", "F000.TXT          FILE SIZE");
    EXPECT_EQ(list(), first);
    // Alt-H: the dot-file among the others, and gone again.
    key(s, "M-h", "ALPHA~1");
    EXPECT_EQ(s.rowText(5, 1, 21), "ALPHA~1     ■F000.TXT") << "dated today, as the others";
    s.sendKeys({"M-h"});
    ASSERT_TRUE(s.waitForGone("ALPHA~1")) << s.lastCapture();
    EXPECT_EQ(s.rowText(5, 1, 8), "F000.TXT");
}

}  // namespace
