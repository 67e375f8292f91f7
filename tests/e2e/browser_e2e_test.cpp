// The browser in a real terminal, from start to quit: walk the list, mark a
// file, change settings with hot keys, quit, and find them in the settings
// file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "settings/settings.h"
#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::TmuxOptions;
using qmtest::TmuxSession;

TEST(BrowserInATerminal, WalkMarkToggleQuitAndTheSettingsAreSaved) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    qmtest::TempTree tree;
    for (const char* name : {"alpha.txt", "beta.txt", "delta.txt", "gamma.txt"})
        tree.file(std::string("docs/") + name, "text\r\n", platform::DateTime{1990, 5, 1});
    tree.dir("data");
    tree.file("autoexec.bat", "SET QUILDATA=D:\\DATA\r\n");
    TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"},
                  qmtest::treeOnDriveD(tree, {{"QUILLMARK_MOUSE", "0"}}));
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("DIRECTORY")) << s.lastCapture();

    // ".  ROOT", "..", ALPHA.TXT, BETA.TXT, DELTA.TXT, GAMMA.TXT on row 5. A
    // burst of keys counts once, so each key waits for the screen to answer.
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("GAMMA.TXT         FILE SIZE:")) << s.lastCapture();
    s.sendKeys({"Left"});
    ASSERT_TRUE(s.waitFor("DELTA.TXT         FILE SIZE:")) << s.lastCapture();
    s.sendKeys({"Space"});
    // The mark is the cell's status character.
    ASSERT_TRUE(s.waitFor("DELTA.TXT   \u25c4GAMMA.TXT")) << s.lastCapture();
    s.sendKeys({"Home"});
    ASSERT_TRUE(s.waitFor("DIRECTORY")) << s.lastCapture();

    // F3 sets print mode 3, I switches the perforation-skip imitation on.
    s.sendKeys({"F3"});
    ASSERT_TRUE(s.waitFor("Pmode: III")) << s.lastCapture();
    s.sendKeys({"i"});
    ASSERT_TRUE(s.waitFor("Imitate ON ")) << s.lastCapture();

    EXPECT_EQ(qmtest::quitWithYes(s), 0) << s.lastCapture();

    settings::SettingsRecord expected;
    expected.printMode = 3;
    expected.imitateOn = 1;
    std::ifstream in(tree.path("data/quil5.dat"), std::ios::binary);
    std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saved, std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
}

// An installed program for a user who has never run it: no
// QUILLMARK_AUTOEXEC, no ~/.config/quillmark. The first start sets up the
// settings directory, and a setting saved at quit is there when the program
// next starts from another directory.
TEST(BrowserInATerminal, FirstStartKeepsTheSettingsInTheUsersConfigDirectory) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    qmtest::TempTree tree;
    tree.file("docs/alpha.txt", "text\r\n");
    tree.dir("elsewhere");
    tree.dir("home");
    TmuxOptions o;
    o.env = {{"HOME", tree.path("home")},
             {"QUILLMARK_LPT", tree.path("printer.out")},
             {"QUILLMARK_MOUSE", "0"}};
    auto run = [&](const std::string& cwd, bool setPrintMode) {
        o.cwd = tree.path(cwd);
        TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"}, o);
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("DIRECTORY")) << s.lastCapture();
        if (setPrintMode) {
            s.sendKeys({"F3"});
        }
        ASSERT_TRUE(s.waitFor("Pmode: III")) << s.lastCapture();
        EXPECT_EQ(qmtest::quitWithYes(s), 0) << s.lastCapture();
    };
    run("docs", true);

    std::string dosPath = "C:" + tree.path("home/.config/quillmark");
    for (char& c : dosPath)
        if (c == '/') c = '\\';
    EXPECT_EQ(tree.read("home/.config/quillmark/autoexec.bat"), "SET QUILDATA=" + dosPath + "\r\n");
    ASSERT_TRUE(tree.exists("home/.config/quillmark/quil5.dat"));
    EXPECT_EQ(tree.read("home/.config/quillmark/quil5.dat")[7], 3) << "print mode 3 saved";
    EXPECT_FALSE(tree.exists("docs/quil5.dat"));

    run("elsewhere", false);
    EXPECT_FALSE(tree.exists("elsewhere/quil5.dat"));
}

}  // namespace

namespace {

// A home whose settings directory's DOS path is longer than a QUILDATA line
// holds: no AUTOEXEC.BAT can be written, and the settings are kept in the
// settings directory all the same, which the screen says once after the
// title.
TEST(BrowserInATerminal, ALongHomeStillKeepsTheSettingsInTheConfigDirectory) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    qmtest::TempTree tree;
    const std::string home = "home/" + std::string(40, 'h') + "/" + std::string(20, 'i');
    tree.dir(home);
    tree.dir("work");
    TmuxOptions o;
    o.cwd = tree.path("work");
    o.env = {{"HOME", tree.path(home)},
             {"QUILLMARK_LPT", tree.path("printer.out")},
             {"QUILLMARK_MOUSE", "0"}};
    auto run = [&](bool setPrintMode) {
        TmuxSession s({std::string(QM_BIN_DIR) + "/quillmark"}, o);
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Settings are kept in ")) << s.lastCapture();
        EXPECT_NE(s.lastCapture().find("all the same"), std::string::npos) << s.lastCapture();
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitForGone("Settings are kept in ")) << s.lastCapture();
        ASSERT_TRUE(s.waitFor("DIRECTORY")) << s.lastCapture();
        if (setPrintMode) s.sendKeys({"F3"});
        ASSERT_TRUE(s.waitFor("Pmode: III")) << s.lastCapture();
        EXPECT_EQ(qmtest::quitWithYes(s), 0) << s.lastCapture();
    };
    run(true);
    EXPECT_FALSE(tree.exists(home + "/.config/quillmark/autoexec.bat"));
    ASSERT_TRUE(tree.exists(home + "/.config/quillmark/quil5.dat"));
    EXPECT_FALSE(tree.exists("work/quil5.dat"));
    // The next start reads them from there.
    run(false);
    EXPECT_FALSE(tree.exists("work/quil5.dat"));
}

}  // namespace
