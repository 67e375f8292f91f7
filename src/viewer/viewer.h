// The text viewer and its menu.
#pragma once

namespace viewer {
// The View menu; sets ui::menus.menuSwitch (10 = view the file).
void viewMenu();
// Shows the file under the cursor.
void viewFile();
}  // namespace viewer
