// The print job and the rules every file byte passes on its way to the paper.
#include "print/print_job.h"

#include <cstring>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "browser/mainloop.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/variant.h"
#include "print/box.h"
#include "print/codes.h"
#include "print/header.h"
#include "print/page_range.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace print {

JobState job;

namespace {

platform::StateReset resetJob([] { job = JobState{}; });

// The file-name box when nothing is marked: a name of up to 65 characters.
ui::LineBuffer nameBuffer;

struct KeptCursor {
    int8_t row;
    uint8_t col;
};
KeptCursor keepCursor() {
    return {ui::screen.cursorRow, ui::screen.cursorCol};
}
void putCursorBack(KeptCursor c) {
    ui::screen.cursorRow = c.row;
    ui::screen.cursorCol = c.col;
    ui::setCursor();
}

constexpr uint8_t blankRunLimitMode2 = 2, blankRunLimitMode3 = 1;
constexpr uint32_t busyMarkBytes = 256;

// Row 2 of the screen while a file prints: its name, the page, how to stop.
void showPrintStatus() {
    KeptCursor cursor = keepCursor();
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::setWindow(1, 1, 3, 78);
    ui::clearWindow();
    ui::gotoRC(2, 45);
    ui::writeText(" Printing.. Press [Esc] to abort");
    ui::gotoRC(2, 1);
    ui::writeText(" ");
    ui::writeText(browser::cells.currentName);
    ui::gotoRC(2, 20);
    ui::writeText(" PAGE # : ");
    job.pageNumber = 1;
    ui::gotoRC(2, 30);
    ui::writeNumber(job.pageNumber, 5);
    putCursorBack(cursor);
}

// The file could not be opened or read: the job ends at once and the main
// screen is redrawn in full.
void fileNotFound() {
    KeptCursor cursor = keepCursor();
    ui::screen.textAttr = 0x40;
    ui::setWindow(1, 1, 3, 78);
    ui::clearWindow();
    ui::gotoRC(2, 2);
    ui::writeText(browser::cells.currentName);
    ui::screen.windowLeft = 2;
    ui::writeText("\rFile not found!  Press a key");
    ui::beep();
    ui::waitKeyOrClick();
    ui::waitButtonsUp();
    ui::flushKeys();
    putCursorBack(cursor);
}

enum class ChunkEnd : uint8_t { endOfFile, restart, endJob, readFailed };

// Steps through the file a chunk at a time, checking the printer and the
// keyboard after every byte.
ChunkEnd printChunks(dos::Handle handle) {
    uint8_t* const buffer = platform::fileBuffer;
    for (;;) {
        uint32_t count = 0;
        if (dos::readFile(handle, buffer, printChunkSize, count) != dos::ok)
            return ChunkEnd::readFailed;
        if (count == 0) return ChunkEnd::endOfFile;
        for (uint32_t i = 0; i < count; ++i) {
            // Pages being skipped send nothing, yet the job is busy, not
            // waiting for the user.
            if ((i & (busyMarkBytes - 1)) == 0) platform::noteBusy();
            printByte(buffer[i]);
            if (job.rangeDone) return ChunkEnd::endJob;
            if (printer.printerStatus != 0) {
                printerErrorPrompt();
                return printer.printerStatus == 5 ? ChunkEnd::endJob : ChunkEnd::restart;
            }
            checkAbortKey();
            if (job.abortChoice == 1) return ChunkEnd::endOfFile;
            if (job.abortChoice == 2) {
                printerSendFormFeed();
                return ChunkEnd::endJob;
            }
        }
        if (count < printChunkSize) return ChunkEnd::endOfFile;
    }
}

}  // namespace

