// The print job: which files are printed, the chunked read of each file into
// the shared file buffer through the byte rules (byte_rules.h), with the
// reaction to printer trouble and to Esc after each byte.
#pragma once

#include <cstdint>

#include "browser/frame.h"
#include "ui/progress.h"

namespace print {

constexpr uint32_t printChunkSize = 47100;
constexpr uint16_t pageLength = 60;
constexpr uint8_t printerWidth = 80;

struct JobState {
    uint8_t columnCount = 0;     // bytes counted since the last line end
    uint16_t pageLineCount = 0;  // lines counted on the current page
    // Line ends since the last byte other than CR, LF and blank. Kept across
    // files and jobs; the page count gives it back as it found it, and the
    // redirect counts in a TextRun of its own.
    uint8_t blankRunCount = 0;
    // The next line to be numbered. Counted on past 65,535: a long file's
    // numbers never start again.
    uint32_t lineNumber = 1;
    uint16_t pageNumber = 1;       // page of the current file
    uint16_t startPage = 1;        // output begins with this page
    uint16_t lastPage = 0;         // with a page range, the job ends after this page
    uint8_t outputSuppressed = 0;  // pages before startPage: nothing reaches the printer
    uint8_t rangeDone = 0;         // the last page of the range is complete
    uint8_t singleFileJob = 0;     // no further marked file after this one
    uint8_t markedFound = 0;       // a marked file was found in this job
    // newPage printed the number of the line that follows (output resumed at
    // this page end), so the line end that completed the page adds none.
    uint8_t numberPrinted = 0;
    // A line end was taken and the next line's number is owed: it is printed
    // before the first byte of that line reaches the printer, and never when
    // the file ends first (no number without a line).
    uint8_t numberOwed = 0;
    // The page just completed ended with an LF of the file, not inside a
    // line the printer wrapped: the next byte begins a line.
    uint8_t pageEndedAtLineEnd = 0;
    // This job prints the page range of Ctrl-P: it ends after lastPage.
    uint8_t pageRangeActive = 0;
};
extern JobState job;

// Started by the command loop after the print menu chose print, or for the
// page range of Ctrl-P. Returns with printerStatus 0, and what the main
// screen needs: its decorations and path line again, where the print status
// stood, or a full redraw after "File not found!".
browser::Redraw printJob(bool pageRange = false);

// The status window of a job over the top of the main screen: the file, its
// page, how to stop.
ui::ProgressBox printStatusBox();

enum class FileOutcome : uint8_t {
    done,      // end of the file (or "T" at the Esc prompt)
    endJob,    // the job ends: give-up at the trouble prompt, Esc, range done
    notFound,  // could not be opened or read: "File not found!" was shown
};
// Prints browser::cells.currentName from its first byte.
FileOutcome printFile();

// No file marked: confirm or replace the name under the cursor. False when
// cancelled.
bool confirmPrintName();

}  // namespace print
