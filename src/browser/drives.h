// Drive and directory change.
#pragma once

namespace browser {
// The X Drive menu; clears loop.driveChanged when left without choosing.
void driveMenu();
// The Dir menu; sets loop.dirChanged when a change was tried.
void dirMenu();
}  // namespace browser
