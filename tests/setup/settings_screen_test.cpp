// The Set menu and the DEFAULT SETTINGS screen: the values shown, each key
// changing its option in place, the status bar following, and the menu
// waiting after the screen.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"
#include "setup/setup.h"
#include "support/test_machine.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
namespace k = platform::keys;

class SettingsScreen : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        prepare();
    }
    // Does the part of the set-up that freshState undoes, so the test that restarts the program
    // for each case can call it again.
    void prepare() {
        ui::resetMouse();
        ui::mouseFullRange();
        fillScreen('.', 0x07);
        ui::screen.menuColor = record.markColor;
    }
    // The screen's rows, frame included.
    static std::string shown() { return screenText(7, 1, 12, 72); }
    // The Pmode field of the screen and of the status bar.
    static std::string modeFields() {
        // The six columns inside the brackets on the screen and the three on the bottom row are
        // joined by a bar, so one comparison shows whether both places agree.
        return screenText(9, 63, 1, 6) + "|" + screenText(24, 9, 1, 3);
    }
};

TEST_F(SettingsScreen, DefaultsAsDrawn) {
    std::string seen, colours;
    // Text and colours are taken in the same step, while the screen is waiting. The five cells
    // from column 1 of row 9 are the frame, a blank and "Box", which gives h, m, h, m, m.
    m.then([&] {
        seen = shown();
        colours = attrsText(9, 1, 1, 5, {{record.hiliteColor, 'h'}, {record.markColor, 'm'}});
    });
    m.keys({k::esc});
    // Only 24 rows are compared, because the last row holds the status bar, which the screen
    // writes to and leaves standing.
    const std::string before = screenText(0, 0, 24, 80);
    setup::defaultSettingsScreen();
    EXPECT_EQ(seen,
              "╔═DEFAULT SETTINGS═════════════════════════════════════════════════════╗\n"
              "║                                                                      ║\n"
              "║ Box Characters : IBM Box Graphics        ┌─┬─┐     Pmode   [  PM1 ]  ║\n"
              "║                                          │ │ │                       ║\n"
              "║ Edit user defined characters             ├─┼─┤     Header  [  ON  ]  ║\n"
              "║                                          │ │ │                       ║\n"
              "║ Change colors                            └─┴─┘     Imitate [  OFF ]  ║\n"
              "║                                                                      ║\n"
              "║ Printer Setup                                      New copy date OFF ║\n"
              "║                                                                      ║\n"
              "║ [Esc] to leave                                                       ║\n"
              "╚══════════════════════════════════════════════════════════════════════╝");
    EXPECT_EQ(colours, "hmhmm") << "frame and hot letter highlighted, the text in the menu colour";
    EXPECT_EQ(screenText(0, 0, 24, 80), before);
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

TEST_F(SettingsScreen, PrintModeStepsRoundAndTheStatusBarFollows) {
    std::string steps;
    auto look = [&] { steps += modeFields() + " "; };
    // The look comes before the first "p" and after each one, so four readings cover the whole
    // round 1, 2, 3, 1.
    m.then(look).type("p").then(look).type("p").then(look).type("p").then(look).keys({k::esc});
    setup::defaultSettingsScreen();
    EXPECT_EQ(steps,
              "  PM1 |I   "
              "  PM2 |II  "
              "  PM3 |III "
              "  PM1 |I   ");
    EXPECT_EQ(record.printMode, 1);
}

TEST_F(SettingsScreen, PrintModeOutsideOneToThreeFromTheSettingsFile) {
    // The results are those of a byte that goes up by 1 and returns to 1 above 3: 0 gives 1, 4
    // would be 5 and gives 1, while 255 wraps round to 0 and is left there.
    const struct { uint8_t stored, afterP; } cases[] = {{0, 1}, {4, 1}, {255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        // The reset has to come before the image is made, so that the image holds the default
        // record with a single byte changed, and not what the case before left.
        freshState();
        prepare();
        std::string image(reinterpret_cast<const char*>(&record), sizeof record);
        image[7] = static_cast<char>(c.stored);
        // The settings are looked for through this file, so it and the data file must both be in
        // place before startUpSettings runs.
        tree.file("autoexec.bat", "QUILDATA=\\");
        tree.file("quil5.dat", image);
        settings::startUpSettings();
        // Also proves that byte 7 of the image really is the print mode. If the layout of the
        // record moves, the test stops here and not at a puzzling field later.
        ASSERT_EQ(record.printMode, c.stored);
        std::string before;
        m.then([&] { before = screenText(9, 63, 1, 6); }).type("p").keys({k::esc});
        setup::defaultSettingsScreen();
        EXPECT_EQ(before, "      ") << "an empty field";
        EXPECT_EQ(record.printMode, c.afterP);
    }
}

TEST_F(SettingsScreen, TogglesShowOnTheScreenAndTheStatusBar) {
    std::string seen;
    auto look = [&] {
        // One line for each look: Header and Imitate on the screen, a bar, then the same two on
        // the status bar.
        seen += screenText(11, 64, 1, 5) + screenText(13, 64, 1, 5) + "|" +
                screenText(24, 22, 1, 5) + screenText(24, 36, 1, 4) + "\n";
    };
    // "h" turns Header off and "i" turns Imitate on. The pair "hi" flips both back before the
    // third look, so the record ends as it began.
    m.type("h").then(look).type("i").then(look).type("hi").then(look).keys({k::esc});
    setup::defaultSettingsScreen();
    EXPECT_EQ(seen,
              " OFF  OFF | OFF  OFF\n"
              " OFF  ON  | OFF  ON \n"
              " ON   OFF | ON   OFF\n");
    // This field counts the other way round from what is shown: 0 goes with ON.
    EXPECT_EQ(record.headerOff, 0);
    EXPECT_EQ(record.imitateOn, 0);
}

TEST_F(SettingsScreen, NewCopyDateShowsTheCautionOnlyWhenSwitchedOn) {
    std::string box, onField, offField, afterOff;
    // The "x" is there to answer the caution. Without it the next "n" would be taken as that
    // answer and the option would stay on.
    m.type("n").then([&] { box = screenText(20, 20, 3, 48); }).type("x");
    m.then([&] { onField = screenText(15, 67, 1, 5); }).type("n");
    // Switching off asks for nothing, so the step follows the "n" directly and can check that no
    // box was drawn.
    m.then([&] {
        offField = screenText(15, 67, 1, 5);
        afterOff = screenText(20, 20, 3, 48);
    });
    m.keys({k::esc});
    setup::defaultSettingsScreen();
    EXPECT_EQ(box,
              "╔══════════════════════════════════════════════╗\n"
              "║ CAUTION: unconventional setup. Press  a key. ║\n"
              "╚══════════════════════════════════════════════╝");
    EXPECT_EQ(onField, " ON  ");
    EXPECT_EQ(offField, " OFF ");
    // Three rows of 48 dots with two line breaks make 146 characters. The breaks fall at 48 and at
    // 48 + 1 + 48 = 97.
    EXPECT_EQ(afterOff, std::string(48 * 3 + 2, '.').replace(48, 1, "\n").replace(97, 1, "\n"));
    EXPECT_EQ(record.newCopyDate, 0);
    // Turned on it is stored as 1: the 2 of "just switched on" never stays.
    m.type("n").type("x").keys({k::esc});
    setup::defaultSettingsScreen();
    EXPECT_EQ(record.newCopyDate, 1);
    // The function is also called by itself with values the option does not normally hold: 2 and 7
    // both count as on and so go to 0.
    EXPECT_EQ(setup::toggleNewCopyDate(2), 0);
    EXPECT_EQ(setup::toggleNewCopyDate(7), 0);
}

TEST_F(SettingsScreen, SampleBoxInTheUserCharacters) {
    std::string seen, bar;
    // The first "b" switches to the user characters, and the whole screen is compared because the
    // sample and its name both change, and a row of five more characters appears below the sample.
    m.type("b").then([&] {
        seen = shown();
        bar = screenText(24, 43, 1, 26);
    });
    // The second "b" switches back. The five cells on row 15 must be blank again, which shows that
    // the extra sample row is wiped and not left over.
    m.type("b").then([&] {
        bar.append("|")
            .append(screenText(15, 44, 1, 5))
            .append("|")
            .append(screenText(24, 43, 1, 26));
    });
    m.keys({k::esc});
    setup::defaultSettingsScreen();
    EXPECT_EQ(seen,
              "╔═DEFAULT SETTINGS═════════════════════════════════════════════════════╗\n"
              "║                                                                      ║\n"
              "║ Box Characters : User Defined Graphics   +-+-+     Pmode   [  PM1 ]  ║\n"
              "║                                          | | |                       ║\n"
              "║ Edit user defined characters             +-+-+     Header  [  ON  ]  ║\n"
              "║                                          | | |                       ║\n"
              "║ Change colors                            +-+-+     Imitate [  OFF ]  ║\n"
              "║                                                                      ║\n"
              "║ Printer Setup                            #####     New copy date OFF ║\n"
              "║                                                                      ║\n"
              "║ [Esc] to leave                                                       ║\n"
              "╚══════════════════════════════════════════════════════════════════════╝");
    EXPECT_EQ(bar, "User Defined Box Graphics║|     |IBM Box Graphics         ║");
}

TEST_F(SettingsScreen, RightButtonLeavesAndOtherKeysOnlyRedraw) {
    // The letter, the function key and the first click must leave the screen open, or the closing
    // right click would still be pending.
    m.type("z").keys({k::f5}).click(30, 12).click(30, 12, 2);
    setup::defaultSettingsScreen();
    EXPECT_EQ(m.pendingEvents(), 0u);
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

TEST_F(SettingsScreen, SetMenuWaitsAfterTheScreen) {
    browser::drawMenuBar();
    std::string menuAfter;
    // "s" opens the settings screen from the menu and Esc comes back to it, so the step that
    // follows reads the menu as it waits.
    m.type("s").keys({k::esc});
    m.then([&] {
        menuAfter = screenText(6, 55, 1, 11) +
                    attrsText(6, 51, 1, 1, {{record.hiliteColor, 'h'}, {record.markColor, 'm'}});
    });
    // Enter picks the entry that is still highlighted and opens the screen a second time; one Esc
    // leaves the screen and the other closes the menu.
    m.keys({k::enter, k::esc, k::esc});
    const setup::SetMenuResult result = setup::setMenu();
    EXPECT_EQ(menuAfter, "[S]ettings h");
    EXPECT_EQ(result.outcome.leave, ui::Leave::close);
    EXPECT_EQ(result.redraw, browser::Redraw::none);
    EXPECT_EQ(m.pendingEvents(), 0u);
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

// Has no prepare step, because the menu colour has to be taken from the record after
// startUpSettings has filled it, and that call is part of the test.
class SettingsRoundTrip : public MachineTest {};

// Whatever the screens leave in the record, the file written at quit gives
// back the same record at the next start.
TEST_F(SettingsRoundTrip, EditsThroughTheScreensLoadBackByteForByte) {
    tree.file("autoexec.bat", "QUILDATA=\\");
    settings::startUpSettings();
    ui::resetMouse();
    ui::mouseFullRange();
    ui::screen.menuColor = record.markColor;
    // Colours (with blinking), a code cut short by Esc, one deselected, a
    // box character, every toggle, New copy date on.
    m.type("c").keys({k::f1, k::f2, k::alt('f'), k::f6, k::f9, k::esc});
    m.type("s").type("f7\r\x1b").type("e255\r\r").keys({k::esc});
    // Six Enters pass over the first six characters, so the "=" lands at index 6, which is checked
    // at the end.
    m.type("e").type("\r\r\r\r\r\r=\r\x1b");
    m.type("pphibn").type("x").keys({k::esc});
    setup::defaultSettingsScreen();
    ASSERT_EQ(m.pendingEvents(), 0u);
    const std::string edited(reinterpret_cast<const char*>(&record), sizeof record);
    const settings::SettingsRecord defaults;
    // Without a real difference from the defaults the comparison after the restart could pass even
    // if nothing was saved.
    ASSERT_NE(edited, std::string(reinterpret_cast<const char*>(&defaults), sizeof defaults));
    settings::quitSettings();
    // Resets the program but leaves the tree's files alone, so the edited values can come back
    // only from the file that quitSettings wrote.
    freshState();
    tree.file("autoexec.bat", "QUILDATA=\\");
    settings::startUpSettings();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record), sizeof record), edited);
    EXPECT_EQ(record.newCopyDate, 1);
    // These values show that the keys reached the fields they were meant for, which the byte
    // comparison alone would not tell.
    EXPECT_EQ(record.formLengthCode[0], 7);
    EXPECT_EQ(record.endCode[0], 0xFF);
    EXPECT_EQ(record.userBoxChars[6], '=');
}

}  // namespace
