// What the terminal tests share on top of the tmux driver: the common drive
// layouts, the key that must show its answer before the next one goes, the
// way to the main screen, and bounded waits on files and processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace qmtest {

// The program started in <tree>/docs, that directory alone as drive D (so
// the list holds just its files), the tree as drive E with the settings
// found through <tree>/autoexec.bat, the printer the file
// <tree>/printer.out, the mouse off; `extra` is added to the environment.
TmuxOptions docsOnDriveD(const TempTree& tree,
                         const std::vector<std::pair<std::string, std::string>>& extra = {});
// The program started in <tree>/docs, the whole tree as drive D, the
// printer the file <tree>/printer.out, the mouse as the program sets it;
// `extra` is added to the environment.
TmuxOptions treeOnDriveD(const TempTree& tree,
                         const std::vector<std::pair<std::string, std::string>>& extra = {});

// One key, then the screen must show `text`: keys sent together would be
// taken as type-ahead, of which only the first counts.
void key(TmuxSession& s, const std::string& k, const std::string& text);
// From the title screen (a key) to the main screen, which must show
// `shows` and then, when given, `thenShows`.
void toMainScreen(TmuxSession& s, const std::string& shows, const std::string& thenShows = "");

// The whole file, or empty when there is none.
std::string readAll(const std::string& path);
// What a shell command writes to its standard output.
std::string commandOutput(const std::string& command);

// Whether the process is writing a printout for <dir>/<name>: it holds a
// file without a name in that directory, or the hidden ".<name>.XXXXXX".
bool writesPrintout(pid_t pid, const std::string& dir, const std::string& name);
// Stops the process (SIGSTOP) once it writes that printout, so that a
// signal sent next comes in the middle of the job; false when the job was
// not seen within the timeout or the process did not stop.
bool holdAtPrintout(pid_t pid, const std::string& dir, const std::string& name,
                    int timeoutMs = 10000);

// Polls until `done` holds; false when it did not within the timeout.
template <typename Done>
bool eventually(Done done, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'T', 'Z', ...), or 0 when
// there is no such process.
char processState(pid_t pid);
// Whether the process has taken `signo`: it is no longer pending, so its
// handler has run (or the process is gone). False when it was still
// pending at the timeout.
bool signalTaken(pid_t pid, int signo, int timeoutMs = 5000);
// How many bytes the process has read so far, from anything
// (/proc/<pid>/io, rchar).
unsigned long long bytesRead(pid_t pid);

}  // namespace qmtest
