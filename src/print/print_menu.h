// The print menu under "Print" on the menu bar: pitch, imitation of the
// perforation skip, header, print mode, form feed, box graphics, and print.
#pragma once

namespace print {

// Runs the menu. browser::loop.menuResult is 1 when print was chosen, else
// 0; ui::menus.menuSwitch is 1 or 3 when the user left it sideways.
void printMenu();
// At most one pitch is chosen; choosing the chosen one again leaves none.
void togglePica();
void toggleNlq();
void toggleCompress();

}  // namespace print
