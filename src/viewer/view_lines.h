// The viewed file read through a bounded window, and where its view lines
// start. A view line ends after an LF (the LF belongs to it) or, when no LF
// comes, after 132 other bytes. A file of any length is shown this way: the
// window holds one buffer of it, and a sparse index of line starts (one
// about every 64 KiB, fewer for files over 4 GiB) lets every jump back count
// from a nearby known line instead of from the start of the file.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace viewer {

constexpr uint32_t viewLineBytes = 132;

// A view-line start: its offset in the file and its number (the first line
// of the file is 1). At the end of the file the place after the last line.
struct LinePlace {
    uint64_t offset = 0;
    uint64_t line = 1;
};

// Opens the file read-only; false when it cannot be opened. `size` is its
// length then, which is where the view ends.
bool openViewFile(const char* name, uint64_t& size);
// The same for the entry a cell lists.
bool openViewFile(const dos::EntryRef& entry, uint64_t& size);
void closeViewFile();
// Where the shown bytes end: the size at opening, less if the file shrank
// or a read failed.
uint64_t viewEnd();
// Looks at the file's length again: a file that shrank while shown ends
// where it ends now, and nothing past that is shown or counted.
void checkViewFile();

// The bytes of the file from `pos` that the window holds (at least one while
// pos is before the end); count 0 at the end.
const uint8_t* viewBytes(uint64_t pos, uint32_t& count);

// The start of view line n, or, when the file has fewer lines, the place
// at the end with the number that follows the last line (reached false).
LinePlace findViewLine(uint64_t n, bool& reached);

// Tests: the index holds at most this many line starts (4 to 65,536), so
// that thinning it out is seen on a small file.
void limitViewIndex(uint32_t entries);

}  // namespace viewer
