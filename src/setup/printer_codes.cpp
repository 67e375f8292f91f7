// The printer-code editor.
#include "setup/setup.h"

namespace setup {

void printerCodeEditor() {}

}  // namespace setup
