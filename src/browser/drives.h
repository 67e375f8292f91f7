// Drive and directory change.
#pragma once

#include "ui/modal.h"

namespace browser {
// The X Drive menu. A chosen letter is selected before the menu closes (a
// letter that is not mapped shows "  Drive Error " and the drive stays);
// the outcome is choose then, else close or a sideways walk.
ui::Outcome driveMenu();
// The Dir menu: choose once the change step has run (whatever came of it:
// the list is scanned again), else close or a sideways walk. The cell under
// the cursor is in currentName.
ui::Outcome dirMenu();
// Into the directory cell under the cursor, or to a path the user types.
// A change DOS refuses beeps and leaves the directory as it was.
void changeDirectory();
}  // namespace browser
