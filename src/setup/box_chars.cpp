// The box-character editor.
#include "setup/setup.h"

namespace setup {

void boxCharEditor() {}

}  // namespace setup
