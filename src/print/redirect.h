// Redirect to file: the squeezed text of the file under the cursor into a
// new ASCII file.
#pragma once

#include "ui/modal.h"

namespace print {
// The menu under "Redirect>file": choose when the redirect was chosen, else
// close or a sideways walk.
ui::Outcome redirectMenu();
}  // namespace print
