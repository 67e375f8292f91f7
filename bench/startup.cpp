// How fast the programs come up, side by side with programs that every
// terminal has, and how much memory quillmark takes:
//
//  - quillmark is started on a pseudo-terminal of 80 x 25 and its output read
//    until the title screen's " Press a key " has been drawn; then a key takes
//    it to the main screen, where its peak resident memory (VmHWM) is read;
//  - less is started on a pseudo-terminal of the same size on a short file
//    and its output read until the file's last line and its "(END)" prompt
//    have been drawn;
//  - `qmcl --version` and /bin/true are run to their exit, output to
//    /dev/null.
//
// Each pair is run in turn (A B A B ...), so that both sides see the same
// machine, and the median of the per-pair ratios is quoted.
//
//   bench_startup [pairs] [quillmark] [qmcl]
//       (defaults: 50 pairs on the terminal and ten times as many of
//       `qmcl --version`, the programs of this build)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::Clock;

using bench::readUntil;
using bench::TextSink;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

long peakRssKb(pid_t pid) {
    return bench::statusKb(std::to_string(pid), "VmHWM:");
}

struct Run {
    double startupMs = -1;
    long rssKb = -1;
};

Run quillmarkOnce(const std::string& program, const std::string& dir) {
    Run run;
    int master = -1;
    auto t0 = Clock::now();
    pid_t pid = bench::startOnTerminal(program, dir, master);
    if (pid < 0) return run;
    TextSink sink;
    if (readUntil(master, sink, " Press a key ", 5000)) {
        run.startupMs = msSince(t0);
        if (::write(master, "a", 1) == 1 && readUntil(master, sink, "PATH:D:\\DOCS", 5000))
            run.rssKb = peakRssKb(pid);
    }
    bench::stopOnTerminal(pid, master);
    return run;
}

// less on `file` in `dir`, on a terminal of the size quillmark gets and with
// the same plain environment: no LESS options, no input filter, no history
// file written.
double lessOnce(const std::string& less, const std::string& dir, const std::string& file,
                const std::string& lastLine) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    std::string path = "PATH=/usr/bin:/bin", term = "TERM=xterm-256color", lang = "LANG=C.UTF-8",
                home = "HOME=" + dir, hist = "LESSHISTFILE=-";
    char* envp[] = {path.data(), term.data(), lang.data(), home.data(), hist.data(), nullptr};
    std::string name = fs::path(file).filename().string();

    int master = -1;
    auto t0 = Clock::now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        char* argv[] = {const_cast<char*>(less.c_str()), name.data(), nullptr};
        ::execve(less.c_str(), argv, envp);
        ::_exit(127);
    }
    // The prompt comes after the text, so its showing means the screen is
    // drawn; the last line is looked for too, in case a less draws its
    // prompt first.
    TextSink sink;
    double ms = -1;
    if (readUntil(master, sink, lastLine, 5000) && readUntil(master, sink, "(END)", 5000))
        ms = msSince(t0);
    bench::stopOnTerminal(pid, master);
    return ms;
}

