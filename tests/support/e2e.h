// What the terminal tests share on top of the tmux driver: the common drive
// layout and the key that must show its answer before the next one goes.
#pragma once

#include <sys/types.h>

#include <string>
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

// One key, then the screen must show `text`: keys sent together would be
// taken as type-ahead, of which only the first counts.
void keyThen(TmuxSession& s, const std::string& key, const std::string& text);

// Whether the process is writing a printout for <dir>/<name>: it holds a
// file without a name in that directory, or the hidden ".<name>.XXXXXX".
bool writesPrintout(pid_t pid, const std::string& dir, const std::string& name);
// Stops the process (SIGSTOP) once it writes that printout, so that a
// signal sent next comes in the middle of the job; false when the job was
// not seen within the timeout or the process did not stop.
bool holdAtPrintout(pid_t pid, const std::string& dir, const std::string& name,
                    int timeoutMs = 10000);

}  // namespace qmtest
