// The program from start to quit: title screen, main screen, quit prompt and
// the settings file written at quit.
#include "app/command_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "browser/frame.h"
#include "help/help.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using platform::keys::esc;
using qmtest::attrAt;
using qmtest::screenText;

// Binary mode keeps CR LF pairs and record bytes as they are on disk. A file that cannot be opened
// reads as an empty string, so a missing settings file shows up as a failed comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string defaultRecord() {
    settings::SettingsRecord r;
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Each test first queues its whole script on `m`, then calls run(). The callbacks given to then()
// run between the scripted inputs, so they copy what they need from the screen at that moment; the
// checks follow once run() has returned.
class MainLoopTest : public qmtest::MachineTest {
  protected:
    // The base set-up comes first because the tree is filled after it. The program starts in WORK
    // while autoexec.bat names C:\DATA, so a settings file written to the wrong one of the two
    // directories is noticed.
    void SetUp() override {
        MachineTest::SetUp();
        tree.dir("data");
        tree.dir("work");
        tree.file("work/notes.txt", "hello\r\n");
        tree.file("autoexec.bat", "@ECHO OFF\r\nSET QUILDATA=C:\\DATA\r\n");
        tree.enter("work");
    }
    // Runs the program until it quits (returning its status) or the script
    // runs out (returning -1).
    int run() {
        try {
            app::runProgram();
        } catch (const qmtest::ProgramExited& e) {
            return e.status;
        } catch (const qmtest::ScriptEnded&) {
            return -1;
        }
        // Reached only if runProgram returns normally. The value differs from both a clean quit
        // (0) and an ended script (-1), so either expectation fails.
        return -2;
    }
    std::string settingsFile() { return readFile(tree.path("data/quil5.dat")); }
};

TEST_F(MainLoopTest, TitleScreenThenMainScreen) {
    std::string title, bar, path;
    uint8_t pressAttr = 0;
    // Queued ahead of the space that leaves the title screen, so it still sees the title.
    m.then([&] {
        title = screenText(4, 2, 1, 12);
        pressAttr = attrAt(23, 56);
    });
    m.type(" ");
    m.then([&] {
        bar = screenText(2, 0, 3, 80);
        path = screenText(0, 0, 1, 40);
    });
    EXPECT_EQ(run(), -1);
    EXPECT_NE(title.find("▓"), std::string::npos);
    EXPECT_EQ(pressAttr, settings::record.cursorColor);
    EXPECT_EQ(bar,
              "╠═══════╦═══════╦══════╦══════════════╬═════════╦═════╦══════╦══════╦══════════╣\n"
              "║  View ║ Print ║ File ║ Redirect>file║ X Drive ║ Dir ║ Set  ║ Help ║ Quit QM  ║\n"
              "╚═══════╩═══════╩══════╩══════════════╩═════════╩═════╩══════╩══════╩══════════╝");
    EXPECT_EQ(path, "╔ QUILLMARK V5.2 ═══════PATH:C:\\WORK══╦═");
    // The hot letters of the bar stand out.
    EXPECT_EQ(attrAt(3, 3), settings::record.hiliteColor);
    // Column 70 is the Q of "Quit QM": the last field's left border stands at column 68 and a
    // blank follows it. Column 4, the i of "View", shows that the letter after a hot one is back
    // in the normal colour.
    EXPECT_EQ(attrAt(3, 70), settings::record.hiliteColor);
    EXPECT_EQ(attrAt(3, 4), settings::record.normalColor);
}

TEST_F(MainLoopTest, QuitPromptAndDefaultSettingsWritten) {
    std::string prompt;
    m.type(" ");
    m.keys({esc});
    m.then([&] { prompt = screenText(4, 56, 8, 24); });
    m.type("Y");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(prompt,
              "╔═══════════╝          ║\n"
              "║  Quit Quillmark?     ║\n"
              "║                      ║\n"
              "║       [Y]es          ║\n"
              "║                      ║\n"
              "║       [N]o           ║\n"
              "║                      ║\n"
              "╚══════════════════════╝");
    EXPECT_EQ(settingsFile(), defaultRecord());
    std::string cwd;
    dos::getCurrentDirectory(dos::currentDrive(), cwd);
    // The record went to DATA, yet the current directory at the end is the one the program started
    // in.
    EXPECT_EQ(cwd, "WORK");
}

TEST_F(MainLoopTest, QuitPromptAnswersThatReturnToTheList) {
    struct Case {
        const char* name;
        platform::Key answer;
    };
    for (Case c : {Case{"N", platform::asciiKey('N')}, Case{"Esc", esc},
                   Case{"Enter on No", platform::keys::enter}}) {
        SCOPED_TRACE(c.name);
        // Every pass starts the program anew, so the state left by the pass before is cleared and
        // a fresh machine with its own script takes over.
        platform::resetAllState();
        qmtest::TestMachine fresh;
        platform::setMachine(&fresh);
        fresh.type(" ");
        fresh.keys({esc});
        // The prompt opens with Yes selected; one Down moves to No before Enter is pressed.
        if (c.answer == platform::keys::enter) fresh.keys({platform::keys::down});
        fresh.keys({c.answer});
        std::string after;
        // Row 5 holds "Quit Quillmark?" while the prompt is open, so the word is gone from there
        // once the list is back.
        fresh.then([&] { after = screenText(5, 56, 1, 24); });
        try {
            app::runProgram();
        } catch (const qmtest::ScriptEnded&) {
        }
        EXPECT_EQ(after.find("Quit"), std::string::npos);
        // `fresh` ends with this pass, so the fixture's machine is put back before the pointer to
        // it would dangle.
        platform::setMachine(&m);
    }
}

