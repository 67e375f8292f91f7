// Text screens over the main screen: drawn over a saved region, run through
// their handler, and the screen given back as it was.
#include "ui/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
namespace k = platform::keys;

// Puts the cursor at row 7, column 9, a place no screen here uses, so that the tests can tell
// whether it was given back.
class TextScreens : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
        fillScreen('.', 0x07);
        ui::gotoRC(7, 9);
    }
    static void drawHello() { ui::textAt(11, 21, "hello", 0x1F); }
    // Static because the handler is a plain function with no object to count in; it outlives a
    // test, so a test that counts sets it to 0 first.
    static inline int downs = 0;
    // Counts Down keys; Esc and the right button leave, PgDn leaves sideways.
    static ui::Outcome counting(const ui::Input& in) {
        if (in.right() || in.is(k::esc)) return ui::Outcome::close();
        if (in.is(k::pageDown)) return {ui::Leave::right};
        if (in.is(k::down)) ++downs;
        return ui::Outcome::stay();
    }
};

TEST_F(TextScreens, AReferenceScreenClosesOnAKeyOrAClick) {
    // With no handler given, any key or click closes the screen.
    const ui::TextScreen help{10, 20, 14, 40, 0x1F, drawHello};
    const std::string before = screenText(0, 0, 25, 80);
    for (const char* how : {"key", "click"}) {
        SCOPED_TRACE(how);
        std::string shown;
        // Queued ahead of the key or click, so it runs while the text screen is still up;
        // afterwards the region has already been restored.
        m.then([&] { shown = screenText(10, 20, 2, 8); });
        if (std::string(how) == "key")
            m.type("x");
        else
            m.click(30, 12);
        EXPECT_EQ(ui::runTextScreen(help).leave, ui::Leave::close);
        // Rows 10 and 11 from column 20: the saved region was blanked, and "hello" starts at
        // column 21.
        EXPECT_EQ(shown, "        \n hello  ");
        EXPECT_EQ(m.pendingEvents(), 0u);
        EXPECT_EQ(platform::mouse.buttons, 0) << "the click is over";
        EXPECT_EQ(screenText(0, 0, 25, 80), before);
        EXPECT_EQ(ui::savedWindowCount(), 0);
        EXPECT_EQ(ui::screen.cursorRow, 7);
        EXPECT_EQ(ui::screen.cursorCol, 9);
    }
}

TEST_F(TextScreens, AScreenWithAHandlerRunsUntilItLeaves) {
    const ui::TextScreen viewer{0, 0, 24, 79, 0x07, drawHello, counting};
    downs = 0;
    // Up reaches the handler but is not counted, which gives 2.
    m.keys({k::down, k::up, k::down, k::esc});
    EXPECT_EQ(ui::runTextScreen(viewer).leave, ui::Leave::close);
    EXPECT_EQ(downs, 2);
    m.keys({k::pageDown});
    // The handler's own way of leaving must reach the caller unchanged.
    EXPECT_EQ(ui::runTextScreen(viewer).leave, ui::Leave::right);
    m.click(3, 3, 2);
    EXPECT_EQ(ui::runTextScreen(viewer).leave, ui::Leave::close);
    EXPECT_EQ(m.pendingEvents(), 0u);
    EXPECT_EQ(screenText(11, 21, 1, 5), ".....");
}

}  // namespace
