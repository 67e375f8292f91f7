// The print job: which files are printed, the chunked read of each file into
// the shared file buffer, and the rules every byte passes on its way to the
// paper (box translation, form-feed removal, control-character filter,
// blank-line squeezing, column and line counting, 60-line pages, line
// numbers), with the reaction to printer trouble and to Esc after each byte.
#pragma once

#include <csignal>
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
    // files and jobs; the page count and the redirect share it.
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
    uint8_t abortChoice = 0;       // Esc prompt: 0 continue, 1 this file, 2 all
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
    // What happens when a page is full; null is newPage. The companion
    // and the page count have page ends of their own.
    void (*pageEnd)() = nullptr;
    // Count only: the rules run but nothing is sent (the page count).
    uint8_t countOnly = 0;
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

// The rules a file byte passes before line numbering: box translation, form
// feed, filter, squeezing, the CR at the start of a line, column and line
// counting and the page end. Returns true for an LF of the file that was
// kept (the line-number point). Shared by the companion and the page count.
bool printByteRules(uint8_t byte);
// printByteRules over the bytes of a chunk, with the counters and settings
// held through the run: stops after the byte that leaves printerStatus
// non-zero or puts a key in the type-ahead buffer, and after the run of
// plain bytes (or the line end) during which `stop` was set. Returns the
// bytes done. The page end is job.pageEnd's, as for each byte.
uint32_t printByteRulesRun(const uint8_t* bytes, uint32_t count,
                           const volatile std::sig_atomic_t& stop);
// The rules of the text itself, for a copy of a file in a file (the
// redirect): box translation, form feeds out, the filter, and in print modes
// 2 and 3 the squeezing of blank runs, counted here on carriage returns: a
// CR past the limit goes, and with it the LF that follows it, in this chunk
// or at the start of the next. Nothing that belongs to paper (no column or
// line counting, no CR held back, no pages). The count and the pending LF
// live in `run`, so the result does not depend on where the reads end, nor
// on anything printed before.
struct TextRun {
    uint8_t blankRunCount = 0;
    bool dropLineFeed = false;  // the last chunk ended in a dropped CR
};
// The kept bytes of `count` input bytes go to `out` (room for `count`);
// returns their number.
uint32_t textRulesRun(const uint8_t* in, uint32_t count, uint8_t* out, TextRun& run);
// The line number at the start of a line: its digits through the DOS printer
// device.
void printLineNumber();
// The next line's number: owed until a byte of that line is printed
// (counted on at once while pages are being skipped).
void oweLineNumber();
// Prints the owed number, if one is owed.
inline void payLineNumber() {
    if (job.numberOwed) {
        job.numberOwed = 0;
        printLineNumber();
    }
}
// No file marked: confirm or replace the name under the cursor. False when
// cancelled.
bool confirmPrintName();

}  // namespace print
