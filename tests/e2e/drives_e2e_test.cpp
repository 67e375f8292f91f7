// Drives and directories in a real terminal: the X Drive menu, the Dir
// command into cells, to the parent and the root, typed paths, a refused
// path, and a drive whose directory has gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::TmuxOptions;
using qmtest::TmuxSession;

class DrivesInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.dir("c/work");
        tree.dir("d/one/two/three/four");
        tree.file("d/note.txt", "n\r\n");
        tree.file("d/one/two/b.txt", "b\r\n");
        tree.dir("c/data");
        tree.file("autoexec.bat", "SET QUILDATA=C:\\DATA\r\n");
    }
    TmuxOptions options() {
        TmuxOptions o;
        o.cwd = tree.path("c/work");
        o.env = {{"QUILLMARK_DRIVES",
                  "C=" + tree.path("c") + ";D=" + tree.path("d") + ";E=" + tree.path("gone")},
                 {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
                 {"QUILLMARK_LPT", tree.path("printer.out")}};
        return o;
    }
    // The path line as the frame shows it, the rest of the row a rule.
    static std::string pathLine(const std::string& path) { return "PATH:" + path + "\u2550"; }
    // D in the Dir menu, on whatever cell the cursor is.
    static void changeDir(TmuxSession& s) {
        ASSERT_TRUE(s.waitFor("[D] change Dir")) << s.lastCapture();
        s.sendKeys({"d"});
    }
    qmtest::TempTree tree;
};

TEST_F(DrivesInATerminal, ADriveTheDirectoryCellsAndTypedPaths) {
    TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"}, options());
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor(pathLine("C:\\WORK"))) << s.lastCapture();

    // X, then the letter D: drive D is listed.
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitFor("Enter letter of Drive")) << s.lastCapture();
    s.sendKeys({"d"});
    ASSERT_TRUE(s.waitFor(pathLine("D:\\"))) << s.lastCapture();
    ASSERT_TRUE(s.waitFor("NOTE.TXT")) << s.lastCapture();

    // Into ONE: the cursor is on it, so one click is the second one (Enter),
    // which opens the Dir menu on a directory; D changes at once.
    s.click(2, 5);
    changeDir(s);
    ASSERT_TRUE(s.waitFor(pathLine("D:\\ONE"))) << s.lastCapture();
    // ".  ROOT", "..", then the subdirectory in the third cell, four deep.
    for (const char* deeper :
         {"D:\\ONE\\TWO", "D:\\ONE\\TWO\\THREE", "D:\\ONE\\TWO\\THREE\\FOUR"}) {
        s.click(28, 5);
        s.click(28, 5);
        changeDir(s);
        ASSERT_TRUE(s.waitFor(pathLine(deeper))) << s.lastCapture();
    }
    // ".." goes one level up.
    s.click(15, 5);
    s.click(15, 5);
    changeDir(s);
    ASSERT_TRUE(s.waitFor(pathLine("D:\\ONE\\TWO\\THREE"))) << s.lastCapture();
    // The ROOT cell goes to the root.
    ASSERT_TRUE(s.waitFor(".  ROOT")) << s.lastCapture();
    s.click(2, 5);
    changeDir(s);
    ASSERT_TRUE(s.waitFor(pathLine("D:\\"))) << s.lastCapture();

    // D on a file asks for a path, which counts from the root.
    s.click(15, 5);
    ASSERT_TRUE(s.waitFor("NOTE.TXT          FILE SIZE:")) << s.lastCapture();
    s.sendKeys({"d"});
    changeDir(s);
    ASSERT_TRUE(s.waitFor("Enter new path:")) << s.lastCapture();
    s.sendText("one\\two");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(pathLine("D:\\ONE\\TWO"))) << s.lastCapture();

    // A drive letter, a lone backslash and an empty line are refused and the
    // directory stays.
    for (const char* typed : {"D:\\X", "\\", ""}) {
        SCOPED_TRACE(typed);
        s.click(41, 5);
        ASSERT_TRUE(s.waitFor("B.TXT             FILE SIZE:")) << s.lastCapture();
        s.sendKeys({"d"});
        changeDir(s);
        ASSERT_TRUE(s.waitFor("Enter new path:")) << s.lastCapture();
        if (*typed) s.sendText(typed);
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitForGone("Enter new path:")) << s.lastCapture();
        ASSERT_TRUE(s.waitFor("B.TXT")) << s.lastCapture();
        EXPECT_NE(s.rowText(0).find(pathLine("D:\\ONE\\TWO")), std::string::npos)
            << s.lastCapture();
    }

    // Quitting from another drive and directory still saves the settings in
    // the data directory.
    EXPECT_EQ(qmtest::quitWithYes(s), 0) << s.lastCapture();
    EXPECT_TRUE(std::filesystem::exists(tree.path("c/data/quil5.dat")));
    EXPECT_EQ(s.terminalRestoreProblems(), "");
}

TEST_F(DrivesInATerminal, ADriveWhoseDirectoryIsGoneFallsBackToTheStartDrive) {
    TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"}, options());
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor(pathLine("C:\\WORK"))) << s.lastCapture();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitFor("Enter letter of Drive")) << s.lastCapture();
    s.sendKeys({"e"});
    ASSERT_TRUE(s.waitFor("Drive Error")) << s.lastCapture();
    ASSERT_TRUE(s.waitForGone("Drive Error")) << s.lastCapture();
    ASSERT_TRUE(s.waitFor(pathLine("C:\\WORK"))) << s.lastCapture();
}

}  // namespace
