// The File menu: copy, move or delete the marked files. The menu closes
// before the chosen operation runs.
#include "fileops/fileops.h"
#include "ui/menus.h"

namespace fileops {

namespace {

constexpr const char* fileText =
    "  [C]opy   mark files\r\r  [M]ove   mark files\r\r  [D]elete mark files\r\r"
    "  [Esc]    Abort";
const ui::PullDownMenu filePullDown{ui::menuFile, 15,       4, 45, 15, 16, 23,    7,
                                    16,           fileText, 4, 7,  7,  13, "CMD "};

}  // namespace

ui::Outcome fileMenu() {
    return ui::pullDownMenu(filePullDown);
}

}  // namespace fileops
