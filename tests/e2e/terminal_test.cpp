// The programs in a real terminal: start, title screen, main screen, quit,
// and the terminal given back as it was on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::eventually;
using qmtest::TmuxOptions;
using qmtest::TmuxSession;

const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";

const std::string quillmarks = std::string(QM_BIN_DIR) + "/quillmarks";

// A drive D with a directory DOCS to start in and a data directory for the
// settings, named by the AUTOEXEC.BAT stand-in.
class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests of this fixture need
        // no check of their own.
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.file("docs/readme.txt", "hello\r\n");
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=D:\\DATA\r\n");
    }

    TmuxOptions options(std::vector<std::pair<std::string, std::string>> extra = {}) {
        return qmtest::treeOnDriveD(tree, extra);
    }

    // Through the title screen to the main screen.
    void toMainScreen(TmuxSession& s) { qmtest::toMainScreen(s, "PATH:D:\\DOCS"); }

    // Accepts status 0 only, so a test that expects another ending has to send Escape and y
    // itself.
    void quit(TmuxSession& s) { EXPECT_EQ(qmtest::quitWithYes(s), 0) << s.lastCapture(); }

    qmtest::TempTree tree;
};

TEST_F(TerminalTest, TitleMainScreenQuitAndTheTerminalGivenBack) {
    TmuxSession s({quillmark}, options());
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    EXPECT_EQ(s.rowText(23, 55, 13), " Press a key ");
    // While the program runs it holds the alternate screen, a hidden cursor, mouse reports in SGR
    // form and the application keypad; these are the modes it has to undo on leaving.
    EXPECT_EQ(s.paneFormat("#{alternate_on}"), "1");
    EXPECT_EQ(s.paneFormat("#{cursor_flag}"), "0");
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}#{mouse_sgr_flag}"), "11");
    EXPECT_EQ(s.paneFormat("#{keypad_flag}"), "1");

    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor("PATH:D:\\DOCS")) << s.lastCapture();
    // The width counts screen columns, not bytes: the frame characters take several bytes each in
    // UTF-8 but one column, which makes 36 here.
    EXPECT_EQ(s.rowText(0, 0, 36), "╔ QUILLMARK V5.2 ═══════PATH:D:\\DOCS");
    EXPECT_EQ(s.rowText(3),
              "║  View ║ Print ║ File ║ Redirect>file║ X Drive ║ Dir ║ Set  ║ Help ║ Quit QM  ║");
    EXPECT_NE(s.capture().find("README.TXT"), std::string::npos);

    quit(s);
    EXPECT_EQ(s.terminalRestoreProblems(), "");
    std::string screen = s.capture();
    // Leaving the alternate screen brings back what stood there before the start, so the earlier
    // line is visible and the program's own screen is gone.
    EXPECT_NE(screen.find(TmuxSession::beforeLine), std::string::npos) << screen;
    EXPECT_EQ(screen.find("PATH:"), std::string::npos) << screen;
    // Nothing was changed in this run, yet quitting writes the settings file.
    EXPECT_TRUE(tree.exists("data/quil5.dat"));
}

TEST_F(TerminalTest, ASaveThatFailsIsReportedOnTheMainScreenAndEndsWithStatus1) {
    // A directory under the settings file's name makes the save fail.
    tree.dir("data/quil5.dat");  // not a file: left alone, so the save fails
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Quit Quillmark?")) << s.lastCapture();
    s.sendKeys({"y"});
    int status = -1;
    ASSERT_TRUE(s.waitForExit(status)) << s.capture();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(s.terminalRestoreProblems(), "");
    // The line is longer than the terminal is wide: read across the wrap.
    std::string screen = s.capture();
    // Dropping the newlines joins the wrapped rows, so the long message can be found as one
    // string.
    std::erase(screen, '\n');
    size_t before = screen.find(TmuxSession::beforeLine);
    size_t line =
        screen.find("quillmark: the settings were not saved: " + tree.path("data/quil5.dat") +
                    ": not a regular file");
    size_t after = screen.find(TmuxSession::afterLine);
    EXPECT_NE(line, std::string::npos) << screen;
    // The message must come after the text from before the start and ahead of the line that
    // follows the program's end, which puts it on the main screen.
    EXPECT_TRUE(before < line && line < after) << screen;
}

TEST_F(TerminalTest, DosPrinterBuildShowsItsVersionText) {
    TmuxSession s({quillmarks}, options());
    toMainScreen(s);
    EXPECT_EQ(s.rowText(0, 1, 16), " QUILLMARK V5.2S");
    quit(s);
}

TEST_F(TerminalTest, EndingSignalsGiveTheTerminalBack) {
    for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        TmuxSession s({quillmark}, options());
        toMainScreen(s);
        ASSERT_TRUE(s.signalProgram(signo));
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status)) << "signal " << signo;
        // The status follows the shell's custom of 128 plus the signal number: SIGTERM is 15, so
        // 143, and SIGHUP is 1, so 129.
        EXPECT_EQ(status, 128 + signo);
        EXPECT_EQ(s.terminalRestoreProblems(), "") << "signal " << signo;
    }
}

