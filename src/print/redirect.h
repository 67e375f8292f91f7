// Redirect to file: the squeezed text of the file under the cursor into a
// new ASCII file.
#pragma once

#include "browser/frame.h"
#include "ui/modal.h"

namespace print {
// The menu under "Redirect>file": choose when the redirect was chosen, else
// close or a sideways walk.
ui::Outcome redirectMenu();
// After the menu chose the redirect: the entry under the cursor must be a
// file that holds something, then redirectFile. A full redraw when a file
// was written, so that it is listed.
browser::Redraw redirectChosen();
// The whole redirect of the file named by browser::cells.currentName: the
// name prompt, the checks on the target, the copy. True when a target was
// created or replaced.
bool redirectFile();
}  // namespace print
