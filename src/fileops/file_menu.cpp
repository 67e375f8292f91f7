// The File menu: copy, move or delete the marked files. The menu closes
// before the chosen operation runs.
#include "fileops/fileops.h"
#include "ui/menus.h"

namespace fileops {

uint8_t fileMenu() {
    switch (ui::pullDownMenu(ui::menuEntry(ui::menuFile))) {
        case 1:
            return 'C';
        case 2:
            return 'M';
        case 3:
            return 'D';
        default:
            return 0;
    }
}

void copyOrMove(uint8_t which) {
    (void)which;
}
void deleteMarked() {}
void deleteUnderCursor() {}

}  // namespace fileops
