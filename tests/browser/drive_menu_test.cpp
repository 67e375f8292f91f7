// The X Drive menu.
#include <gtest/gtest.h>

#include <string>

#include "browser/drives.h"
#include "support/test_machine.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;

class DriveMenuTest : public MachineTest {};

// The notice is up for one short delay: what is drawn before a delay must
// reach the terminal before the delay begins, or it is never seen at all.
TEST_F(DriveMenuTest, DriveErrorForAnUnmappedLetterReachesTheTerminalEveryTime) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        freshState();
        ui::initVideo();
        bool seen = false;
        m.onPresent = [&] {
            for (int row = 0; row < platform::screenRows; ++row)
                if (rowText(row).find("  Drive Error ") != std::string::npos) seen = true;
        };
        // A few microseconds more each time: the notice must not depend on
        // when the last presentation happened.
        m.micros += static_cast<uint64_t>(attempt) * 1700;
        m.type("q");
        browser::driveMenu();
        m.onPresent = nullptr;
        EXPECT_TRUE(seen);
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
}

}  // namespace
