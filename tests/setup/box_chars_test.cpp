// The box-character editor: eleven box shapes and the character for every
// other byte from 127 up, asked for one at a time.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"
#include "setup/setup.h"
#include "support/test_machine.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
namespace k = platform::keys;

// Fills the screen with dots first, so that a window which is not properly taken away leaves a
// visible difference.
class BoxChars : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        fillScreen('.', 0x07);
    }
    // The length is explicit because the field is exactly twelve bytes: eleven shapes, then the
    // character for the other codes.
    static std::string chars() {
        return std::string(reinterpret_cast<const char*>(record.userBoxChars), 12);
    }
};

TEST_F(BoxChars, EachShapeAskedInTurnThenTheOtherCharacters) {
    std::string first, last;
    // The functions given to then are queued between the keys. The first sees the window before
    // any answer, the second after eleven Enters, when the twelfth and last question is showing.
    m.then([&] { first = screenText(12, 5, 6, 46); }).type(std::string(11, '\r'));
    m.then([&] { last = screenText(12, 5, 6, 46); }).type("\r");
    const std::string before = screenText(0, 0, 25, 80);
    setup::boxCharEditor();
    EXPECT_EQ(first,
              "╔════════════════════════════════════════════╗\n"
              "║ Change IBM Character   ┌                   ║\n"
              "║                                            ║\n"
              "║                  to:   +                   ║\n"
              "║                                            ║\n"
              "╚════════════════════════════════════════════╝");
    EXPECT_EQ(last,
              "╔════════════════════════════════════════════╗\n"
              "║ Change IBM Character   Other characters    ║\n"
              "║                               above 127    ║\n"
              "║                  to:   #                   ║\n"
              "║                                            ║\n"
              "╚════════════════════════════════════════════╝");
    EXPECT_EQ(chars(), "+++++|-++++#") << "Enter alone keeps every character";
    EXPECT_EQ(screenText(0, 0, 25, 80), before);
    EXPECT_EQ(ui::savedWindowCount(), 0);
    // Exactly twelve Enters are used up, so the editor closes by itself after the last answer.
    EXPECT_EQ(m.pendingEvents(), 0u);
}

// In the first case six Enters pass six entries, = replaces the seventh, and Esc at the eighth
// leaves while keeping the answer already given. In "xy" the entry holds one character, so y is
// dropped and x stays. A blank is an answer like any other character.
TEST_F(BoxChars, AnswersAreKeptAsTheyAreGiven) {
    const struct {
        const char* name;
        std::string typed;
        const char* after;
    } cases[] = {
        {"= for the horizontal line, then Esc", std::string(6, '\r') + "=\r\x1b", "+++++|=++++#"},
        {"a letter for every entry", "a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk\rl\r", "abcdefghijkl"},
        {"a second character is refused", "xy\r" + std::string(10, '\r') + "\r", "x++++|-++++#"},
        {"the other characters as blanks", std::string(11, '\r') + " \r", "+++++|-++++ "},
        {"Esc at the other characters keeps them", std::string(11, '\r') + "\x1b", "+++++|-++++#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the defaults, since the editor changes the global record and each expected
        // string is based on them.
        record = settings::SettingsRecord{};
        m.type(c.typed);
        setup::boxCharEditor();
        EXPECT_EQ(chars(), c.after);
        EXPECT_EQ(m.pendingEvents(), 0u);
        EXPECT_EQ(ui::savedWindowCount(), 0);
    }
}

}  // namespace
