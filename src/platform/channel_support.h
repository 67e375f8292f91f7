// What the printer channels share: writing to a descriptor that may be a
// FIFO whose reader is slow or gone, waiting for a printer together with the
// keyboard and the stop requests, naming printouts, and what the channels
// keep between print jobs for the program to take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "printout/pdf_output.h"

namespace platform::channel {

// Status register values of a port that answers without an lp driver:
// ready (no error, selected, not busy), and not ready (error line active,
// no paper end).
constexpr uint8_t statusReady = 0xD8, statusNotReady = 0x00;
constexpr size_t blockSize = 64 * 1024;
// A printer that is a plain file takes bigger blocks: fewer system calls,
// and nobody waits for the bytes in between.
constexpr size_t fileBlockSize = 256 * 1024;
// A printout is handed its bytes in small blocks: one byte can make a page,
// and the program looks for a key or a stop between blocks.
constexpr size_t pdfBlockSize = 4096;
// A printer that takes no byte for this long reads as off line.
constexpr uint64_t offlineAfterMicros = 3000000;
// At the end of the program a printer that takes nothing is waited for this
// long at most.
constexpr uint64_t lastFlushMicros = 1000000;

constexpr const char* pdfPrefix = "pdf:";
// Without a printer device and without QUILLMARK_LPT, the port is a
// printout in the user's documents directory, one file for each print job,
// named after the first file printed and the time the job began.
constexpr const char* documentsPort = "pdf:";

// What the channels keep between print jobs for the program to take.
struct ChannelState {
    // The first parallel port instead of QUILLMARK_LPT (qmcl --pdf).
    std::string parallelPortOverride;
    // The printout last put in the documents directory, until taken.
    std::string documentsPrintout;
    // The PDF printout last finished, until taken for its notice.
    std::string finishedPrintout;
    // What the printer model skipped in the printouts, until taken.
    std::vector<std::string> printoutNotes;
};
extern ChannelState channelState;

uint64_t nowMicros();
std::string describe(const std::string& what, int error);

// Opens a printer path for appending. FIFOs are opened without waiting for
// a reader (no reader: the open fails with ENXIO), and stay non-blocking: a
// reader that takes nothing is waited for in poll(), together with the
// keyboard and the stop requests, never inside a write.
int openAppend(const std::string& path, bool create);

enum class Push : uint8_t { done, blocked, failed };
// Writes what the printer takes of a gathered block now; what it does not
// take stays at the block's start. `failed` with errno set.
Push pushBlock(int fd, GatheringPort& g, uint64_t& lastTaken);
// Writes a gathered block, waiting for a slow printer but never past a
// stop request or `until`; what cannot be written stays at its start.
// False with errno set on failure (ETIMEDOUT: the printer took nothing).
bool writeBlock(int fd, GatheringPort& g, uint64_t until, bool stoppable);
// Something other than the printer asks for the program: a key typed, a
// stop asked for.
bool programWanted(int inputFd);
// Waits until the printer can take bytes, input arrives, a stop is asked
// for, or `until` passes.
void waitForPrinter(int fd, int inputFd, uint64_t until);

// The options of every printout: stopped by a stop request, the form as
// QUILLMARK_PDF_FORM asks.
printout::PdfOptions printoutOptions();
// "pdf:DIR/" or "pdf:DIR" for a directory that is there: a new printout in
// it for each job, named as those of a machine without a printer. The
// directory, without the trailing '/'; empty for a file.
std::string printoutDirectoryOf(const std::string& path);
// The documents directory as xdg-user-dir finds it, else the home directory.
std::string documentsDirectory();
// A name from the program's file name for a file of its own.
std::string printoutNameOf(const std::string& printed);
// The local time as it stands in a printout's name.
std::string timeStamp();
// What the printer model skipped in a printout, kept for the program.
void keepPrintoutNotes(const printout::PdfPrintout& pdf);

}  // namespace platform::channel
