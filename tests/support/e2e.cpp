#include "support/e2e.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace qmtest {

TmuxOptions docsOnDriveD(const TempTree& tree,
                         const std::vector<std::pair<std::string, std::string>>& extra) {
    TmuxOptions o;
    o.cwd = tree.path("docs");
    o.env = {{"QUILLMARK_DRIVES", "C=/;D=" + tree.path("docs") + ";E=" + tree.root()},
             {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
             {"QUILLMARK_LPT", tree.path("printer.out")},
             {"QUILLMARK_MOUSE", "0"}};
    for (const auto& kv : extra) o.env.push_back(kv);
    return o;
}

void keyThen(TmuxSession& s, const std::string& key, const std::string& text) {
    s.sendKeys({key});
    ASSERT_TRUE(s.waitFor(text)) << "after " << key << ":\n" << s.lastCapture();
}

bool writesPrintout(pid_t pid, const std::string& dir, const std::string& name) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fds.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        char target[4096];
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string t(target, static_cast<size_t>(n));
        if (t.rfind(dir + "/#", 0) == 0 || t.rfind(dir + "/." + name + ".", 0) == 0) found = true;
    }
    ::closedir(d);
    return found;
}

bool holdAtPrintout(pid_t pid, const std::string& dir, const std::string& name, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!writesPrintout(pid, dir, name))
        if (Clock::now() >= until) return false;
    if (::kill(pid, SIGSTOP) != 0) return false;
    // Stopped once its state reads 'T' (it need not be our child).
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    while (Clock::now() < until) {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) return false;
        if (line[close + 2] == 'T') return writesPrintout(pid, dir, name);
    }
    return false;
}

}  // namespace qmtest
