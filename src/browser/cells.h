// The directory scan and the file cells: the screen is the file table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace browser {

constexpr int listFirstRow = 5, listLastRow = 23, cellsPerPage = 114;
constexpr uint8_t statusPlain = 0x20, statusMarked = 0x11, statusToday = 0xFE,
                  statusMarkedToday = 0x1B, statusDirectory = 0xBA, statusDeleted = 0xB1;

// What a cell of the page names: the entry exactly as the scan found it,
// by host name and identity. The screen shows the cells and their states;
// what an action acts on is taken from here, never from a name read back
// off the screen and found again through the aliases.
struct CellEntry {
    std::string name;  // host name
    dos::Identity id;
};

struct CellState {
    char currentName[66]{};  // ASCIIZ, up to 65 characters
    // The entry of the cell whose name was last read (readCellName, and so
    // findNextMarked); empty for an empty cell.
    dos::EntryRef currentEntry;
    std::string pageDir;  // host directory of the page's entries
    std::array<CellEntry, cellsPerPage> entries;
    dos::FindBlock findBlock;
    uint8_t entriesFound = 0;
    uint16_t cellCount = 0;
    uint8_t morePages = 0;
    uint8_t scanPass = 0;
    uint8_t lastFindResult = 0;
    uint8_t scanFailed = 0;
    uint8_t scanRetry = 0;
    uint8_t driveErrorCount = 0;
    // Scans in a row whose directory pass failed; after the third the list
    // stays empty instead of starting over on a drive that cannot be read.
    uint8_t failedScans = 0;
    uint8_t driveUnreadable = 0;  // the last scan gave up on a drive error
    uint8_t infoDisplayOn = 1;
    // Names that begin with a dot are listed too (Alt-H); not a setting
    // of the settings record, so every run starts without them.
    uint8_t showDotFiles = 0;
    uint64_t totalBytes = 0, freeBytes = 0;  // last freeSpaceQuery
};
extern CellState cells;

// Status character of the cell at (row, col origin).
uint8_t cellStatus(int row, int col);

void scanDirectory();
void continueScan();
// The cell name under the cursor into currentName and its entry into
// currentEntry.
void readCellName();
// Opens the file currentName stands for: its cell's entry, or, for a name
// typed rather than listed (currentEntry empty), the name as DOS finds it.
uint16_t openCurrent(dos::Handle& handle);
// Its attributes and size, the same way.
uint16_t examineCurrent(uint8_t& attributes, uint64_t& size);
// The host path of the same.
std::string currentHostPath();
void nextCell();
enum class Step : uint8_t { nextCell, cursorRight };
// From the cell at the cursor: true with the cursor on a marked cell (name in
// currentName, and in `second` when given), false at the end of the list.
// The print job records a find in its own markedFound.
bool findNextMarked(Step step = Step::nextCell, char* second = nullptr);
void freeSpaceQuery(uint8_t drive);
void showFreeSpace();
void fileInfoLine();
// Nine columns, right-aligned; wider values as a number with a unit.
void writeNineColumns(uint64_t value);
// The text of a number right-aligned in `width` columns (out holds width + 1
// bytes): decimal while it fits, else one decimal and a unit ("  81.2 GB").
void numberText(uint64_t value, int width, char* out);

}  // namespace browser
