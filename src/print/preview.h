// The page-count preview: how many pages each print mode would give the
// file under the cursor with the settings of the moment, counted by the
// print job's own byte rules with nothing sent.
#pragma once

#include <cstdint>

namespace print {

enum class PreviewFrom : uint8_t { mainScreen, printMenu };

// Counts the pages of browser::cells.currentName in the current print mode,
// showing the count in the preview table as each page completes. Each count
// starts clean: no run of empty lines carried in, and the print job's own
// counters as they were afterwards. Returns the pages (1 for a file that
// cannot be opened: nothing counted); `stopped` is set when Esc ended it.
uint32_t countPages(bool& stopped);

// The table of the three counts over rows 15-21. From the main screen Esc
// while counting closes it at once; from the print menu Esc skips only the
// mode being counted. The print mode is the user's again afterwards.
void pagePreview(PreviewFrom from);

}  // namespace print
