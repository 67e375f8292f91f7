// The viewed file and where its view lines start. A view line ends after an
// LF (the LF belongs to it) or, when no LF comes, after 132 other bytes. A
// file of any length is shown this way:
// - the screen's bytes come through a window over the file (the shared file
//   buffer), read where the screen is;
// - the rule also runs backwards: the line before a known line start is
//   found from the last LF before it, so the end of a file, and any screen
//   above the one shown, are found from the bytes near them alone;
// - the lines are counted, in slices the viewer runs while it waits for a
//   key, by a block scan over reads of 256 KiB; the count leaves a sparse
//   index of line starts (one about every 64 KiB, fewer for files over
//   4 GiB) from which the number of any line start is found nearby.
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

// ---- The rule forwards ----------------------------------------------------------

// The start of view line n, or, when the file has fewer lines, the place
// at the end with the number that follows the last line (reached false).
// Counts as far as line n first where the count has not got there yet.
LinePlace findViewLine(uint64_t n, bool& reached);
// The start of the view line after the one that starts at `start`.
uint64_t nextViewLine(uint64_t start);
// The view lines from the line start `from` up to the line start `to`.
uint64_t viewLinesBetween(uint64_t from, uint64_t to);

// ---- The rule backwards ---------------------------------------------------------

// The start of the view line that holds the byte at `pos`.
uint64_t viewLineAt(uint64_t pos);
// The start of the view line `count` lines above the line start `start`
// (viewEnd() for the place after the last line), or the start of the file
// when there are fewer; `moved` says how many lines back it is.
uint64_t viewLinesBack(uint64_t start, uint64_t count, uint64_t& moved);

// ---- The count ------------------------------------------------------------------

// Counts on for one slice; true once the whole file is counted.
bool countSlice();
// Whether the next slice would finish the count.
bool countEndsInOneSlice();
// The number of the view line that starts at `start`, once the count has
// got past it; 0 until then.
uint64_t knownLineNumber(uint64_t start);

// ---- Reading through the long buffer ------------------------------------------

// The bytes from `pos` on in the 256 KiB buffer of the count and the search:
// at least `want` (up to 4096) where the file has them; count 0 at the end.
// A run of calls that go forward reads the file in order, without a seek.
const uint8_t* readAhead(uint64_t pos, uint32_t want, uint32_t& count);
// The bytes just before `pos`, at least `want` where the file has them:
// the returned pointer is the first of `count` bytes that end at pos.
const uint8_t* readBehind(uint64_t pos, uint32_t want, uint32_t& count);

// ---- For the tests ---------------------------------------------------------------

// The index holds at most this many line starts (4 to 65,536), so that
// thinning it out is seen on a small file.
void limitViewIndex(uint32_t entries);
// One slice of the count covers this many bytes (at least 64).
void limitCountSlice(uint32_t bytes);

}  // namespace viewer