TEST_F(MainLoopTest, EarlierSettingsRoundTripButForListColor) {
    settings::SettingsRecord saved;
    saved.normalColor = 0x1E;
    saved.listColor = 0x55;
    saved.printMode = 3;
    saved.filterOn = 0;
    // A reserved byte with a value of its own shows that the record is written back whole, not
    // only the fields with a known use.
    saved.reserved78[0] = 0x99;
    tree.file("data/quil5.dat", std::string(reinterpret_cast<char*>(&saved), sizeof saved));
    m.type(" ");
    m.keys({esc});
    m.type("y");
    EXPECT_EQ(run(), 0);
    // The one expected difference: the list colour 55h is replaced by the normal colour, 1Eh.
    saved.listColor = saved.normalColor;
    EXPECT_EQ(settingsFile(), std::string(reinterpret_cast<char*>(&saved), sizeof saved));
}

TEST_F(MainLoopTest, WithoutAutoexecTheSettingsGoToTheStartDirectoryWithTwoBeeps) {
    std::remove(tree.path("autoexec.bat").c_str());
    m.type(" ");
    m.keys({esc});
    m.type("Y");
    int beepsBefore = m.beeps;
    EXPECT_EQ(run(), 0);
    // One beep for the missing file and one for the failed directory change,
    // at start-up and again at quit.
    EXPECT_EQ(m.beeps - beepsBefore, 4);
    EXPECT_EQ(readFile(tree.path("work/quil5.dat")), defaultRecord());
}

// Calls the prompt directly, without the main loop, so its outcome can be read for each input.
class QuitPrompt : public qmtest::BareMachineTest {};

