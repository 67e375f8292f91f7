// The directory scan and the file cells. The scan writes every entry of the
// current directory straight into a 13-column cell of the main screen, and
// its host name and identity beside, by the cell's place on the page. The
// cells' states (marked, today's, deleted) are read back from the screen;
// what a cell names (the file an action acts on) only from the entries kept.
#include "browser/cells.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/filelist.h"
#include "browser/months.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace browser {

CellState cells;

namespace {

platform::StateReset resetCells([] { cells = CellState{}; });

constexpr int nameColumns = 12;
constexpr int statusColumn = 12;
constexpr int firstCellCol = 1;

// How a pass over the directory ended.
enum class PassEnd : uint8_t { noMoreEntries, pageFull, driveError };

bool nameEmpty(const char* name) {
    return static_cast<uint8_t>(name[0]) <= ' ';
}

void blankCurrentName() {
    std::memset(cells.currentName, ' ', 65);
    cells.currentName[65] = 0;
}

void takeFoundName() {
    std::memcpy(cells.currentName, cells.findBlock.name, sizeof cells.findBlock.name);
    cells.currentName[sizeof cells.findBlock.name - 1] = 0;
}

void countEntry() {
    if (cells.entriesFound < 255) ++cells.entriesFound;
}

// The place on the page of the cell whose origin is (row, col); -1 for
// anything else.
int cellIndex(int row, int col) {
    if (row < listFirstRow || row > listLastRow || col < firstCellCol ||
        (col - firstCellCol) % 13 || col > 66)
        return -1;
    return (row - listFirstRow) * 6 + (col - firstCellCol) / 13;
}

uint16_t todayDosDate() {
    platform::DateTime t = platform::now();
    return dos::packDate(t.year, t.month, t.day);
}

// The entry in findBlock into the cell at the cursor; false when this pass
// does not list it.
bool fillCell() {
    const settings::SettingsRecord& r = settings::record;
    const dos::FindBlock& found = cells.findBlock;
    uint8_t attr, status;
    // A name that begins with a dot is a hidden entry; listed at all only
    // while the dot-files are shown, it is then listed as any other.
    const uint8_t attributes = found.attributes & ~dos::attrHidden;
    if (cells.scanPass == 0) {
        if (attributes != dos::attrDirectory) return false;
        attr = r.hiliteColor;
        status = statusDirectory;
    } else {
        if (attributes == dos::attrDirectory) return false;
        attr = r.normalColor;
        status = statusPlain;
        if (found.date == todayDosDate()) {
            attr = r.todayColor;
            status = statusToday;
        }
    }
    // The name as the find call leaves it in the name field: the name, its
    // terminating NUL, then the blanks the field was cleared with.
    size_t length = strnlen(found.name, nameColumns);
    const int at = cellIndex(ui::screen.cursorRow, ui::screen.cursorCol);
    ui::locateCursor();
    for (int i = 0; i < nameColumns; ++i) {
        uint8_t ch = static_cast<size_t>(i) < length    ? static_cast<uint8_t>(found.name[i])
                     : static_cast<size_t>(i) == length ? 0
                                                        : ' ';
        ui::putWord(ch, attr);
    }
    ui::putWord(status, attr);
    if (at >= 0) {
        cells.entries[static_cast<size_t>(at)] = {found.hostName, found.id};
        cells.pageDir = found.hostDir;
    }
    ++cells.cellCount;
    ui::screen.textAttr = r.listColor;
    return true;
}

std::string searchMask() {
    const char* mask = settings::record.fileMask;
    return std::string(mask, strnlen(mask, sizeof settings::record.fileMask));
}

// Back on the start drive after a drive error. When the directory that drive
// was in has gone, the start directory (or the root) is taken instead, so the
// scan that follows has something it can read.
void returnToStartDrive() {
    uint8_t drive = settings::dataDir.startDrive;
    dos::selectDrive(drive);
    std::string dir;
    if (dos::getCurrentDirectory(drive, dir) == dos::ok &&
        dos::changeDirectory(("\\" + dir).c_str()) == dos::ok)
        return;
    if (dos::changeDirectory(("\\" + settings::dataDir.startDirectory).c_str()) == dos::ok) return;
    dos::changeDirectory("\\");
}

void driveError() {
    ui::beep();
    cells.scanFailed = 1;
    {
        ui::KeepScreen kept;
        ui::setWindow(1, 1, 2, 40);
        ui::saveWindow();
        ui::gotoRC(1, 1);
        ui::screen.textAttr = 0x40;
        ui::writeText("  Drive Error ");
        for (int i = 0; i < 5; ++i) ui::shortDelay();
        ui::restoreWindow();
    }
    returnToStartDrive();
    if (cells.driveErrorCount < 255) ++cells.driveErrorCount;
    if (cells.driveErrorCount < 3) cells.scanRetry = 1;
}

// The hidden attribute in a search's attributes while dot-files are shown.
uint8_t dotFiles() {
    return cells.showDotFiles ? dos::attrHidden : 0;
}

// One pass over the directory into the page from the cursor on: from a find
// first with `attributes`, or (continuing) from a find next on the search
// state findBlock holds.
PassEnd scanPassRun(uint8_t attributes, bool continuing) {
    ui::hideMouse();
    ui::screen.textAttr = settings::record.listColor;
    blankCurrentName();
    uint16_t code;
    if (continuing) {
        code = dos::findNext(cells.findBlock);
        cells.lastFindResult = static_cast<uint8_t>(code);
    } else {
        code = dos::findFirst(searchMask().c_str(), attributes | dotFiles(), cells.findBlock);
        // Nothing matching the mask is an empty list, not a drive error.
        if (code == dos::fileNotFound) code = dos::noMoreFiles;
    }
    PassEnd end = PassEnd::noMoreEntries;
    while (code == dos::ok) {
        countEntry();
        takeFoundName();
        if (fillCell()) nextCell();
        if (ui::screen.cursorRow >= 24) {
            cells.morePages = 1;
            end = PassEnd::pageFull;
            break;
        }
        blankCurrentName();
        code = dos::findNext(cells.findBlock);
        cells.lastFindResult = static_cast<uint8_t>(code);
    }
    if (code != dos::ok && code != dos::noMoreFiles && !cells.morePages) {
        driveError();
        end = PassEnd::driveError;
    }
    ui::showMouse();
    return end;
}

void writeAt(int row, int col, const char* text) {
    ui::gotoRC(row, col);
    ui::writeText(text);
}

// Row 1, columns 1-65 blanked in textAttr.
void clearInfoLine() {
    ui::setWindow(1, 1, 1, 65);
    ui::clearWindow();
}

void writeFileLine(uint64_t size, uint16_t date, uint16_t time) {
    ui::screen.textAttr = settings::record.hiliteColor;
    clearInfoLine();
    // The colon of "FILE SIZE:" covers the field's first column, so the size
    // is made to fit the eight that stay visible.
    char number[10];
    number[0] = ' ';
    numberText(size, 8, number + 1);
    writeAt(1, 28, number);
    writeAt(1, 1, cells.currentName);
    writeAt(1, 19, "FILE SIZE:");
    int day = date & 0x1F, month = (date >> 5) & 0x0F, year = (date >> 9) + 1980;
    int hour = time >> 11, minute = (time >> 5) & 0x3F;
    const char* ampm = "AM";
    if (hour > 12) {
        hour -= 12;
        ampm = "PM";
    }
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s %2d %4d %2d:%02d %s",
                  monthNames[(month >= 1 && month <= 12 ? month : 1) - 1], day, year, hour, minute,
                  ampm);
    writeAt(1, 41, stamp);
}

}  // namespace