bool printByteRules(uint8_t b) {
    const settings::SettingsRecord& r = settings::record;
    if (r.userBoxGraphicsOn) b = boxTranslate(b);
    // Pages are made by counting only: a form feed of the file never reaches
    // the printer.
    if (b == 0x0C) return false;
    if (r.filterOn && b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) return false;
    if (r.printMode == 2 || r.printMode == 3) {
        if (b == 0x0A) {
            job.columnCount = 0;
            // Held at its top so a very long run of empty lines stays one run.
            if (job.blankRunCount < 0xFF) ++job.blankRunCount;
            if (job.blankRunCount > (r.printMode == 2 ? blankRunLimitMode2 : blankRunLimitMode3))
                return false;
        } else if (b != 0x0D && b != ' ') {
            job.blankRunCount = 0;
        }
    }
    // A CR at the start of a line is counted but not sent.
    if (!job.countOnly && !(job.columnCount == 0 && b == 0x0D)) printerSendByte(b);
    bool lineEnd = b == 0x0A;
    // The printer wraps a line past 80 columns by itself; that wrap is a line.
    if (++job.columnCount > printerWidth) lineEnd = true;
    if (lineEnd) {
        job.columnCount = 0;
        if (++job.pageLineCount >= pageLength) {
            job.pageLineCount = 0;
            job.numberPrinted = 0;
            if (job.pageEnd)
                job.pageEnd();
            else
                newPage();
            if (job.rangeDone) return false;
        }
    }
    return b == 0x0A;
}

void printByte(uint8_t b) {
    bool keptLineFeed = printByteRules(b);
    bool alreadyNumbered = job.numberPrinted != 0;
    job.numberPrinted = 0;
    if (!keptLineFeed || alreadyNumbered || !settings::record.lineNumbersOn) return;
    if (job.outputSuppressed == 1)
        ++job.lineNumber;
    else
        printLineNumber();
}

void printLineNumber() {
    if (!variant::dosDeviceBuild) printerSendByte(0x0D);
    static constexpr uint16_t places[5] = {10000, 1000, 100, 10, 1};
    bool leading = true;
    for (uint16_t place : places) {
        uint8_t digit = static_cast<uint8_t>(job.lineNumber / place % 10);
        if (digit != 0) leading = false;
        printerSendByteViaDos(leading ? ' ' : static_cast<uint8_t>('0' + digit));
    }
    printerSendByte(' ');
    ++job.lineNumber;
}

void checkAbortKey() {
    job.abortChoice = 0;
    platform::Key key = 0;
    // An empty buffer needs no emptying; keys not yet decoded (a lone Esc
    // waiting to be told from a sequence) must survive to the next look.
    if (!ui::peekKey(key)) return;
    ui::flushKeys();
    if (key != platform::keys::esc) return;

    KeptCursor cursor = keepCursor();
    ui::screen.textAttr = ui::screen.menuColor;
    ui::setWindow(11, 0, 13, 79);
    ui::saveWindow();
    ui::gotoRC(12, 0);
    ui::writeText("                    [Esc] Abort ALL  [T]his file or  [C]ontinue         ");
    for (int i = 0; i < 5; ++i) ui::shortDelay();
    ui::flushKeys();
    ui::screen.textAttr = settings::record.hiliteColor;
    for (;;) {
        uint8_t ch = ui::toUpper(platform::keyChar(ui::readKey()));
        if (ch == 0x1B) {
            job.abortChoice = 2;
            break;
        }
        if (ch == 'T') {
            job.abortChoice = 1;
            ui::beep();
            break;
        }
        if (ch == 'C') break;
    }
    ui::restoreWindow();
    putCursorBack(cursor);
}

bool confirmPrintName() {
    char* name = browser::cells.currentName;
    const KeptCursor cell = keepCursor();
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::setWindow(cell.row - 1, cell.col - 1, cell.row + 1, cell.col + 13);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(cell.row, cell.col);
    ui::writeText(name);
    ui::showCursor();

    // The key stays waiting: when it starts a new name, it is its first
    // character.
    platform::Key key = 0;
    while (!ui::peekKey(key)) {
    }
    bool cancelled = platform::keyChar(key) == 0x1B;
    if (!cancelled && platform::keyChar(key) != 0x0D) {
        std::memset(name, ' ', 65);
        name[65] = 0;
        ui::restoreWindow();
        ui::screen.textAttr = settings::record.hiliteColor;
        ui::setWindow(cell.row - 1, 1, cell.row + 1, 69);
        ui::saveWindow();
        ui::drawFrame();
        ui::gotoRC(cell.row, 2);
        nameBuffer.capacity = 65;
        ui::readLine(nameBuffer);
        if (nameBuffer.count == 255) {
            cancelled = true;
        } else {
            std::memcpy(name, nameBuffer.text, nameBuffer.count);
            name[nameBuffer.count] = 0;
        }
    }
    ui::restoreWindow();
    ui::hideCursor();
    ui::flushKeys();
    job.singleFileJob = 1;
    putCursorBack(cell);
    return !cancelled;
}

