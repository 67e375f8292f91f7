// Redirect to file: the squeezed text of the file under the cursor into a
// new ASCII file.
#pragma once

namespace print {
// The menu under "Redirect>file". browser::loop.menuResult is 3 when the
// redirect was chosen, else 0; ui::menus.menuSwitch is 3 or 5 when the user
// left it sideways.
void redirectMenu();
}  // namespace print
