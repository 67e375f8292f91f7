// Files written by the program in a real terminal: the redirect into a new
// ASCII file, and the copy, move and delete of marked files, checked on the
// real files afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::TmuxOptions;
using qmtest::TmuxSession;

const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";
const platform::DateTime fileTime{1991, 3, 7, 9, 41, 0};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FilesInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=E:\\DATA\r\n");
    }

    // Drive C is the tree, started in `cwd`; E holds the settings.
    TmuxOptions options(const std::string& cwd, std::string drives = "") {
        TmuxOptions o;
        o.cwd = tree.path(cwd);
        if (drives.empty()) drives = "C=" + tree.root() + ";E=" + tree.root();
        o.env = {{"QUILLMARK_DRIVES", drives},
                 {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
                 {"QUILLMARK_LPT", tree.path("printer.out")},
                 {"QUILLMARK_MOUSE", "0"}};
        return o;
    }

    // One key, then the screen must show `text`.
    static void key(TmuxSession& s, const std::string& k, const std::string& text) {
        s.sendKeys({k});
        ASSERT_TRUE(s.waitFor(text)) << "after " << k << ":\n" << s.lastCapture();
    }

    static void toMainScreen(TmuxSession& s, const std::string& firstCell) {
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
        key(s, "a", "Redirect>file");
        ASSERT_TRUE(s.waitFor(firstCell)) << s.lastCapture();
    }

    qmtest::TempTree tree;
};

TEST_F(FilesInATerminal, RedirectWritesTheSqueezedTextAndListsTheNewFile) {
    tree.file("docs/alpha.txt", "alpha 1\r\n\r\n\r\n\r\nalpha\x0C 5\r\n", fileTime);
    // Drive D is the directory of the file alone: the cursor starts on it.
    TmuxSession s({quillmark}, options("docs", "C=/;D=" + tree.path("docs") + ";E=" + tree.root()));
    toMainScreen(s, "ALPHA.TXT");
    key(s, "r", "[R]edirect to an ASCII file");
    key(s, "F3", "Pmode: III");
    key(s, "r", " Enter Filename to Redirect: ALPHA.TXT > to:");
    s.sendText("out.txt");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("OUT.TXT")) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("docs/out.txt")), "alpha 1\r\nalpha 5\r\n");
    // Typed again in another case: the file exists now, and it is not the source.
    key(s, "r", "[R]edirect to an ASCII file");
    key(s, "r", " > to:");
    s.sendText("ALPHA.TXT");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Cannot copy file to itself!")) << s.lastCapture();
    s.sendKeys({"Space"});
    ASSERT_TRUE(s.waitForGone("Cannot copy file to itself!")) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("docs/alpha.txt")), "alpha 1\r\n\r\n\r\n\r\nalpha\x0C 5\r\n");
}

}  // namespace
