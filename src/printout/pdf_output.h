// Printed forms as a PDF: the printer stream goes through the printer model
// (fx_printer.h) and each form it finishes becomes one page, drawn with
// cairo in a monospaced font that covers the PC character set (DejaVu Sans
// Mono), in the pitch and style the codes chose; the line and block
// graphics are drawn as strokes and fills that join their neighbours.
//
// The page is 8.5 inches wide and as long as the form; with `fanfold` it
// is the whole continuous form instead, 9.5 inches with the tractor strips,
// their holes, and faint perforation lines.
//
// Where the printout goes:
// - a new name or a regular file: the file is written beside the path and
//   takes the path's place only when it is complete, so a failed or
//   abandoned printout leaves what was there before untouched. Where the
//   file system allows, the file being written has no name at all (it is
//   linked in when complete), so not even a killed process leaves a part
//   of one behind; elsewhere it is a hidden ".NAME.XXXXXX" beside the path,
//   which removeUnfinishedPrintouts takes away from a signal handler.
// - "-" (standard output), a FIFO or a character device: written straight
//   through as the pages are made, never replaced (a device node stays a
//   device); also when the path is a symbolic link to one (/dev/stdout).
//   A terminal is refused.
// - anything else is refused with the reason: a directory, a socket, a
//   block device, and a symbolic link to a file. Writing through such a
//   link lets whoever made it choose which file is replaced (a link left
//   in a shared directory), and replacing the link would silently part it
//   from the file the user meant; the file itself can be named instead.
// A stream that gives no form at all makes no file.
//
// A printout is bounded: one that would pass maxPages pages stops there
// with that reason (pdfFault), and draws nothing more.
//
// cairo is loaded when the first PDF is started, not when the program
// starts: it brings a dozen libraries of its own that no other printout
// needs. Where it is missing, starting a PDF fails with that reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace printout {

struct PdfOptions {
    bool fanfold = false;
    // The path is a name to take, not a file to replace: a file already
    // there is kept, and the printout takes the name with "-2", "-3", ...
    // before its extension instead.
    bool keepExisting = false;
    // The printout stops, failed, when it would pass this many pages.
    int maxPages = 100000;
    // Asked when a write to a FIFO or a device is cut short by a signal
    // (a reader that takes nothing holds it up): true gives the printout up.
    bool (*stopWanted)() = nullptr;
};

struct PdfPrintout;
// Ends a printout that was not finished: the file beside the path is removed.
struct PdfPrintoutDeleter {
    void operator()(PdfPrintout* pdf) const;
};
using PdfHandle = std::unique_ptr<PdfPrintout, PdfPrintoutDeleter>;

// Starts a printout for `path`. Null, with the reason in `error`, when cairo
// or the file beside the path cannot be had.
PdfHandle startPdf(const std::string& path, const PdfOptions& options, std::string& error);
// More of the printer stream.
void writePdf(PdfPrintout& pdf, const uint8_t* bytes, size_t count);
// The stream has ended: the last form is drawn and the file takes the
// path's place. Returns why it could not, or empty.
std::string finishPdf(PdfPrintout& pdf);
// Where the printout goes when it is finished, in the same directory as
// the path it was started for.
void retargetPdf(PdfPrintout& pdf, const std::string& path);
// The path the printout took when it was finished.
const std::string& pdfPath(const PdfPrintout& pdf);
// Pages drawn so far.
int pdfPages(const PdfPrintout& pdf);
// Why the printout cannot be finished (a write failed, too many pages), or
// empty while it goes well. Once set, nothing more is drawn.
const std::string& pdfFault(const PdfPrintout& pdf);
// Removes the hidden files of printouts under way. Async-signal-safe: for a
// handler that ends the program at once.
void removeUnfinishedPrintouts();
// Whether unfinished printouts may be files without a name (the default).
// Tests turn it off to see the hidden file that is the other way.
void allowNamelessFiles(bool allowed);
// The escapes the model skipped, each described once.
const std::vector<std::string>& pdfSkipped(const PdfPrintout& pdf);

// The strokes of one line-graphics character: for each arm (up, down,
// left, right) 0 none, 1 a single line, 2 a double line.
struct BoxArms {
    uint8_t up = 0, down = 0, left = 0, right = 0;
};
BoxArms boxArms(uint8_t ch);

}  // namespace printout
