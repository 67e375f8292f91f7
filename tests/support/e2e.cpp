/*
 * Drives the program in a tmux session and watches it from outside. The option builders map test
 * directories to drives through the environment, key() and toMainScreen() wait for text on the
 * screen, and the process helpers read /proc, so they also work on processes that are not children
 * of the test.
 */
#include "support/e2e.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qmtest {

TmuxOptions docsOnDriveD(const TempTree& tree,
                         const std::vector<std::pair<std::string, std::string>>& extra) {
    TmuxOptions o;
    o.cwd = tree.path("docs");
    // D is docs itself and E the whole tree.
    o.env = {{"QUILLMARK_DRIVES", "C=/;D=" + tree.path("docs") + ";E=" + tree.root()},
             {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
             {"QUILLMARK_LPT", tree.path("printer.out")},
             {"QUILLMARK_MOUSE", "0"}};
    for (const auto& kv : extra) o.env.push_back(kv);
    return o;
}

TmuxOptions treeOnDriveD(const TempTree& tree,
                         const std::vector<std::pair<std::string, std::string>>& extra) {
    TmuxOptions o;
    o.cwd = tree.path("docs");
    // D is the whole tree here, so the working directory docs lies below its root.
    o.env = {{"QUILLMARK_DRIVES", "C=/;D=" + tree.root()},
             {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
             {"QUILLMARK_LPT", tree.path("printer.out")}};
    for (const auto& kv : extra) o.env.push_back(kv);
    return o;
}

void key(TmuxSession& s, const std::string& k, const std::string& text) {
    // A failed ASSERT leaves only this function; the calling test runs on unless it checks for a
    // fatal failure.
    s.sendKeys({k});
    ASSERT_TRUE(s.waitFor(text)) << "after " << k << ":\n" << s.lastCapture();
}

void toMainScreen(TmuxSession& s, const std::string& shows, const std::string& thenShows) {
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    key(s, "a", shows);
    if (thenShows.empty()) return;
    ASSERT_TRUE(s.waitFor(thenShows)) << s.lastCapture();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Looks through the open descriptors for a file being written in dir. Linux shows an unnamed
// temporary file as "dir/#123 (deleted)"; the other pattern is a hidden name such as
// "dir/.name.x".
bool writesPrintout(pid_t pid, const std::string& dir, const std::string& name) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fds.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        char target[4096];
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        // Skips "." and "..", which are not links, and descriptors closed meanwhile.
        if (n <= 0) continue;
        const std::string t(target, static_cast<size_t>(n));
        if (t.rfind(dir + "/#", 0) == 0 || t.rfind(dir + "/." + name + ".", 0) == 0) found = true;
    }
    ::closedir(d);
    return found;
}

// On success the process stays stopped, and the caller has to continue it. A false after the
// signal was sent may leave it stopped too.
bool holdAtPrintout(pid_t pid, const std::string& dir, const std::string& name, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!writesPrintout(pid, dir, name))
        if (Clock::now() >= until) return false;
    if (::kill(pid, SIGSTOP) != 0) return false;
    // Stopped once its state reads 'T' (it need not be our child).
    while (Clock::now() < until) {
        const char state = processState(pid);
        if (state == 0) return false;
        // The signal takes effect a little later, so the file may have been closed before the
        // stop; hence the second look.
        if (state == 'T') return writesPrintout(pid, dir, name);
    }
    return false;
}

char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The name in parentheses may hold anything; the state follows the last ')'.
    const size_t close = line.rfind(')');
    // In "12 (a) b) T 1" the last ')' is followed by a blank, then 'T'. 0 also stands for a
    // process that is gone.
    if (close == std::string::npos || close + 2 >= line.size()) return 0;
    return line[close + 2];
}

namespace {

// A line "<field>:\t<value>" of /proc/<pid>/<file>; empty when there is none.
std::string procField(pid_t pid, const std::string& file, const std::string& field) {
    // The value keeps its leading tab, which std::stoull skips.
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
    return "";
}

}  // namespace

// True means no longer pending, not that a handler has finished. A process that is gone has no
// fields and counts as taken.
bool signalTaken(pid_t pid, int signo, int timeoutMs) {
    // Pending for the thread (SigPnd) or for the whole process (ShdPnd).
    auto pending = [&] {
        for (const char* field : {"SigPnd", "ShdPnd"}) {
            const std::string mask = procField(pid, "status", field);
            // Signal n is bit n - 1: SIGTERM, 15, shows as 4000 in hex.
            if (!mask.empty() && (std::stoull(mask, nullptr, 16) >> (signo - 1) & 1)) return true;
        }
        return false;
    };
    return eventually([&] { return !pending(); }, timeoutMs);
}

// 0 also when the counter cannot be read.
unsigned long long bytesRead(pid_t pid) {
    const std::string rchar = procField(pid, "io", "rchar");
    return rchar.empty() ? 0 : std::stoull(rchar);
}

}  // namespace qmtest
