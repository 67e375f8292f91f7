/*
 * Queues keys and mouse events on a scripted machine, calls the input routines, and compares their
 * results with the screen, the cursor, the beep count and what is left in the script. Line entry
 * leaves characters and a count in a buffer; number parsing starts from such a buffer, filled here
 * by hand. Input has to be queued before the call that reads it, because the test body does not
 * run again until that call returns.
 */
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/input.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
namespace keys = platform::keys;

class Keyboard : public BareMachineTest {};

std::string lineText(const ui::LineBuffer& b, size_t n) {
    return std::string(b.text, n);
}

TEST_F(Keyboard, ReadLineEditsAndEchoes) {
    struct Case {
        const char* what;
        uint8_t capacity;
        std::vector<Key> keys;
        uint8_t count;
        std::string stored;  // the characters, CR and NUL
        std::string shows;   // row 10 from column 20
    } cases[] = {
        {"a full buffer ignores the fourth digit",
         3,
         {'1', '2', '3', '4', keys::enter},
         3,
         "123\r\0",
         "123  "},
        {"Esc keeps what was typed", 3, {'1', '2', keys::esc}, 255, "12\r\0", "12   "},
        {"Left takes back a character like Backspace",
         3,
         {'1', '2', keys::left, '3', keys::backspace, keys::backspace, keys::backspace, '4',
          keys::enter},
         1,
         "4\r\0",
         "4    "},
        {"Enter at once is an empty entry", 3, {keys::enter}, 0, "\r\0", "     "},
        {"control keys, Tab and other extended keys are ignored; 1Ah and up are kept",
         5,
         {keys::ctrl('a'), keys::tab, keys::f1, keys::home, platform::makeKey(0x1A, 0x2C),
          platform::makeKey(0x81, 0), keys::enter},
         2,
         "\x1A\x81\r\0",
         "→ü   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up once for the whole test, not per row, so the loop resets the state
        // itself before queueing the next keys.
        platform::resetAllState();
        // Values below 80h are bare characters such as '1' and are widened to full key codes;
        // other keys go in as they stand.
        for (Key k : c.keys) m.pushKey(k < 0x80 ? platform::asciiKey(static_cast<uint8_t>(k)) : k);
        ui::gotoRC(10, 20);
        ui::LineBuffer b;
        b.capacity = c.capacity;
        ui::readLine(b);
        EXPECT_EQ(b.count, c.count);
        // The length comes from the expected text because b.count is no length after Esc: typing
        // 1, 2, Esc gives 255 while the characters stay.
        EXPECT_EQ(lineText(b, c.stored.size()), c.stored);
        // Five columns are read so that erased digits must be blanked too: in the Left case "12"
        // becomes "1", "13", "1", then empty, and the third Backspace does nothing before 4 is
        // typed.
        EXPECT_EQ(screenText(10, 20, 1, 5), c.shows);
    }
}

TEST_F(Keyboard, ReadLineAtColumn79ContinuesOnTheNextRow) {
    m.type("abc\r");
    ui::screen.textAttr = 0x1E;
    ui::gotoRC(5, 78);
    ui::LineBuffer b;
    b.capacity = 5;
    ui::readLine(b);
    EXPECT_EQ(screenText(5, 78, 1, 2), "ab");
    EXPECT_EQ(screenText(6, 0, 1, 2), "c ");
    EXPECT_EQ(attrAt(6, 0), 0x1E);
    EXPECT_EQ(ui::screen.cursorRow, 6);
    EXPECT_EQ(ui::screen.cursorCol, 1);
    // The position is kept both in ui::screen and in the video state, and the two must agree after
    // the wrap.
    EXPECT_EQ(platform::video.cursorRow, 6);
    EXPECT_EQ(platform::video.cursorCol, 1);
}

TEST_F(Keyboard, ParseNumberTakesFiveDigitsThatFitSixteenBits) {
    struct Case {
        std::string text;
        bool ok;
        uint16_t value;
    } cases[] = {
        {"007", true, 7},    {"999", true, 999},  {"65535", true, 65535}, {"1a", false, 0},
        {"65536", false, 0}, {"99999", false, 0}, {"000001", false, 0},   {"", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m.beeps = 0;
        ui::numberBuffer.count = static_cast<uint8_t>(c.text.size());
        // copy() writes no terminator and older digits stay behind, so the count alone ends the
        // number; the empty entry gives 0 although "000001" was there before.
        c.text.copy(ui::numberBuffer.text, c.text.size());
        uint16_t value = 4242;
        EXPECT_EQ(ui::parseNumber(value), c.ok);
        // 4242 is a marker: a refused entry must leave the caller's value untouched.
        EXPECT_EQ(value, c.ok ? c.value : 4242);
        EXPECT_EQ(m.beeps, c.ok ? 0 : 1);
    }
}

TEST_F(Keyboard, BeepIsSilentWithSoundOff) {
    ui::beep();
    EXPECT_EQ(m.beeps, 1);
    settings::record.soundOff = 1;
    uint64_t slept = m.sleptMicros;
    ui::beep();
    EXPECT_EQ(m.beeps, 1);
    // With sound off the pause that goes with a beep is skipped as well.
    EXPECT_EQ(m.sleptMicros, slept);
}

TEST_F(Keyboard, WaitKeyOrClickTakesTheFirstKeyAndDropsTheRest) {
    platform::pushKey(platform::asciiKey('x'));
    platform::pushKey(platform::asciiKey('y'));
    EXPECT_EQ(ui::waitKeyOrClick(), platform::asciiKey('x'));
    EXPECT_EQ(platform::keysWaiting(), 0);
}

TEST_F(Keyboard, WaitKeyOrClickReturnsWithTheButtonStillDown) {
    ui::resetMouse();
    m.press(3, 4).pushKey(keys::esc);
    // A click is reported as 0, on the press and without waiting for the release.
    EXPECT_EQ(ui::waitKeyOrClick(), 0);
    EXPECT_EQ(platform::mouse.buttons, 1);
    EXPECT_EQ(m.pendingEvents(), 1u);  // the Esc is still to come
}

}  // namespace
