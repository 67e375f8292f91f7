// The print menu under "Print" on the menu bar: pitch, imitation of the
// perforation skip, header, print mode, form feed, box graphics, and print.
#pragma once

#include "ui/modal.h"

namespace print {

// Runs the menu: choose when print was chosen, else close or a sideways walk.
ui::Outcome printMenu();
// At most one pitch is chosen; choosing the chosen one again leaves none.
void togglePica();
void toggleNlq();
void toggleCompress();

// The print-mode cells "F1" "F2" "F3" from (row, col), every 5 columns: the
// current print mode's pair in normalColor, the others in menuColor, or in
// hiliteColor while `modeItem` is highlighted. The print and redirect menus
// show them alike.
void drawModeCells(int row, int col, int modeItem);

}  // namespace print