// A program run to its exit with its output to /dev/null; posix_spawn, so
// that the copy of this process costs both sides as little as it can.
double exitOnce(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    auto t0 = Clock::now();
    int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    double ms = msSince(t0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pairs {
    std::vector<double> a, b, ratio;

    void add(double ta, double tb) {
        a.push_back(ta);
        b.push_back(tb);
        ratio.push_back(ta / tb);
    }
    void print(const char* what, const char* nameA, const char* nameB) const {
        if (ratio.empty()) {
            std::printf("%s: no pair completed\n", what);
            return;
        }
        auto [minA, maxA] = std::minmax_element(a.begin(), a.end());
        auto [minB, maxB] = std::minmax_element(b.begin(), b.end());
        std::printf("%s (%zu pairs, in turn):\n", what, ratio.size());
        std::printf("  %-28s median %7.3f ms   min %7.3f ms   max %7.3f ms\n", nameA, median(a),
                    *minA, *maxA);
        std::printf("  %-28s median %7.3f ms   min %7.3f ms   max %7.3f ms\n", nameB, median(b),
                    *minB, *maxB);
        std::printf("  median of the per-pair ratios %s / %s: %.3f\n", nameA, nameB, median(ratio));
    }
};

}  // namespace

int main(int argc, char** argv) {
    int pairs = argc > 1 ? std::atoi(argv[1]) : 50;
    std::string program = argc > 2 ? argv[2] : std::string(QM_BIN_DIR) + "/quillmark";
    std::string qmcl = argc > 3 ? argv[3] : std::string(QM_BIN_DIR) + "/qmcl";
    if (pairs < 1) pairs = 1;
    const std::string less = "/usr/bin/less", truePath = "/bin/true";

    std::string pattern = (fs::temp_directory_path() / "qmbench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    std::string dir = fs::canonical(pattern).string();
    fs::create_directories(dir + "/docs");
    fs::create_directories(dir + "/data");
    for (int i = 0; i < 40; ++i)
        std::ofstream(dir + "/docs/file" + std::to_string(i) + ".txt") << "line\r\n";
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\DATA\r\n";
    // A short file for less: a dozen lines, all on its first screen.
    std::string shortFile = dir + "/short.txt", lastLine = "the last line of a short file";
    {
        std::ofstream out(shortFile);
        for (int i = 1; i < 12; ++i) out << "line " << i << " of a short file\n";
        out << lastLine << "\n";
    }

    Pairs title;
    long rss = -1;
    bool haveLess = ::access(less.c_str(), X_OK) == 0;
    if (!haveLess) std::fprintf(stderr, "%s is missing: quillmark is timed alone\n", less.c_str());
    std::vector<double> alone;
    // One untimed start of each, so that no side pays for a cold cache.
    quillmarkOnce(program, dir);
    if (haveLess) lessOnce(less, dir, shortFile, lastLine);
    for (int i = 0; i < pairs; ++i) {
        Run r = quillmarkOnce(program, dir);
        if (r.startupMs < 0) {
            std::fprintf(stderr, "pair %d: the title screen did not appear\n", i + 1);
            continue;
        }
        rss = std::max(rss, r.rssKb);
        alone.push_back(r.startupMs);
        if (!haveLess) continue;
        double l = lessOnce(less, dir, shortFile, lastLine);
        if (l < 0) {
            std::fprintf(stderr, "pair %d: less's first screen did not appear\n", i + 1);
            continue;
        }
        title.add(r.startupMs, l);
    }

    Pairs version;
    bool haveQmcl = ::access(qmcl.c_str(), X_OK) == 0;
    if (haveQmcl) {
        exitOnce({qmcl, "--version"});
        exitOnce({truePath});
    }
    for (int i = 0; haveQmcl && i < pairs * 10; ++i) {
        double q = exitOnce({qmcl, "--version"});
        double t = exitOnce({truePath});
        if (q < 0 || t < 0) {
            std::fprintf(stderr, "pair %d: qmcl --version or /bin/true failed\n", i + 1);
            continue;
        }
        version.add(q, t);
    }
    fs::remove_all(dir);
    if (alone.empty()) return 1;

    std::sort(alone.begin(), alone.end());
    std::printf(
        "start-up to the title screen (%zu runs): median %.2f ms, min %.2f ms, max %.2f ms\n",
        alone.size(), median(alone), alone.front(), alone.back());
    std::printf(
        "peak resident memory at the main screen (VmHWM, largest of the runs): %ld kB (%.2f MB)\n",
        rss, rss / 1024.0);
    if (haveLess)
        title.print("quillmark to its title screen vs less to its first screen of a short file",
                    "quillmark (title screen)", "less (first screen)");
    if (haveQmcl)
        version.print("qmcl --version vs /bin/true", "qmcl --version", "/bin/true");
    else
        std::fprintf(stderr, "%s is missing: qmcl --version is not timed\n", qmcl.c_str());
    return 0;
}