uint8_t cellStatus(int row, int col) {
    return platform::cellAt(row, col + statusColumn).ch;
}

void scanDirectory() {
    cells.scanFailed = 0;
    showFreeSpace();
    cells.morePages = 0;
    cells.cellCount = 0;
    list.endHits = 0;
    list.firstPage = 1;
    list.pageNumber = 0;
    ui::gotoRC(listFirstRow, firstCellCol);
    cells.scanPass = 0;
    PassEnd end = scanPassRun(dos::attrDirectory | dos::searchOnlyDirectories, false);
    if (cells.scanFailed) {
        // The main loop starts over, now on the start drive; a start drive
        // that cannot be read either ends with an empty list, not a loop.
        if (cells.failedScans < 255) ++cells.failedScans;
        cells.scanRetry = cells.failedScans < 3;
        cells.driveUnreadable = !cells.scanRetry;
        return;
    }
    cells.failedScans = 0;
    cells.driveUnreadable = 0;
    // A page filled by directories alone is continued by page down in the
    // directory pass; the files follow there.
    if (end == PassEnd::pageFull) return;
    cells.scanPass = 1;
    scanPassRun(0, false);
}

void continueScan() {
    PassEnd end = scanPassRun(0, true);
    if (end == PassEnd::noMoreEntries && cells.scanPass == 0 &&
        cells.lastFindResult == dos::noMoreFiles) {
        cells.scanPass = 1;
        scanPassRun(0, false);
    }
}

void readCellName() {
    ui::readScreenText(cells.currentName);
    cells.currentEntry = {};
    const int at = cellIndex(ui::screen.cursorRow, ui::screen.cursorCol);
    if (at < 0 || nameEmpty(cells.currentName)) return;
    const CellEntry& e = cells.entries[static_cast<size_t>(at)];
    cells.currentEntry = {cells.pageDir, e.name, e.id};
}

