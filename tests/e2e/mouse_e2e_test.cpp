// The mouse in a real terminal: clicks on the file list, the status bar and
// the menu bar act as the user expects.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::TmuxOptions;
using qmtest::TmuxSession;

// Three files in docs/, the tree as drive D, the mouse on.
class MouseInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.file("docs/alpha.txt", "a\r\n");
        tree.file("docs/beta.txt", "bb\r\n");
        tree.file("docs/gamma.txt", "ccc\r\n");
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=D:\\DATA\r\n");
    }
    TmuxOptions options() const { return qmtest::treeOnDriveD(tree); }
    // Past the title screen to the list.
    static void toTheList(TmuxSession& s) { qmtest::toMainScreen(s, "DIRECTORY"); }
    qmtest::TempTree tree;
};

TEST_F(MouseInATerminal, ClicksMoveTheCursorToggleAnOptionAndQuit) {
    TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"}, options());
    toTheList(s);

    // The list reads ".  ROOT", "..", ALPHA.TXT, BETA.TXT, GAMMA.TXT; a click
    // inside the fifth cell puts the cursor bar on GAMMA.TXT.
    s.click(58, 5);
    ASSERT_TRUE(s.waitFor("GAMMA.TXT         FILE SIZE:       5")) << s.lastCapture();

    // The print-mode field of the status bar goes from I to II.
    EXPECT_EQ(s.rowText(24, 1, 11), " Pmode: I  ");
    s.click(5, 24);
    ASSERT_TRUE(s.waitFor("Pmode: II")) << s.lastCapture();

    // "Quit" on the menu bar opens the quit prompt; a click on its Yes row quits.
    s.click(72, 3);
    ASSERT_TRUE(s.waitFor("Quit Quillmark?")) << s.lastCapture();
    s.click(65, 7);
    int status = -1;
    ASSERT_TRUE(s.waitForExit(status)) << s.capture();
    EXPECT_EQ(status, 0);
}

TEST_F(MouseInATerminal, AClickWhosePressAndReleaseArriveTogetherCounts) {
    TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"}, options());
    toTheList(s);
    // Press and release in one write, as a busy terminal hands them over:
    // the program must still see the button go down.
    s.sendBytes("\x1b[<0;59;6M\x1b[<0;59;6m");
    ASSERT_TRUE(s.waitFor("GAMMA.TXT         FILE SIZE:       5")) << s.lastCapture();
    // Two clicks on the same cell in one write: the second is Enter, and
    // the View menu opens on the file.
    s.sendBytes("\x1b[<0;46;6M\x1b[<0;46;6m\x1b[<0;46;6M\x1b[<0;46;6m");
    ASSERT_TRUE(s.waitFor("[V]iew file")) << s.lastCapture();
}

// The pointer is drawn by inverting its cell: at start it stands on the
// first file cell, and the menu bar's View is drawn as it is.
TEST_F(MouseInATerminal, ThePointerStartsOnTheFirstFileCell) {
    TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"}, options());
    toTheList(s);
    const auto atStart = s.cellStyles();
    // Away from both, to an empty cell of the list.
    s.mouseMove(50, 20);
    std::vector<std::vector<std::string>> moved;
    for (int i = 0; i < 250; ++i) {
        moved = s.cellStyles();
        if (moved.size() > 20 && moved[20].size() > 50 && moved[20][50] != atStart[20][50]) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(moved.size(), 20u);
    ASSERT_NE(moved[20][50], atStart[20][50]) << "the pointer never moved";
    EXPECT_NE(atStart[5][1], moved[5][1]) << "the pointer was not on the first file cell";
    EXPECT_EQ(atStart[3][2], moved[3][2]) << "the pointer was on the menu bar";
}

}  // namespace
