// The page range of Ctrl-P: which pages of the file under the cursor print.
#pragma once

namespace print {

// Asks for the start and last page. False when cancelled; otherwise
// startPage, lastPage and rangeDone are set for the job.
bool pageRangeDialog();

}  // namespace print
