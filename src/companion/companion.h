// The command-line companion qmcl: prints the one file named on its command
// line with the settings the interactive program saved last, then ends. It
// asks nothing; it shows a window while it prints, a usage box when there is
// no file to print, and a box when the printer is not ready.
//
// Unlike its DOS ancestor it tells its caller how it went (ExitStatus), and
// when nobody sits at a terminal its boxes become one line each for standard
// error and nothing waits for a key.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace companion {

// The size of one read of the file: the whole shared file buffer.
constexpr uint32_t companionChunkSize = platform::fileBufferSize;

enum ExitStatus : int {
    printed = 0,
    printerTrouble = 1,  // not ready or out of paper, at the start or at any byte
    usage = 2,           // no name, a name that cannot be opened, a read error
    stopped = 3,         // Esc, Ctrl-C, SIGINT or SIGTERM: form feed and end code sent
};

struct CompanionState {
    // The name as taken from the command line, and the DOS path that is
    // opened and shown in the header box (the same unless the name was a
    // path of the host, see dosNameFor).
    std::string givenName;
    std::string dosName;
    // A terminal is there: boxes are drawn and wait for a key. Otherwise a
    // box only leaves its one line in `message`.
    bool waitForKey = true;
    // What the last box said, on one line, for standard error.
    std::string message;
    // Pages are counted but never shown.
    uint16_t pageNumber = 1;
    // The printing window is on the screen, over what it saved.
    bool printingWindowOpen = false;
    // The port is a PDF of our own (qmcl --pdf), not a printer: its
    // trouble is said as the file's, not as a printer's.
    bool printout = false;
};
extern CompanionState state;

// Set by SIGINT or SIGTERM (once installStopSignals ran): the print stops as
// with Esc, so the printer is left as the end code puts it.
extern volatile std::sig_atomic_t stopRequested;
// The first SIGINT or SIGTERM asks the print to stop; a second one does what
// the signal did before (the terminal machine gives the terminal back and
// the program ends). Signals that were ignored at start stay ignored.
void installStopSignals();

// The name DOS would take from the command tail these arguments make: the
// arguments joined by blanks, then every blank left out. A blank inside one
// argument was put there on purpose (quoted), so it stays.
std::string joinCommandLine(const std::vector<std::string>& args);

// The DOS path for a name from the command line. A name with '/' that does
// not begin with a drive letter is a path of the host, relative to the
// working directory unless it begins with '/': it becomes the path of the
// same file on the drive that holds it ("C:\DOCS\A.TXT"), or stays empty when
// no drive does. Any other name is a DOS path already and is kept as it is.
std::string dosNameFor(const std::string& given);
// UTF-8 text in code page 437 where all its characters exist there; else
// as it is.
std::string inCodePage437(const std::string& text);

// Text from outside (a name, a fault) for one line on standard error, with
// anything but printable ASCII as \xNN so that it cannot act on a terminal.
std::string printable(const std::string& text);

// The companion's whole run, from the settings to the last box; state.dosName
// is the file to print. Returns how it ended.
int companionMain();

}  // namespace companion
