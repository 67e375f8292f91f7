// The settings screens in a real terminal: colours, a printer code and a box
// character changed through the screens, found byte for byte in the settings
// file at quit, and in force when the program starts again and prints.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

#include "print/print_support.h"
#include "settings/settings.h"
#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::key;
using qmtest::readAll;
using qmtest::TmuxOptions;
using qmtest::TmuxSession;
using qmtest::printing::escaped;

const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";

std::string image(const settings::SettingsRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

class SettingsInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        // A horizontal line of the IBM set between two letters.
        tree.file("docs/box.txt", "a\xC4\xC4z\r\n", platform::DateTime{1991, 3, 7, 9, 41, 0});
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=E:\\DATA\r\n");
        tree.file("printer.out", "");
    }

    TmuxOptions options(std::vector<std::pair<std::string, std::string>> extra = {}) {
        return qmtest::docsOnDriveD(tree, extra);
    }

    static void toMainScreen(TmuxSession& s) {
        qmtest::toMainScreen(s, "PATH:D:\\", "BOX.TXT           FILE SIZE");
    }

    static void quit(TmuxSession& s) {
        key(s, "Escape", "Quit Quillmark?");
        s.sendKeys({"y"});
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status)) << s.capture();
        EXPECT_EQ(status, 0);
    }

    // The first row of the list with its colours as escape sequences.
    static std::string listRow(TmuxSession& s) {
        std::istringstream lines(s.captureWithEscapes());
        std::string line;
        for (int row = 0; row <= 5 && std::getline(lines, line); ++row) {
        }
        return line;
    }

    // Alt-C, F10 once: the normal text colour from 07h to 08h.
    static void stepNormalColour(TmuxSession& s) {
        key(s, "M-c", "USE  FKEYS SHOWN AT BOTTOM OF SCREEN TO CHANGE COLORS.");
        const std::string before = s.captureWithEscapes();
        s.sendKeys({"F10"});
        qmtest::eventually([&] { return s.captureWithEscapes() != before; });
        ASSERT_NE(s.captureWithEscapes(), before) << "F10 redraws in the new colour";
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitForGone("USE  FKEYS")) << s.lastCapture();
        ASSERT_TRUE(s.waitFor("BOX.TXT           FILE SIZE")) << s.lastCapture();
    }

    qmtest::TempTree tree;
};

TEST_F(SettingsInATerminal, ChangesThroughTheScreensAreSavedAndUsed) {
    std::string listRowBefore;  // the row of BOX.TXT, with its colours
    {
        TmuxSession s({quillmark}, options());
        toMainScreen(s);
        listRowBefore = listRow(s);
        ASSERT_NE(listRowBefore.find("BOX.TXT"), std::string::npos) << listRowBefore;
        stepNormalColour(s);

        // Set menu, DEFAULT SETTINGS, the printer codes: Initialize as 27, 69.
        key(s, "s", "[S]ettings");
        key(s, "s", "DEFAULT SETTINGS");
        key(s, "s", "PRESS HIGHLIGHTED LETTER OF PRINTER CODE TO ADJUST");
        key(s, "i", "Initializing code:");
        s.sendText("27");
        ASSERT_TRUE(s.waitFor("Enter code # 1")) << s.lastCapture();
        key(s, "Enter", "Enter code # 2");
        s.sendText("69");
        ASSERT_TRUE(s.waitFor("69")) << s.lastCapture();
        key(s, "Enter", "Enter code # 3");
        key(s, "Enter", "SET AS:  27  69 ");
        key(s, "Escape", "Box Characters :");

        // The horizontal line becomes "=": six answers kept, then "=".
        key(s, "e", "Change IBM Character");
        // Each Enter shows the next shape: ┐ └ ┘ ┼ │ ─.
        for (const char* shape : {"\u2510", "\u2514", "\u2518", "\u253c", "\u2502", "\u2500"})
            key(s, "Enter", std::string("Character   ") + shape);
        ASSERT_TRUE(s.waitFor("to:   -")) << s.lastCapture();
        s.sendText("=");
        ASSERT_TRUE(s.waitFor("to:   =")) << s.lastCapture();
        key(s, "Enter", "to:   +");
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitForGone("Change IBM Character")) << s.lastCapture();

        // User box graphics on, the header off: the sample shows "=".
        key(s, "b", "User Defined Graphics");
        ASSERT_TRUE(s.waitFor("+=+=+")) << s.lastCapture();
        key(s, "h", "Header  [  OFF ]");
        // Esc leaves the screen; the Set menu is still open.
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitForGone("DEFAULT SETTINGS")) << s.lastCapture();
        ASSERT_TRUE(s.waitFor("[S]ettings")) << s.lastCapture();
        key(s, "Escape", "BOX.TXT           FILE SIZE");
        quit(s);
    }

    settings::SettingsRecord expected;
    expected.normalColor = expected.listColor = 0x08;
    expected.initCode[1] = 0x45;
    expected.userBoxChars[6] = '=';
    expected.userBoxGraphicsOn = 1;
    expected.headerOff = 1;
    EXPECT_EQ(escaped(readAll(tree.path("data/quil5.dat"))), escaped(image(expected)));

    // Started again: the new colours, and a print with the new code and
    // character.
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    EXPECT_NE(listRow(s), listRowBefore);
    key(s, "p", "[P]rint");
    key(s, "p",
        "\xE2\x95\x91"
        "BOX.TXT      \xE2\x95\x91");
    s.sendKeys({"Enter"});
    const std::string stream = std::string("\x1B\x45") + "\x1B\x43\x42" + "\x1B\x4E\x06" +
                               "\x1B\x50" + "a==z\r\n" + "\x0C" + "\x1B\x40";
    std::string printed;
    qmtest::eventually(
        [&] { return (printed = readAll(tree.path("printer.out"))).size() >= stream.size(); },
        10000);
    EXPECT_EQ(escaped(printed), escaped(stream));
    ASSERT_TRUE(s.waitFor("Redirect>file")) << s.lastCapture();
    quit(s);
}

TEST_F(SettingsInATerminal, AMonochromeDisplayKeepsItsOwnColours) {
    const std::string colourFile = image(settings::SettingsRecord{});
    tree.file("data/quil5.dat", colourFile);
    TmuxSession s({quillmark}, options({{"NO_COLOR", "1"}}));
    toMainScreen(s);
    stepNormalColour(s);
    quit(s);
    settings::SettingsRecord expected;
    expected.normalColor = expected.listColor = 0x08;
    EXPECT_EQ(escaped(readAll(tree.path("data/quil5.mon"))), escaped(image(expected)));
    EXPECT_EQ(readAll(tree.path("data/quil5.dat")), colourFile) << "the colour display's file";
}

}  // namespace
