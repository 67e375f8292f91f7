#include "print/page_range.h"

#include "browser/mainloop.h"

namespace print {

// Page ranges are not offered yet: the dialog answers as if cancelled.
bool pageRangeDialog() {
    browser::loop.pageRangeRequest = 255;
    return false;
}

}  // namespace print
