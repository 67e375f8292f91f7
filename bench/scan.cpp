// How long the full redraw's scan takes to put the first page of a large
// directory on the screen, and the memory it needs.
//
//   bench_scan [files] [runs]      (defaults: 100000 files, 9 runs)
//
// Prints three figures: the first scan, right after the files were made; the
// cold scans, each reading the directory anew (no listing kept); and the warm
// scans, which find the directory unchanged and its listing kept. Each as a
// median with its range, then the peak resident memory (VmHWM) of the scans
// alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/cells.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"

namespace {

// A machine with no terminal: no input, no waiting, a fixed date.
class BenchMachine : public platform::Machine {
  public:
    void pollInput(uint64_t) override {}
    void discardInput() override {}
    void present() override {}
    uint64_t monotonicMicros() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    platform::DateTime localTime() override { return {2024, 1, 1, 12, 0, 0}; }
    void sleepMicros(uint64_t) override {}
    void bell() override {}
    bool mouseSupported() override { return false; }
    uint8_t parallelStatus() override { return 0x98; }
    void parallelWrite(uint8_t) override {}
    void dosPrinterWrite(uint8_t) override {}
};

long statusKb(const char* field) {
    return bench::statusKb("self", field);
}

}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 9;

    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "quillmark-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    root = fs::canonical(root).string();
    char name[32];
    for (int i = 0; i < files; ++i) {
        // Mostly 8.3 names, one in ten long enough to need an alias.
        if (i % 10 == 0)
            std::snprintf(name, sizeof name, "/%07d-long-name.text", i);
        else
            std::snprintf(name, sizeof name, "/F%07d.TXT", i);
        int fd = open((root + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) return 1;
        close(fd);
    }
    mkdir((root + "/SUBDIR").c_str(), 0755);

    BenchMachine machine;
    platform::setMachine(&machine);
    platform::resetAllState();
    if (chdir(root.c_str()) != 0) return 1;
    std::string bad;
    if (!dos::configureDrives(("C=" + root).c_str(), bad)) return 1;

    // The peak from here on is the scans' own.
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    long rssBefore = statusKb("VmRSS:");
    auto scanOnce = [](double& ms) {
        for (auto& cell : platform::video.cells) cell = {' ', 0x07};
        browser::cells.scanRetry = 0;
        auto t0 = std::chrono::steady_clock::now();
        browser::scanDirectory();
        auto t1 = std::chrono::steady_clock::now();
        ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (browser::cells.cellCount != 114 || !browser::cells.morePages) {
            std::fprintf(stderr, "first page not full: %u cells\n", browser::cells.cellCount);
            return false;
        }
        return true;
    };
    double first = 0;
    if (!scanOnce(first)) return 1;
    std::vector<double> cold, warm;
    for (int r = 0; r < runs; ++r) {
        // Mapping the drive again lets go of every listing kept.
        if (!dos::configureDrives(("C=" + root).c_str(), bad)) return 1;
        if (!scanOnce(cold.emplace_back())) return 1;
    }
    for (int r = 0; r < runs; ++r) {
        if (!scanOnce(warm.emplace_back())) return 1;
    }
    long hwm = statusKb("VmHWM:");
    auto report = [runs](const char* what, std::vector<double>& ms) {
        std::sort(ms.begin(), ms.end());
        std::printf("  %-44s median %6.1f ms (min %.1f, max %.1f, %d runs)\n", what,
                    ms[ms.size() / 2], ms.front(), ms.back(), runs);
    };
    std::printf("scan of %d files to the first page:\n", files);
    std::printf("  %-44s        %6.1f ms\n", "first, right after the files were made", first);
    report("cold, the directory read anew", cold);
    report("warm, the directory unchanged", warm);
    std::printf("peak resident memory during the scans: %.1f MB (resident before: %.1f MB)\n",
                hwm / 1024.0, rssBefore / 1024.0);

    if (chdir("/") != 0) return 1;
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
