/*
 * Checks the scripted machine that other tests can build on: text reaches the screen as glyphs,
 * each wait takes the next scripted event, and program exit becomes an exception. Queued steps run
 * between events, while printer bytes have a key trigger of their own.
 */
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "support/test_machine.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;

using BareMachine = BareMachineTest;

TEST_F(BareMachine, TextWrittenShowsAsGlyphs) {
    ui::gotoRC(2, 3);
    // The literal is split so that A is not read as another hex digit of \x01. That byte takes no
    // cell: seven bytes fill six columns, and A lands in column 8.
    ui::writeText(
        "Hi \xC9\xCD\x01"
        "A");
    EXPECT_EQ(screenText(2, 3, 1, 6), "Hi ╔═A");
    EXPECT_EQ(attrAt(2, 8), 0x31);
}

TEST_F(BareMachine, ScriptDeliversOneEventPerWaitThenEnds) {
    std::string seen;
    m.type("ab").then([&] { seen = "stepped"; }).keys({platform::keys::f2});
    EXPECT_EQ(platform::readKey(), platform::asciiKey('a'));
    EXPECT_EQ(platform::readKey(), platform::asciiKey('b'));
    EXPECT_EQ(platform::readKey(), platform::keys::f2);
    EXPECT_EQ(seen, "stepped");
    // A wait on an empty script throws, so code that asks for too much input ends the test instead
    // of hanging it.
    EXPECT_THROW(platform::readKey(), ScriptEnded);
}

TEST_F(BareMachine, ClickReleasesAtTheNextWait) {
    platform::mouseDriverReset();
    m.click(10, 5).pushKey(platform::keys::esc);
    platform::readKey();  // the waits deliver the press, the release, then Esc
    EXPECT_EQ(platform::mouse.buttons, 0);
    // Mouse positions count eight units to a cell: column 10 gives 80 and row 5 gives 40.
    EXPECT_EQ(platform::mouse.x, 80);
    EXPECT_EQ(platform::mouse.y, 40);
    EXPECT_EQ(platform::mouseDriverPresses(0), 1);
}

TEST_F(BareMachine, KeyArrivesAtTheScriptedPrinterByte) {
    // Peeking right after each byte is busy work, not a wait: the script is
    // not consulted, only the key scripted for byte 2 arrives.
    m.keyAtLptByte(2, platform::keys::esc);
    Key k = 0;
    std::vector<bool> seen;
    for (uint8_t b : {1, 2, 3}) {
        platform::parallelWrite(b);
        seen.push_back(platform::peekKey(k));
    }
    // Scripted bytes count from 0, so the key for byte 2 appears after the third write.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(k, platform::keys::esc);
    EXPECT_EQ(m.lptBytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(BareMachine, ExitIsSeenByTheTest) {
    try {
        platform::exitProgram(3);
        FAIL();
    } catch (const ProgramExited& e) {
        EXPECT_EQ(e.status, 3);
    }
}

}  // namespace