TEST_F(TerminalTest, ClickEndsTheTitleAndMouseCanBeTurnedOff) {
    {
        TmuxSession s({quillmark}, options());
        ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
        // The click lands well away from the prompt on row 23, so the title doesn't depend on
        // hitting it.
        s.click(40, 12);
        ASSERT_TRUE(s.waitFor("PATH:D:\\DOCS")) << s.lastCapture();
    }
    TmuxSession s({quillmark}, options({{"QUILLMARK_MOUSE", "0"}}));
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
}

TEST_F(TerminalTest, NoColorGivesTheMonochromeDisplayAndItsSettingsFile) {
    TmuxSession s({quillmark}, options({{"NO_COLOR", "1"}}));
    toMainScreen(s);
    quit(s);
    EXPECT_TRUE(tree.exists("data/quil5.mon"));
    // The monochrome display saves under its own name, and the colour display's file must not
    // appear as well.
    EXPECT_FALSE(tree.exists("data/quil5.dat"));
}

// A monochrome terminal: the cursor bar in reverse video, apart from a
// file of today (bold and underlined); every status-bar indicator on apart
// from off.
TEST_F(TerminalTest, TheMonochromeScreenKeepsTheCursorBarAndTheIndicatorsApart) {
    tree.file("docs/second.txt", "2\r\n");
    TmuxOptions o = options({{"NO_COLOR", "1"}, {"QUILLMARK_MOUSE", "0"}});
    o.term = "vt100";
    TmuxSession s({quillmark}, o);
    toMainScreen(s);
    // ".", "..", README.TXT, SECOND.TXT (both of today): the bar onto README.
    // Each move waits for the screen to change, as keys sent together would
    // count as one.
    for (int i = 0; i < 2; ++i) {
        const std::string before = s.captureWithEscapes();
        s.sendKeys({"Right"});
        ASSERT_TRUE(eventually([&] { return s.captureWithEscapes() != before; }));
    }
    ASSERT_TRUE(s.waitFor("README.TXT        FILE SIZE")) << s.lastCapture();
    auto styles = s.cellStyles();
    ASSERT_GT(styles.size(), 24u);
    ASSERT_GT(styles[24].size(), 78u);
    const std::string bar = styles[5][28], today = styles[5][41];
    EXPECT_NE(bar.find("reverse"), std::string::npos) << bar;
    EXPECT_NE(today.find("bold underline"), std::string::npos) << today;
    EXPECT_EQ(today.find("reverse"), std::string::npos) << today;
    // Sound and the filter on (72, 78) against cursor blink, auto advance and
    // line numbers off (70, 74, 76); Ctrl-N turns line numbers on.
    EXPECT_EQ(styles[24][72], styles[24][78]);
    for (int col : {70, 74, 76}) EXPECT_NE(styles[24][72], styles[24][col]) << col;
    s.sendKeys({"C-n"});
    ASSERT_TRUE(s.waitFor("Line numbering on:")) << s.lastCapture();
    ASSERT_TRUE(s.waitForGone("Line numbering on:")) << s.lastCapture();
    styles = s.cellStyles();
    EXPECT_EQ(styles[24][76], styles[24][72]);
    EXPECT_NE(styles[24][76], styles[24][74]);
    quit(s);
}

TEST_F(TerminalTest, SmallTerminalAsksToBeMadeLarger) {
    TmuxOptions o = options();
    o.rows = 20;
    TmuxSession s({quillmark}, o);
    ASSERT_TRUE(s.waitFor("Please make this terminal at least 80 x 25; it is 80 x 20."))
        << s.lastCapture();
    s.resize(100, 30);
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    EXPECT_EQ(s.rowText(2 + 23, 10 + 55, 13), " Press a key ");  // centred

    // Made too small and large again while running: the screen comes back whole.
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor("PATH:D:\\DOCS")) << s.lastCapture();
    s.resize(60, 20);
    ASSERT_TRUE(s.waitFor("it is 60 x 20.")) << s.lastCapture();
    s.resize(80, 25);
    ASSERT_TRUE(s.waitFor("PATH:D:\\DOCS")) << s.lastCapture();
    EXPECT_EQ(s.rowText(3),
              "║  View ║ Print ║ File ║ Redirect>file║ X Drive ║ Dir ║ Set  ║ Help ║ Quit QM  ║");
}

