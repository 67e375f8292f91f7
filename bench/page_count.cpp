// How fast the page count runs: the pages of one print mode of a large
// realistic text (runs of empty lines, long lines, tabs, form feeds)
// counted by the preview's countPages (the print job's byte rules with
// nothing sent), against `wc -l` on the same file, side by side.
//
//   bench_page_count [megabytes] [dir]
//       megabytes  size of the text file (default 1024)
//       dir        where the file is made (default a new directory under
//                  /dev/shm); the file is removed at the end
//
// The file is read once before the runs so both sides find it in the page
// cache; the best of three alternating runs is taken for each side. Print
// mode 1, header off, filter on, box translation off (the defaults).
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "browser/cells.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "print/preview.h"
#include "settings/settings.h"

namespace {

using bench::nowMicros;

// No terminal and no printer: the count sends nothing.
using bench::QuietMachine;

}  // namespace

namespace {

uint64_t sizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t cpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

double countCpu = 1e9;

double countOnce(const std::string& dir, uint32_t& pages) {
    QuietMachine machine;
    platform::setMachine(&machine);
    platform::resetAllState();
    std::string bad;
    if (!dos::configureDrives(("C=" + dir).c_str(), bad) || chdir(dir.c_str()) != 0) std::exit(1);
    settings::record.printMode = 1;
    settings::record.headerOff = 1;
    std::strcpy(browser::cells.currentName, "BIG.TXT");
    bool stopped = false;
    const uint64_t t0 = nowMicros(), c0 = cpuMicros();
    pages = print::countPages(stopped);
    const uint64_t t1 = nowMicros(), c1 = cpuMicros();
    countCpu = std::min(countCpu, static_cast<double>(c1 - c0) / 1e6);
    platform::setMachine(nullptr);
    return static_cast<double>(t1 - t0) / 1e6;
}

double wcOnce(const std::string& file) {
    const uint64_t t0 = nowMicros();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execlp("wc", "wc", "-l", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(nowMicros() - t0) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    std::string dir = argc > 2 ? argv[2] : "";
    const bool own = dir.empty();
    if (own) {
        char pattern[] = "/dev/shm/qm-pages-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        dir = pattern;
        bench::removeOnInterrupt(dir);
    }
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/big.txt";
    bench::makeRealisticText(file, megabytes << 20);
    bench::describeText(file);
    wcOnce(file);  // into the page cache
    double bestCount = 1e9, bestWc = 1e9;
    uint32_t pages = 0;
    for (int run = 0; run < 3; ++run) {
        bestCount = std::min(bestCount, countOnce(dir, pages));
        bestWc = std::min(bestWc, wcOnce(file));
    }
    const double mb = static_cast<double>(sizeOf(file)) / (1 << 20);
    std::printf("file: %.0f MB, print mode 1: %u pages\n", mb, pages);
    std::printf("page count: %.3f s  %.0f MB/s (processor time %.3f s)\n", bestCount,
                mb / bestCount, countCpu);
    std::printf("wc -l:      %.3f s  %.0f MB/s\n", bestWc, mb / bestWc);
    std::printf("page count / wc -l throughput: %.2f\n", bestWc / bestCount);
    std::filesystem::remove(file);
    if (own) std::filesystem::remove(dir);
    return 0;
}