uint16_t openCurrent(dos::Handle& handle) {
    if (!cells.currentEntry.empty())
        return dos::openEntry(cells.currentEntry, dos::openRead, handle);
    return dos::openFile(cells.currentName, dos::openRead, handle);
}

uint16_t examineCurrent(uint8_t& attributes, uint64_t& size) {
    if (!cells.currentEntry.empty()) return dos::examineEntry(cells.currentEntry, attributes, size);
    size = 0;
    return dos::getAttributes(cells.currentName, attributes);
}

std::string currentHostPath() {
    return cells.currentEntry.empty() ? dos::hostPath(cells.currentName)
                                      : cells.currentEntry.host();
}

void nextCell() {
    ui::hideMouse();
    int row = ui::screen.cursorRow, col = ui::screen.cursorCol + 13;
    if (col >= 75) {
        col = firstCellCol;
        ++row;
    }
    if (row <= 24) {
        ui::screen.cursorRow = static_cast<int8_t>(row);
        ui::screen.cursorCol = static_cast<uint8_t>(col);
    }
    ui::setCursor();
    ui::showMouse();
}

bool findNextMarked(Step step, char* second) {
    for (;;) {
        uint8_t status = cellStatus(ui::screen.cursorRow, ui::screen.cursorCol);
        if (status == statusMarked || status == statusMarkedToday) {
            readCellName();
            if (second) std::memcpy(second, cells.currentName, nameColumns + 1);
            return true;
        }
        paintCell(settings::record.normalColor);
        if (step == Step::cursorRight) {
            cursorRight();
            if (list.atEnd) return false;
        } else {
            int row = ui::screen.cursorRow, col = ui::screen.cursorCol;
            nextCell();
            if ((row == ui::screen.cursorRow && col == ui::screen.cursorCol) ||
                ui::screen.cursorRow > listLastRow)
                return false;
        }
        readCellName();
        if (nameEmpty(cells.currentName)) return false;
    }
}

void freeSpaceQuery(uint8_t drive) {
    uint64_t total = 0, free = 0;
    if (dos::freeSpace(drive, total, free) != dos::ok) {
        ui::beep();
        ui::beep();
        return;
    }
    cells.totalBytes = total;
    cells.freeBytes = free;
}

void showFreeSpace() {
    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::gotoRC(1, 69);
    freeSpaceQuery(dos::currentDrive());
    writeNineColumns(cells.freeBytes);
}

void fileInfoLine() {
    ui::KeepScreen kept;
    readCellName();
    uint8_t attributes = 0;
    uint64_t size = 0;
    bool readable = !nameEmpty(cells.currentName) &&
                    dos::examineEntry(cells.currentEntry, attributes, size) == dos::ok;
    if (readable && attributes == dos::attrDirectory) {
        ui::screen.textAttr = 0x70;
        clearInfoLine();
        writeAt(1, 2, "DIRECTORY \xBA");
        return;
    }
    dos::Handle handle = -1;
    if (readable && dos::openEntry(cells.currentEntry, dos::openRead, handle) == dos::ok) {
        uint16_t date = 0, time = 0;
        dos::seekFile(handle, 0, 2, size);
        dos::getFileTime(handle, date, time);
        dos::closeFile(handle);
        writeFileLine(size, date, time);
        return;
    }
    clearInfoLine();
    if (cells.driveUnreadable && nameEmpty(cells.currentName)) {
        // The drive gave nothing to list: say so where the entry would be.
        ui::screen.textAttr = 0x40;
        writeAt(1, 1, "  Drive Error ");
    } else {
        writeAt(1, 2, "This is not a Valid Text File!");
    }
}

void numberText(uint64_t value, int width, char* out) {
    uint64_t limit = 1;
    for (int i = 0; i < width && limit <= UINT64_MAX / 10; ++i) limit *= 10;
    char text[48];
    if (value < limit) {
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    } else {
        // Shown one decimal down, never up: free space is not overstated.
        static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
        uint64_t unit = 1000;
        int u = 0;
        while (u < 5 && value / unit >= 1000) {
            unit *= 1000;
            ++u;
        }
        std::snprintf(text, sizeof text, "%llu.%llu %s",
                      static_cast<unsigned long long>(value / unit),
                      static_cast<unsigned long long>(value % unit / (unit / 10)), units[u]);
    }
    std::snprintf(out, static_cast<size_t>(width) + 1, "%*s", width, text);
}

void writeNineColumns(uint64_t value) {
    char text[10];
    numberText(value, 9, text);
    ui::writeText(text);
}

}  // namespace browser
