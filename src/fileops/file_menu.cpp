// The File menu: copy, move or delete the marked files. The menu closes
// before the chosen operation runs.
#include "fileops/fileops.h"
#include "ui/menus.h"

namespace fileops {

namespace {

const ui::PullDownMenu filePullDown{ui::menuFile,
                                    15,
                                    4,
                                    45,
                                    15,
                                    16,
                                    23,
                                    7,
                                    16,
                                    "  [C]opy   mark files\r\r  [M]ove   mark files\r\r"
                                    "  [D]elete mark files\r\r  [Esc]    Abort",
                                    4,
                                    7,
                                    7,
                                    13,
                                    "CMD "};

}  // namespace

ui::Outcome fileMenu() {
    return ui::pullDownMenu(filePullDown);
}

void copyOrMove(uint8_t which) {
    (void)which;
}
void deleteMarked() {}
void deleteUnderCursor() {}

}  // namespace fileops
