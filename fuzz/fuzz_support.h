// What the fuzz targets share: the test machine, fresh program state for
// every input, a temporary tree entered as drive C, and a way to stop at a
// broken invariant so that libFuzzer keeps the input.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace qmfuzz {

// Reports what does not hold, then aborts: the input is kept as a crash.
[[noreturn]] inline void broken(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

// Installs a machine of the input's own and fresh program state; the
// machine is taken away again when the input is done.
class Installed {
  public:
    explicit Installed(platform::Machine& m) {
        // A tree entered as drive C changes the working directory; libFuzzer
        // reads its corpus by paths relative to the one it had.
        if (!::getcwd(cwd_, sizeof cwd_)) cwd_[0] = 0;
        platform::setMachine(&m);
        platform::resetAllState();
    }
    ~Installed() {
        platform::setMachine(nullptr);
        if (cwd_[0] && ::chdir(cwd_) != 0) broken("cannot return to", cwd_);
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

  private:
    char cwd_[4096];
};

}  // namespace qmfuzz
