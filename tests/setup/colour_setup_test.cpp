// The colour setup: the screen drawn in the colours it sets, each function
// key stepping one colour, and the way out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "browser/frame.h"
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

// Gives each test a reset mouse with the full range and a dotted background, and sets the menu
// colour from the record's mark colour.
class ColourSetup : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
        fillScreen('.', 0x07);
        ui::screen.menuColor = record.markColor;
    }
};

TEST_F(ColourSetup, DrawnInItsOwnColours) {
    std::string seen, colours;
    // Captures text and colours while the setup waits for a key, because Esc closes the window and
    // brings the old screen back. Every attribute value is turned into one letter, so the expected
    // colours can be read as a map of the screen: n for the normal text, h for the key legend, and
    // so on.
    m.then([&] {
        seen = screenText(0, 0, 25, 80);
        colours = attrsText(
            0, 0, 25, 80,
            {{0x07, 'n'}, {0x1F, 'm'}, {0x6E, 'c'}, {0x09, 't'}, {0x4E, 'd'}, {0x31, 'h'}});
    });
    m.keys({k::esc});
    // Taken before the setup runs, although the capture and Esc are already queued; nothing is
    // drawn until colorSetup reads them.
    const std::string before = screenText(0, 0, 25, 80);
    // The setup asks for a full redraw even when no colour was changed.
    EXPECT_EQ(setup::colorSetup(), browser::Redraw::full);
    EXPECT_EQ(
        seen,
        "      USE  FKEYS SHOWN AT BOTTOM OF SCREEN TO CHANGE COLORS.                    \n"
        "             Cursor color  |  Alt-F to Toggle Blinking                          \n"
        "                                                                                \n"
        "       DEFAULT  MENU                                                            \n"
        "                                                                                \n"
        " Set the screen colors here. They will be saved                                 \n"
        " when you quit the program.                                                     \n"
        "                                                                                \n"
        " These are your text screen colors.                                             \n"
        "                                                                                \n"
        " At the top are the \"Mark\" & \"Cursor\" colors                                    \n"
        "                                                                                \n"
        " Below shows the color of \"Today\" and \"Deleted\" files.                          \n"
        "                                                                                \n"
        "                                                                                \n"
        "                                                                                \n"
        "                                                                                \n"
        "        Today'sF.ile■                                                           \n"
        "        Deleted_.fil▒                                                           \n"
        "                                                                                \n"
        " On the bottom the \"hi-lite\" colors are displayed.                              \n"
        "                                                                                \n"
        "                                                                                \n"
        "     F1/F2 = Cursor    |     F3/F4  = TodayMark     |     F5/F6 = Mark          \n"
        "     F7/F8 = Hilite    |     F9/F10 = Normal text   |     [Esc] to return       ");
    EXPECT_EQ(colours,
              "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\n"
              "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnttttttttttttttnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnddddddddddddddnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
              "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh\n"
              "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh");
    EXPECT_EQ(screenText(0, 0, 25, 80), before) << "the screen as it was";
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

// An attribute holds the foreground in its low four bits, the background in the next three and
// blinking in the top bit. Each key steps one part and wraps within it. F5 takes 1F to 10, the
// foreground going from 15 to 0 with the background unchanged; F2 takes 7F to 0F, the background
// going from 7 to 0. On EE, F2 keeps the blinking bit and gives FE, while F1 clears it and gives
// 6F. F3 clears it too, taking 89 to 19.
TEST_F(ColourSetup, FunctionKeysStepTheirColours) {
    using Field = uint8_t settings::SettingsRecord::*;
    const struct {
        const char* name;
        // A pointer to member lets one table cover colours that lie in different fields of the
        // record.
        Field field;
        uint8_t from;
        platform::Key key;
        // Full rounds return to the start: eight steps for a background, sixteen for a foreground.
        int presses;
        uint8_t to;
    } cases[] = {
        {"F10 from 07h", &settings::SettingsRecord::normalColor, 0x07, k::f10, 1, 0x08},
        {"F9 from 07h", &settings::SettingsRecord::normalColor, 0x07, k::f9, 1, 0x17},
        {"F2 on EEh keeps blinking", &settings::SettingsRecord::cursorColor, 0xEE, k::f2, 1, 0xFE},
        {"F1 on EEh clears blinking", &settings::SettingsRecord::cursorColor, 0xEE, k::f1, 1, 0x6F},
        {"F2 from white on black wraps", &settings::SettingsRecord::cursorColor, 0x7F, k::f2, 1,
         0x0F},
        {"F3 eight times", &settings::SettingsRecord::todayColor, 0x09, k::f3, 8, 0x09},
        {"F4 sixteen times", &settings::SettingsRecord::todayColor, 0x09, k::f4, 16, 0x09},
        {"F3 on a blinking colour", &settings::SettingsRecord::todayColor, 0x89, k::f3, 1, 0x19},
        {"F5 steps the mark foreground", &settings::SettingsRecord::markColor, 0x1F, k::f5, 1,
         0x10},
        {"F6 steps the mark background", &settings::SettingsRecord::markColor, 0x1F, k::f6, 1,
         0x2F},
        {"F7 steps the hilite background", &settings::SettingsRecord::hiliteColor, 0x71, k::f7, 1,
         0x01},
        {"F8 steps the hilite foreground", &settings::SettingsRecord::hiliteColor, 0x31, k::f8, 1,
         0x32},
        {"Alt-F toggles blinking", &settings::SettingsRecord::cursorColor, 0x6E, k::alt('f'), 1,
         0xEE},
        {"Alt-F twice", &settings::SettingsRecord::cursorColor, 0x6E, k::alt('f'), 2, 0x6E},
        {"foreground may equal background", &settings::SettingsRecord::normalColor, 0x06, k::f10, 1,
         0x07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the whole record before the one field is set, so no colour changed by an earlier
        // case is carried over.
        record = settings::SettingsRecord{};
        record.*c.field = c.from;
        for (int i = 0; i < c.presses; ++i) m.keys({c.key});
        // The setup keeps reading keys until it is told to leave, so each run needs an Esc at the
        // end.
        m.keys({k::esc});
        setup::colorSetup();
        EXPECT_EQ(record.*c.field, c.to);
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
}

// Starts from the default colours. F10 takes the normal text from 07 to 08, Alt-F the cursor
// sample from 6E to EE, and F7 the legend from 31 to 41.
TEST_F(ColourSetup, EachStepIsSeenAtOnceAndTheListFollowsTheNormalColour) {
    uint8_t textColour = 0, cursorSample = 0, legend = 0;
    m.keys({k::f10, k::alt('f'), k::f7});
    // Runs when the setup asks for its next key, so all three changes must already be drawn by
    // then and not just on leaving.
    m.then([&] {
        textColour = attrAt(5, 1);
        cursorSample = attrAt(1, 20);
        legend = attrAt(23, 5);
    });
    // The x has no function here and is ignored; Esc then ends the setup.
    m.type("x").keys({k::esc});
    setup::colorSetup();
    EXPECT_EQ(textColour, 0x08);
    EXPECT_EQ(cursorSample, 0xEE);
    EXPECT_EQ(legend, 0x41);
    // No key steps the list colour by itself; it is carried along with the normal colour.
    EXPECT_EQ(record.listColor, 0x08);
}

// Each way out is tried after input that must not leave. If a left click, q or Home ended the
// setup, the events behind it would still be queued and the pending check would fail.
TEST_F(ColourSetup, EscLeftOrTheRightButtonLeave) {
    const struct {
        const char* name;
        std::function<void(TestMachine&)> leave;
    } ways[] = {
        {"Esc", [](TestMachine& t) { t.keys({k::esc}); }},
        {"Left arrow", [](TestMachine& t) { t.keys({k::left}); }},
        {"right button", [](TestMachine& t) { t.click(40, 12, 2); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A known value, so the check below shows that neither the ignored input nor the way out
        // altered the colour.
        record.normalColor = 0x07;
        // A left click and other keys are ignored.
        m.click(40, 12).type("q").keys({k::home});
        way.leave(m);
        EXPECT_EQ(setup::colorSetup(), browser::Redraw::full);
        EXPECT_EQ(m.pendingEvents(), 0u);
        EXPECT_EQ(record.normalColor, 0x07);
        // Each way out has to release the saved window, or the count would grow with every case.
        EXPECT_EQ(ui::savedWindowCount(), 0);
    }
}

// The request for a full redraw passes from the colour setup through the settings screen to the
// caller of setMenu.
TEST_F(ColourSetup, FromTheSettingsScreenTheSetMenuClosesForARedraw) {
    browser::drawMenuBar();
    // S opens the settings screen, C the colours; Esc leaves each.
    m.type("s").type("c").keys({k::f10, k::esc, k::esc});
    // The two Escs leave the colours and the settings screen. None is queued for the menu itself,
    // which has to close on its own because the colours it was drawn in may have changed.
    const setup::SetMenuResult result = setup::setMenu();
    EXPECT_EQ(result.redraw, browser::Redraw::full);
    // The F10 pressed two levels down has taken the default 07 to 08, and leaving with Esc keeps
    // that change.
    EXPECT_EQ(record.normalColor, 0x08);
    EXPECT_EQ(m.pendingEvents(), 0u);
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

}  // namespace