FileOutcome printFile() {
    const settings::SettingsRecord& r = settings::record;
    const KeptCursor searchPosition = keepCursor();
    for (;;) {
        if (job.startPage == 1) job.outputSuppressed = 0;
        ui::flushKeys();
        job.columnCount = 0;
        job.lineNumber = 1;

        dos::Handle handle = -1;
        if (dos::openFile(browser::cells.currentName, dos::openRead, handle) != dos::ok) {
            fileNotFound();
            return FileOutcome::notFound;
        }
        takeHeaderClock();
        showPrintStatus();

        job.pageLineCount = 0;
        if (r.headerOff == 0) {
            // The header stands at the top of the file even when the pages
            // under it are being skipped.
            uint8_t suppressed = job.outputSuppressed;
            job.outputSuppressed = 0;
            printHeader();
            job.outputSuppressed = suppressed;
            job.pageLineCount = 5;
        }
        if (r.lineNumbersOn) {
            if (job.outputSuppressed == 1)
                ++job.lineNumber;
            else
                printLineNumber();
        }

        ChunkEnd end = printChunks(handle);
        dos::closeFile(handle);
        switch (end) {
            case ChunkEnd::restart:
                printerSendSetupCodes();
                continue;
            case ChunkEnd::endJob:
                putCursorBack(searchPosition);
                return FileOutcome::endJob;
            case ChunkEnd::readFailed:
                fileNotFound();
                return FileOutcome::notFound;
            case ChunkEnd::endOfFile:
                break;
        }
        printerSendFormFeed();
        putCursorBack(searchPosition);
        return FileOutcome::done;
    }
}

void printJob() {
    const settings::SettingsRecord& r = settings::record;
    const bool rangeEntry = browser::loop.pageRangeActive != 0;
    if (!rangeEntry) job.outputSuppressed = 0;
    job.singleFileJob = 0;
    job.markedFound = 0;
    job.rangeDone = 0;
    const KeptCursor startCell = keepCursor();
    const uint8_t savedAttr = ui::screen.textAttr;
    ui::screen.textAttr = r.hiliteColor;
    ui::gotoRC(browser::listFirstRow, 1);

    bool notFound = false;
    [&] {
        // The parallel-port build sends nothing to a printer that is not ready.
        if (!variant::dosDeviceBuild) {
            printerQueryStatus();
            if (printer.printerState != 0) return;
        }
        printerSendSetupCodes();
        if (rangeEntry) job.outputSuppressed = 1;
        for (;;) {
            bool found = false;
            if (!rangeEntry) {
                found = browser::findNextMarked();
                if (found)
                    job.markedFound = 1;
                else
                    job.singleFileJob = 1;
            }
            browser::paintCell(r.normalColor);
            if (job.markedFound == 0) {
                putCursorBack(startCell);
                browser::readCellName();
                if (!confirmPrintName()) return;
                if (rangeEntry && !pageRangeDialog()) {
                    // Cancelled before anything printed: the end code still
                    // puts the printer back as the setup codes found it.
                    job.outputSuppressed = 0;
                    return;
                }
                notFound = printFile() == FileOutcome::notFound;
                return;
            }
            if (!found) return;
            // Unmarked as it is printed; the next cell is where the search
            // for the next marked file goes on.
            browser::toggleMark();
            browser::nextCell();
            FileOutcome outcome = printFile();
            notFound = outcome == FileOutcome::notFound;
            if (outcome != FileOutcome::done || job.singleFileJob == 1) return;
        }
    }();

    if (notFound) {
        browser::loop.fileNotFoundRedraw = 1;
    } else {
        ui::beep();
        if (printer.printerStatus != 5) {
            if (printer.printerState != 0)
                printerNotReadyNotice();
            else
                printerSendEndCode();
        }
        putCursorBack(startCell);
        ui::screen.textAttr = savedAttr;
        browser::paintCell(r.cursorColor);
        browser::writePathLine();
        putCursorBack(startCell);
    }
    ui::screen.textAttr = savedAttr;
    printer.printerStatus = 0;
    // Pages still being skipped when the job ended (a start page beyond the
    // end of the file) must not swallow the next form feed of the print menu.
    job.outputSuppressed = 0;
    showPrinterFault();
}

}  // namespace print
