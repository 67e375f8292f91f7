// The colour setup.
#include "setup/setup.h"

namespace setup {

browser::Redraw colorSetup() {
    return browser::Redraw::full;
}

}  // namespace setup
