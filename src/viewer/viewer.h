// The text viewer and its menu.
#pragma once

#include "ui/modal.h"

namespace viewer {
// The View menu: choose when the file is to be viewed, else close or a
// sideways walk.
ui::Outcome viewMenu();
// Shows the file under the cursor.
void viewFile();
}  // namespace viewer
