// The print job: the files, the chunked read of each, the status line, and
// the reactions to Esc and to printer trouble.
#include "print/print_job.h"

#include <algorithm>
#include <cstring>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/variant.h"
#include "print/byte_rules.h"
#include "print/codes.h"
#include "print/feed.h"
#include "print/header.h"
#include "print/page_range.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace print {

JobState job;

namespace {

// The file-name box when nothing is marked: a name of up to 65 characters.
ui::LineBuffer nameBuffer;

platform::StateReset resetJob([] {
    job = JobState{};
    nameBuffer = ui::LineBuffer{};
});

using ui::keepCursor;
using ui::KeptCursor;
using ui::putCursorBack;

// Input is asked for every inputLookBytes-th byte that goes through the
// machine (see Feed).
constexpr uint32_t inputLookBytes = 64;

// Row 2 of the screen while a file prints: its name, the page, how to stop.
void showPrintStatus() {
    const ui::ProgressBox status = printStatusBox();
    status.open();
    status.text(2, 45, " Printing.. Press [Esc] to abort");
    status.text(2, 1, " ");
    status.text(2, 2, browser::cells.currentName);
    status.text(2, 20, " PAGE # : ");
    job.pageNumber = 1;
    status.number(2, 30, job.pageNumber, 5);
}

// The file could not be opened or read: the job ends at once and the main
// screen is redrawn in full.
void fileNotFound(const char* text = "File not found!  Press a key") {
    ui::ProgressBox box = printStatusBox();
    box.attr = 0x40;
    box.open();
    box.text(2, 2, browser::cells.currentName);
    box.text(3, 2, text);
    ui::beep();
    ui::waitKeyOrClick();
    ui::waitButtonsUp();
    ui::flushKeys();
}

// A key was waiting while printing: it is taken, and Esc asks what to abort.
KeyReaction keyWhilePrinting(platform::Key key) {
    ui::flushKeys();
    if (key != platform::keys::esc) return KeyReaction::goOn;
    switch (ui::askWhileWorking(
        "                    [Esc] Abort ALL  [T]his file or  [C]ontinue         ", "\x1BTC")) {
        case 0x1B:
            printerSendFormFeed();
            return KeyReaction::stopJob;
        case 'T':
            ui::beep();
            return KeyReaction::stopFile;
        default:
            return KeyReaction::goOn;
    }
}

enum class ChunkEnd : uint8_t { endOfFile, restart, endJob, readFailed };

// Feeds the file through the rules, and asks what to do when the printer
// refuses a byte.
ChunkEnd printChunks(dos::Handle handle) {
    const Feed feed{
        {newPage, true, true}, printChunkSize, inputLookBytes, nullptr, keyWhilePrinting};
    switch (feedFile(handle, feed)) {
        case FeedEnd::endOfFile:
        case FeedEnd::stopped:
            return ChunkEnd::endOfFile;
        case FeedEnd::readFailed:
            return ChunkEnd::readFailed;
        case FeedEnd::printer:
            printerErrorPrompt();
            return printer.printerStatus == statusGivenUp ? ChunkEnd::endJob : ChunkEnd::restart;
        case FeedEnd::rangeDone:
        case FeedEnd::stoppedJob:
            break;
    }
    return ChunkEnd::endJob;
}

}  // namespace

ui::ProgressBox printStatusBox() {
    return {1, 1, 3, 78, settings::record.hiliteColor};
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
    const platform::Key key = ui::waitForKey();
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
            // A name typed is the file DOS finds by it, not the cell's.
            browser::cells.currentEntry = {};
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
        // Page 0 means the first page too: otherwise the first page would be
        // skipped without ever being printed.
        if (job.startPage <= 1) job.outputSuppressed = 0;
        ui::flushKeys();
        job.columnCount = 0;
        job.lineNumber = 1;
        job.numberOwed = 0;

        dos::Handle handle = -1;
        if (browser::openCurrent(handle) != dos::ok) {
            fileNotFound();
            return FileOutcome::notFound;
        }
        if (platform::printsInto(browser::currentHostPath())) {
            // The printer appends to this very file: read while it grows by
            // what is printed, it would never end and would fill the disk.
            dos::closeFile(handle);
            fileNotFound("The printer prints into this file!  Press a key");
            return FileOutcome::notFound;
        }
        platform::namePrintJob(browser::cells.currentName);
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
        if (r.lineNumbersOn) oweLineNumber();

        ChunkEnd end = printChunks(handle);
        // A number owed after the last line end has no line.
        job.numberOwed = 0;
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

browser::Redraw printJob(bool pageRange) {
    const settings::SettingsRecord& r = settings::record;
    const bool rangeEntry = pageRange;
    job.pageRangeActive = pageRange ? 1 : 0;
    if (!rangeEntry) job.outputSuppressed = 0;
    job.singleFileJob = 0;
    job.markedFound = 0;
    job.rangeDone = 0;
    const KeptCursor startCell = keepCursor();
    const uint8_t savedAttr = ui::screen.textAttr;
    ui::screen.textAttr = r.hiliteColor;
    ui::gotoRC(browser::listFirstRow, 1);

    // One print job is one job for the printer's spooler too, through every
    // question it asks.
    platform::beginPrintJob();
    // Ended by a signal in the middle: the form feed and the end code, as
    // when the user aborts it all.
    platform::beforeEndBySignal = [] {
        job.outputSuppressed = 0;
        printerSendFormFeed();
        printerSendEndCode();
    };
    bool notFound = false;
    [&] {
        // The parallel-port build sends nothing to a printer that is not ready.
        if (!variant::dosDeviceBuild) {
            printerQueryStatus();
            if (printer.printerState != stateReady) return;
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
                if (!confirmPrintName() || (rangeEntry && !pageRangeDialog())) {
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
    platform::beforeEndBySignal = nullptr;

    if (!notFound) {
        ui::beep();
        if (printer.printerStatus != statusGivenUp) {
            if (printer.printerState != stateReady)
                printerNotReadyNotice();
            else
                printerSendEndCode();
        }
        putCursorBack(startCell);
        ui::screen.textAttr = savedAttr;
        browser::paintCell(r.cursorColor);
    }
    ui::screen.textAttr = savedAttr;
    printer.printerStatus = statusAccepted;
    // Pages still being skipped when the job ended (a start page beyond the
    // end of the file) must not swallow the next form feed of the print menu.
    job.outputSuppressed = 0;
    job.pageRangeActive = 0;
    platform::endPrintJob();
    showPrinterFault();
    // The print status window stood over the menu bar; the main screen waits
    // for the next command with its bar and path line back.
    return notFound ? browser::Redraw::full : browser::Redraw::decor;
}

}  // namespace print
