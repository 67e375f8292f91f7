// Drive and directory change.
#pragma once

#include "ui/modal.h"

namespace browser {
// The X Drive menu. A chosen letter is selected before the menu closes (a
// letter that is not mapped shows "  Drive Error " and the drive stays);
// the outcome is choose then, else close or a sideways walk.
ui::Outcome driveMenu();
// The Dir menu.
ui::Outcome dirMenu();
}  // namespace browser
