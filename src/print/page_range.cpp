#include "print/page_range.h"

namespace print {

// Page ranges are not offered yet: the dialog answers as if cancelled.
bool pageRangeDialog() {
    return false;
}

}  // namespace print
