// The viewer, the page-count preview and the page range in a real terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "print/print_support.h"
#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using namespace qmtest::printing;
using qmtest::key;
using qmtest::readAll;
using qmtest::TmuxOptions;
using qmtest::TmuxSession;

// Runs the built program in a tmux session and checks what it draws and prints. Each test gets its
// own temporary tree, walks to the file list, then sends keys paired with the text the screen
// should come to show. Direct reads of screen cells follow those steps, so their order matters.
// The print test ends on the bytes in printer.out instead of on the screen.
const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";

// Rows "row 00001" ... with CR LF.
Bytes rows(int count) {
    Bytes out;
    char line[32];
    for (int i = 1; i <= count; ++i) {
        // Five digits keep a label nine cells wide up to row 99999, the width the tests read back.
        std::snprintf(line, sizeof line, "row %05d\r\n", i);
        out += line;
    }
    return out;
}

class ViewInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here also returns from SetUp, so no files are made and the test body does not
        // run.
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.file("docs/long.txt", rows(5000));
        tree.file("docs/notes.txt", numberedLines(1, 130));
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=E:\\DATA\r\n");
        tree.file("printer.out", "");
    }
    TmuxOptions options() { return qmtest::docsOnDriveD(tree); }
    static void toMainScreen(TmuxSession& s) {
        // The qualifier is needed: this member hides the helper of the same name.
        qmtest::toMainScreen(s, "PATH:D:\\", "LONG.TXT          FILE SIZE");
    }

    qmtest::TempTree tree;
};

// The screen with the free-space figure of the information line (row 1, up
// to its closing frame) taken out.
std::string withoutFreeSpace(const std::string& screen) {
    // Needs a screen of at least three lines: with no line break after row 1, the last substr
    // would throw.
    const size_t rowStart = screen.find('\n') + 1;
    const size_t rowEnd = screen.find('\n', rowStart);
    // The bytes are the UTF-8 of ║. The $ ties the match to the row's end, so figures further left
    // stay; a row that doesn't match is kept whole.
    static const std::regex freeSpace("[0-9][0-9.]*( [KMGT]B)? \xE2\x95\x91$");
    const std::string row =
        std::regex_replace(screen.substr(rowStart, rowEnd - rowStart), freeSpace, "");
    return screen.substr(0, rowStart) + row + screen.substr(rowEnd);
}

TEST_F(ViewInATerminal, PagesThroughALongFileAndGivesTheListBack) {
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    const std::string list = s.capture();
    key(s, "v", "[V]iew file");
    key(s, "v", "[~Esc~~]");
    EXPECT_EQ(s.rowText(0, 0, 9), "row 00001");
    EXPECT_EQ(s.rowText(23, 0, 9), "row 00024");
    // The counter is one past the bottom line: 24 lines shown, so 25; at the end of the file,
    // 5001.
    EXPECT_EQ(s.rowText(24, 71, 7), "     25");
    key(s, "PageDown", "row 00048");
    EXPECT_EQ(s.rowText(0, 0, 9), "row 00025");
    key(s, "End", "row 05000");
    // 24 rows ending at 5000 start at 5000 - 23 = 4977.
    EXPECT_EQ(s.rowText(0, 0, 9), "row 04977");
    EXPECT_EQ(s.rowText(23, 0, 9), "row 05000");
    EXPECT_EQ(s.rowText(24, 71, 7), "   5001");
    key(s, "Home", "row 00001");
    EXPECT_EQ(s.rowText(24, 71, 7), "     25");
    s.sendKeys({"Escape"});
    // Capturing before the viewer's bar has gone could compare the wrong screen.
    ASSERT_TRUE(s.waitForGone("[~Esc~~]")) << s.lastCapture();
    // As it was, but for the free space at the right of the information
    // line: other programs write to the disk meanwhile.
    EXPECT_EQ(withoutFreeSpace(s.capture()), withoutFreeSpace(list));
}

TEST_F(ViewInATerminal, AltPShowsTheThreeCounts) {
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    key(s, "Right", "NOTES.TXT         FILE SIZE");
    key(s, "M-p", "page(s).");
    ASSERT_TRUE(s.waitFor("3 page(s).")) << s.lastCapture();
    EXPECT_EQ(s.rowText(16, 1, 40), "NOTES.TXT    In print mode   ║          ");
    // Rows 18 to 20 begin with 1 to 3, and all three counts come to 3 pages.
    for (int row = 18; row <= 20; ++row)
        EXPECT_EQ(s.rowText(row, 24, 36),
                  std::to_string(row - 17) + "     ║                  3 page(s). ");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForGone("page(s).")) << s.lastCapture();
}

TEST_F(ViewInATerminal, CtrlPPrintsARangeToAFilePrinter) {
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    key(s, "Right", "NOTES.TXT         FILE SIZE");
    // The header off, so the pages are the file's lines alone.
    key(s, "p", "[P]rint");
    key(s, "h", "[H]eader toggle             OFF");
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForGone("[P]rint")) << s.lastCapture();
    key(s, "C-p", "NOTES.TXT    \xE2\x95\x91");  // the confirm box
    key(s, "Enter", "Start at page:");
    s.sendText("2");
    key(s, "Enter", "Last page    :");
    s.sendText("2");
    s.sendKeys({"Enter"});
    const Bytes expected = setupCodes() + numberedLines(61, 120) + endCode;
    const std::string printer = tree.path("printer.out");
    // The program writes from its own process, so the file is polled. Output that is too long also
    // ends the wait and is left to the comparison below.
    qmtest::eventually([&] { return readAll(printer).size() >= expected.size(); }, 10000);
    EXPECT_TRUE(streamIs(readAll(printer), {{"setup codes", setupCodes()},
                                            {"page 2", numberedLines(61, 120)},
                                            {"end code", endCode}}));
}

}  // namespace
