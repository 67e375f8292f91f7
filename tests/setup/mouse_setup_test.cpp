// The mouse's own settings: the scroll speed box and the button swap.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;

class MouseSetup : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
    }
};

// Each row of the table is typed into the box starting from 75. 250 is cut to 100 without a beep,
// "abc" beeps once and leaves 75, and both a bare Enter and Esc after a digit keep the old speed.
TEST_F(MouseSetup, ScrollSpeedEntry) {
    const struct {
        const char* typed;
        uint8_t speed;
        int beeps;
    } cases[] = {
        {"42\r", 42, 0}, {"250\r", 100, 0}, {"abc\r", 75, 1}, {"\r", 75, 0}, {"9\x1b", 75, 0}};
    for (const auto& c : cases) {
        record.mouseScrollSpeed = 75;
        m.beeps = 0;
        fillScreen('.', 0x07);
        // These six rows of 41 columns are the rectangle that ScrollSpeedBoxAsDrawn finds the box
        // in, so a change of its place or size must be made in both tests.
        std::string before = screenText(10, 20, 6, 41);
        m.type(c.typed);
        setup::setScrollSpeed();
        EXPECT_EQ(record.mouseScrollSpeed, c.speed) << c.typed;
        EXPECT_EQ(m.beeps, c.beeps) << c.typed;
        EXPECT_EQ(screenText(10, 20, 6, 41), before) << "the screen under the box comes back";
    }
}

TEST_F(MouseSetup, ScrollSpeedBoxAsDrawn) {
    std::string seen;
    // The step is queued ahead of the Enter, so it copies the screen while the box is open and
    // waiting.
    m.then([&] { seen = screenText(10, 20, 6, 41); }).type("\r");
    setup::setScrollSpeed();
    EXPECT_EQ(seen,
              "╔═══════════════════════════════════════╗\n"
              "║    Enter mouse scroll speed (0-100)   ║\n"
              "║                                       ║\n"
              "║                                       ║\n"
              "║    Set at:  75                        ║\n"
              "╚═══════════════════════════════════════╝");
}

}  // namespace