TEST_F(QuitPrompt, KeysAndClicksGiveTheAnswer) {
    namespace k = platform::keys;
    using ui::Leave;
    // Clicks are given as column, then row. The box covers columns 56 to 79, with [Y]es on row 7
    // and [N]o on row 9; its two frame columns walk sideways as the arrow keys do.
    const struct {
        const char* name;
        std::function<void(qmtest::TestMachine&)> input;
        Leave leave;
    } cases[] = {
        {"Y", [](qmtest::TestMachine& t) { t.type("y"); }, Leave::choose},
        {"Enter on Yes", [](qmtest::TestMachine& t) { t.keys({k::enter}); }, Leave::choose},
        {"N", [](qmtest::TestMachine& t) { t.type("N"); }, Leave::close},
        {"Esc", [](qmtest::TestMachine& t) { t.keys({esc}); }, Leave::close},
        {"Enter on No",
         [](qmtest::TestMachine& t) {
             // Up from Yes, the first item, wraps round to No, the last.
             t.keys({k::up, k::enter});
         },
         Leave::close},
        {"other keys", [](qmtest::TestMachine& t) { t.type("xq").keys({esc}); }, Leave::close},
        {"Right", [](qmtest::TestMachine& t) { t.keys({k::right}); }, Leave::right},
        {"Left", [](qmtest::TestMachine& t) { t.keys({k::left}); }, Leave::left},
        {"click on Yes", [](qmtest::TestMachine& t) { t.click(65, 7); }, Leave::choose},
        {"click between", [](qmtest::TestMachine& t) { t.click(65, 8); }, Leave::close},
        {"click on No", [](qmtest::TestMachine& t) { t.click(65, 9); }, Leave::close},
        {"right button", [](qmtest::TestMachine& t) { t.click(65, 7, 2); }, Leave::close},
        {"left frame", [](qmtest::TestMachine& t) { t.click(56, 8); }, Leave::left},
        {"right frame", [](qmtest::TestMachine& t) { t.click(79, 8); }, Leave::right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::resetMouse();
        ui::mouseFullRange();
        // An arbitrary cursor position, which the prompt must give back; it is checked at the end
        // of the pass.
        ui::gotoRC(9, 14);
        c.input(m);
        const ui::Outcome outcome = app::quitPrompt();
        EXPECT_EQ(outcome.leave, c.leave);
        if (c.leave == Leave::choose) {
            EXPECT_EQ(outcome.item, 1);
        }
        // Nothing may be left over: had "x" or "q" closed the prompt, the Esc behind it would
        // still be waiting.
        EXPECT_EQ(m.pendingEvents(), 0u);
        // The prompt's saved region must have been taken off the stack again, whichever way it was
        // left.
        EXPECT_EQ(ui::savedWindowCount(), 0);
        EXPECT_EQ(ui::screen.cursorRow, 9);
        EXPECT_EQ(ui::screen.cursorCol, 14);
    }
}

TEST_F(MainLoopTest, APrintJobGivesBackTheBarAndTheWholePathLine) {
    // A path long enough to run past the pane divider's joint at column 38.
    tree.dir("work/subdir01/subdir02");
    tree.file("work/subdir01/subdir02/a.txt", "text\r\n");
    tree.enter("work/subdir01/subdir02");
    std::string path, bar;
    m.type(" ");        // the title screen
    m.type("pp");       // the print menu, then [P]rint
    m.type("a.txt\r");  // the name box: the cursor is on ".", so a name
    m.then([&] {
        path = qmtest::rowText(0);
        bar = qmtest::rowText(3);
    });
    EXPECT_EQ(run(), -1);
    // Shows that the job really printed, so the screen checked below is the one after a print and
    // not after a cancelled name box.
    EXPECT_FALSE(m.lptBytes.empty());
    // The path starts at column 29, so SUBDIR01 takes columns 37 to 44 and its U stands at 38,
    // where a short path leaves room for the joint. Redrawing the joint over it would break the
    // name.
    EXPECT_EQ(
        path,
        "╔ QUILLMARK V5.2 ═══════PATH:C:\\WORK\\SUBDIR01\\SUBDIR02═════════════════════════╗");
    EXPECT_EQ(bar,
              "║  View ║ Print ║ File ║ Redirect>file║ X Drive ║ Dir ║ Set  ║ Help ║ Quit QM  ║");
}

// Quit is the last field of the bar, so Right goes round to the first, the View menu.
TEST_F(MainLoopTest, SidewaysFromTheQuitPrompt) {
    m.type(" ");
    m.keys({esc, platform::keys::right});
    std::string view;
    m.then([&] { view = screenText(6, 2, 1, 11); });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(view, "[V]iew file");
}

TEST_F(MainLoopTest, KeyReferenceBoxesFromTheList) {
    namespace k = platform::keys;
    m.type(" ");
    std::string listBefore, titles, listAfter;
    m.then([&] { listBefore = screenText(5, 0, 19, 80); });
    for (platform::Key key : {k::alt('a'), k::ctrl('a'), k::f10}) {
        m.keys({key});
        // Each box adds its title and a bar to one string, so a single comparison checks the three
        // titles and their order. The "x" that follows closes the box.
        m.then([&] { titles += screenText(10, 14, 1, 10) + "|"; });
        m.type("x");
    }
    m.then([&] { listAfter = screenText(5, 0, 19, 80); });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(titles, "ALT-KEYS══|CTRL-KEYS═|MOUSE-KEYS|");
    // Rows 5 to 23 must be the same after three boxes have been opened and closed over them.
    EXPECT_EQ(listAfter, listBefore);
    EXPECT_EQ(help::state.helpScreenChoice, 0);
}

TEST_F(MainLoopTest, NewColoursRedrawTheMainScreen) {
    namespace k = platform::keys;
    m.type(" ");
    uint8_t afterAltC = 0, afterSettings = 0, menuOpen = 0;
    // Alt-C, F10: the normal colour 07h becomes 08h.
    m.keys({k::alt('c'), k::f10, k::esc});
    m.then([&] { afterAltC = attrAt(2, 40); });
    // From the settings screen, F9 as well: the Set menu closes by itself.
    m.type("ssc").keys({k::f9, k::esc, k::esc});
    m.then([&] {
        afterSettings = attrAt(2, 40);
        menuOpen = screenText(6, 55, 1, 11) == "[S]ettings " ? 1 : 0;
    });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(afterAltC, 0x08);
    EXPECT_EQ(afterSettings, 0x18);
    EXPECT_EQ(menuOpen, 0);
    // The list colour follows the normal colour here too.
    EXPECT_EQ(settings::record.listColor, 0x18);
}

TEST(DosErrorMessage, KnownCodesHaveTexts) {
    // Only reachable through a failed call: make a few fail and read the text.
    qmtest::TempTree t;
    qmtest::TestMachine machine;
    platform::setMachine(&machine);
    // Makes the tree's root the current directory, so the bare name below is looked up in a
    // directory that exists and only the file is missing.
    t.enter("");
    dos::Handle h;
    dos::openFile("NOSUCH.TXT", dos::openRead, h);
    EXPECT_STREQ(browser::dosErrorMessage(), "Can't find file!");
    dos::openFile("\\NODIR\\X.TXT", dos::openRead, h);
    EXPECT_STREQ(browser::dosErrorMessage(), "Path not found!");
    dos::openFile("Q:\\X.TXT", dos::openRead, h);
    // An absent drive may give no text or either of two, so three results pass. The null test
    // stands first because strcmp must not be given a null pointer.
    EXPECT_TRUE(browser::dosErrorMessage() == nullptr ||
                std::strcmp(browser::dosErrorMessage(), "Incorrect Drive") == 0 ||
                std::strcmp(browser::dosErrorMessage(), "Path not found!") == 0);
}

}  // namespace
