// How fast quillmark comes up, and how much memory it takes: the program is
// started on a pseudo-terminal of 80 x 25, its output read until the title
// screen's " Press a key " has been drawn; then a key takes it to the main
// screen, where its peak resident memory (VmHWM) is read.
//
//   bench_startup [runs] [program]     (defaults: 50 runs, quillmark of this build)
//
// Prints the median and the range of the start-up times and the largest
// peak resident memory of the runs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

namespace fs = std::filesystem;

namespace {

using bench::Clock;

using bench::readUntil;
using bench::TextSink;

long peakRssKb(pid_t pid) {
    return bench::statusKb(std::to_string(pid), "VmHWM:");
}

struct Run {
    double startupMs = -1;
    long rssKb = -1;
};

Run runOnce(const std::string& program, const std::string& dir) {
    Run run;
    int master = -1;
    auto t0 = Clock::now();
    pid_t pid = bench::startOnTerminal(program, dir, master);
    if (pid < 0) return run;
    TextSink sink;
    if (readUntil(master, sink, " Press a key ", 5000)) {
        run.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (::write(master, "a", 1) == 1 && readUntil(master, sink, "PATH:D:\\DOCS", 5000))
            run.rssKb = peakRssKb(pid);
    }
    bench::stopOnTerminal(pid, master);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    std::string program = argc > 2 ? argv[2] : std::string(QM_BIN_DIR) + "/quillmark";
    if (runs < 1) runs = 1;

    std::string pattern = (fs::temp_directory_path() / "qmbench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    std::string dir = fs::canonical(pattern).string();
    fs::create_directories(dir + "/docs");
    fs::create_directories(dir + "/data");
    for (int i = 0; i < 40; ++i)
        std::ofstream(dir + "/docs/file" + std::to_string(i) + ".txt") << "line\r\n";
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\DATA\r\n";

    std::vector<double> times;
    long rss = -1;
    for (int i = 0; i < runs; ++i) {
        Run r = runOnce(program, dir);
        if (r.startupMs < 0) {
            std::fprintf(stderr, "run %d: the title screen did not appear\n", i + 1);
            continue;
        }
        times.push_back(r.startupMs);
        rss = std::max(rss, r.rssKb);
    }
    fs::remove_all(dir);
    if (times.empty()) return 1;
    std::sort(times.begin(), times.end());
    std::printf(
        "start-up to the title screen (%zu runs): median %.2f ms, min %.2f ms, max %.2f ms\n",
        times.size(), times[times.size() / 2], times.front(), times.back());
    std::printf(
        "peak resident memory at the main screen (VmHWM, largest of the runs): %ld kB (%.2f MB)\n",
        rss, rss / 1024.0);
    return 0;
}