// In a terminal of 120 x 40 the screen stands in the middle (rows 7-31,
// columns 20-99), the rest black; clicks are taken where the screen is, and
// a resize centres it again.
TEST_F(TerminalTest, ABiggerTerminalShowsTheScreenCentredAndTakesClicksOnIt) {
    tree.file("docs/second.txt", "2\r\n");
    TmuxOptions o = options();
    o.cols = 120;
    o.rows = 40;
    TmuxSession s({quillmark}, o);
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    EXPECT_EQ(s.rowText(7 + 23, 20 + 55, 13), " Press a key ");
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor("PATH:D:\\DOCS")) << s.lastCapture();
    EXPECT_EQ(s.rowText(7, 20, 16), "╔ QUILLMARK V5.2");
    EXPECT_EQ(s.rowText(10, 20, 80),
              "║  View ║ Print ║ File ║ Redirect>file║ X Drive ║ Dir ║ Set  ║ Help ║ Quit QM  ║");
    EXPECT_EQ(s.rowText(10, 0, 20), std::string(20, ' '));
    // The cells around it have the black of the screen's own blank cells
    // (the default normal colour, 07h, is grey on black).
    const auto styles = s.cellStyles();
    ASSERT_GT(styles.size(), 30u);
    ASSERT_GT(styles[10].size(), 0u);
    ASSERT_GT(styles[27].size(), 90u);
    auto background = [](const std::string& style) {
        const size_t at = style.find("bg=");
        return style.substr(at, style.find(' ', at) - at);
    };
    EXPECT_EQ(background(styles[10][0]), background(styles[7 + 20][20 + 70]));
    // The list: ".", "..", README.TXT, SECOND.TXT; a click on the fourth cell.
    s.click(20 + 41, 7 + 5);
    ASSERT_TRUE(s.waitFor("SECOND.TXT        FILE SIZE:       3")) << s.lastCapture();
    s.resize(100, 30);
    ASSERT_TRUE(eventually([&] { return s.rowText(2, 10, 16) == "╔ QUILLMARK V5.2"; }))
        << s.lastCapture();
    s.click(10 + 28, 2 + 5);
    ASSERT_TRUE(s.waitFor("README.TXT        FILE SIZE:       7")) << s.lastCapture();
    quit(s);
}

// Too small, and left that way: Ctrl-C (as q and Esc) ends the program as
// the Quit menu's yes does, the settings saved and the terminal given back.
TEST_F(TerminalTest, ATerminalTooSmallStillLetsTheUserOut) {
    for (const char* key : {"C-c", "q", "Escape"}) {
        SCOPED_TRACE(key);
        std::filesystem::remove(tree.path("data/quil5.dat"));
        TmuxOptions o = options();
        o.cols = 60;
        o.rows = 20;
        TmuxSession s({quillmark}, o);
        ASSERT_TRUE(s.waitFor("it is 60 x 20.")) << s.lastCapture();
        s.sendKeys({key});
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status)) << s.capture();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(s.terminalRestoreProblems(), "");
        EXPECT_TRUE(tree.exists("data/quil5.dat"));
    }
}

TEST_F(TerminalTest, MalformedDriveMapEndsBeforeTheScreenIsTaken) {
    TmuxSession s({quillmark}, options({{"QUILLMARK_DRIVES", "C=/;nonsense"}}));
    int status = -1;
    // No screen text is awaited, because the program ends on its own while reading the drive map;
    // C=/ is well formed, and the message names only the bad entry.
    ASSERT_TRUE(s.waitForExit(status)) << s.capture();
    EXPECT_EQ(status, 2);
    EXPECT_NE(s.capture().find("quillmark: QUILLMARK_DRIVES: malformed entry \"nonsense\""),
              std::string::npos)
        << s.lastCapture();
    EXPECT_EQ(s.terminalRestoreProblems(), "");
}

struct CommandLineCase {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error
};

// Each case runs without a terminal, so even a bare start has to end by itself with status 2.
TEST(CommandLine, ArgumentsAndNonTerminals) {
    const CommandLineCase cases[] = {
        {{quillmark, "--version"}, 0, "quillmark 5.2\n", ""},
        {{quillmarks, "--version"}, 0, "quillmarks 5.2\n", ""},
        {{quillmark, "--help"}, 0, "QUILLMARK_LPT", ""},
        {{quillmarks, "--help"}, 0, "QUILLMARK_PRN", ""},
        {{quillmark, "file.txt"}, 2, "", "quillmark: takes no arguments; try --help\n"},
        // Standard input is /dev/null here
        {{quillmark}, 2, "", "quillmark: standard input and output must be a terminal\n"},
    };
    for (const CommandLineCase& c : cases) {
        std::string out, err;
        int status = qmtest::runWithoutTerminal(c.args, {}, out, err);
        std::string what = c.args.back();
        EXPECT_EQ(status, c.status) << what;
        // Standard output needs only to contain the expected text, which lets the help be checked
        // by one variable name; standard error is compared whole.
        EXPECT_NE(out.find(c.out), std::string::npos) << what << ": " << out;
        if (*c.err)
            EXPECT_EQ(err, c.err) << what;
        else
            EXPECT_EQ(err, "") << what;
    }
}

}  // namespace
