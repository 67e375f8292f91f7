// How long the full redraw's scan takes to put the first page of a large
// directory on the screen, and the memory it needs, beside `ls` sorting the
// same directory.
//
//   bench_scan [files] [runs] [alias files]
//       (defaults: 100000 files, 9 runs, 1000000 alias files; 0 alias
//       files leaves that directory out)
//
// Two directories, made in tmpfs (TMPDIR, else /dev/shm, else the system's
// temporary directory) and removed at the end: one of mostly 8.3 names, and
// one of long names that all share one alias prefix (IMG_2024NNNNNNN.jpeg,
// whose aliases all start IMG_20~), made in a scrambled order as a camera's
// uploads land in a hashed directory.
//
// For each: the first scan, right after the files were made; the cold scans,
// each reading the directory anew (no listing kept); and the warm scans,
// which find the directory unchanged and its listing kept. Each as a median
// with its range, then the peak resident memory (VmHWM) of the scans alone.
// Each cold scan is paired with a run of `ls` (sorted, to /dev/null) on the
// same directory, in turn (scan, ls, scan, ls, ...), under LC_ALL=C and, when
// it is another, under the locale the benchmark was started in; quoted is
// the median of the per-pair ratios, scan time over ls time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/cells.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"

extern char** environ;

namespace {

long statusKb(const char* field) {
    return bench::statusKb("self", field);
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Where the directories go: a tmpfs, so that making a million files takes
// seconds and the scan reads no disk.
std::string benchBase() {
    if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
    struct stat st {};
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path().string();
}

// Whether `base` has room for `files` more files, said when it has not.
bool roomFor(const std::string& base, long files) {
    struct statvfs vfs {};
    if (statvfs(base.c_str(), &vfs) != 0) return true;
    // A tenth spare, for everyone else on the machine.
    auto need = static_cast<fsfilcnt_t>(files + files / 10 + 100);
    if (vfs.f_files != 0 && vfs.f_favail < need) {
        std::fprintf(stderr, "%s has %llu free inodes, %llu wanted\n", base.c_str(),
                     static_cast<unsigned long long>(vfs.f_favail),
                     static_cast<unsigned long long>(need));
        return false;
    }
    return true;
}

bool makeFile(const std::string& path) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    close(fd);
    return true;
}

// Mostly 8.3 names, one in ten long enough to need an alias, and a
// subdirectory.
bool makeOrdinary(const std::string& dir, int files) {
    char name[32];
    for (int i = 0; i < files; ++i) {
        if (i % 10 == 0)
            std::snprintf(name, sizeof name, "/%07d-long-name.text", i);
        else
            std::snprintf(name, sizeof name, "/F%07d.TXT", i);
        if (!makeFile(dir + name)) return false;
    }
    return mkdir((dir + "/SUBDIR").c_str(), 0755) == 0;
}

// Long names sharing one alias prefix, made in a scrambled order (a step
// prime to the count), and a subdirectory.
bool makeAliased(const std::string& dir, int files) {
    char name[40];
    uint64_t step = 7919;
    while (std::gcd(step, static_cast<uint64_t>(files)) != 1) step += 2;
    for (int i = 0; i < files; ++i) {
        auto n = static_cast<unsigned>((static_cast<uint64_t>(i) * step + 13) % files);
        std::snprintf(name, sizeof name, "/IMG_2024%07u.jpeg", n);
        if (!makeFile(dir + name)) return false;
    }
    return mkdir((dir + "/SUBDIR").c_str(), 0755) == 0;
}

// One run of `ls DIR > /dev/null` under `env`, in milliseconds; -1 when it
// failed.
double timeLs(const std::string& dir, const std::vector<std::string>& env) {
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char ls[] = "ls";
    std::vector<char*> argv = {ls, const_cast<char*>(dir.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "ls", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return msSince(t0);
}

// The environment with the locale set to `locale` ("" keeps it as it is).
std::vector<std::string> environmentWith(const char* locale) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (*locale && std::strncmp(*e, "LC_ALL=", 7) == 0) continue;
        env.emplace_back(*e);
    }
    if (*locale) env.push_back(std::string("LC_ALL=") + locale);
    return env;
}

// The locale `ls` sorts by when started from here, or "" when that is C.
std::string startLocale() {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            if (std::strcmp(v, "C") == 0 || std::strcmp(v, "POSIX") == 0) return "";
            return v;
        }
    }
    return "";
}

bool scanOnce(double& ms) {
    for (auto& cell : platform::video.cells) cell = {' ', 0x07};
    browser::cells.scanRetry = 0;
    auto t0 = std::chrono::steady_clock::now();
    browser::scanDirectory();
    ms = msSince(t0);
    if (browser::cells.cellCount != 114 || !browser::cells.morePages) {
        std::fprintf(stderr, "first page not full: %u cells\n", browser::cells.cellCount);
        return false;
    }
    return true;
}

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %-44s median %6.1f ms (min %.1f, max %.1f, %zu runs)\n", what, ms[ms.size() / 2],
                ms.front(), ms.back(), ms.size());
}

// The scans of one directory and the runs of ls beside them.
bool measure(const std::string& dir, const char* what, int files, int runs) {
    std::string bad;
    if (chdir(dir.c_str()) != 0) return false;
    if (!dos::configureDrives(("C=" + dir).c_str(), bad)) return false;

    const std::string locale = startLocale();
    const auto envC = environmentWith("C");
    const auto envStart = environmentWith("");

    // The peak from here on is the scans' own.
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    long rssBefore = statusKb("VmRSS:");
    double first = 0;
    if (!scanOnce(first)) return false;
    std::vector<double> cold, lsC, lsStart, ratioC, ratioStart;
    for (int r = 0; r < runs; ++r) {
        // Mapping the drive again lets go of every listing kept.
        if (!dos::configureDrives(("C=" + dir).c_str(), bad)) return false;
        if (!scanOnce(cold.emplace_back())) return false;
        double c = timeLs(dir, envC);
        double s = locale.empty() ? 1 : timeLs(dir, envStart);
        if (c <= 0 || s <= 0) {
            std::fprintf(stderr, "ls failed on %s\n", dir.c_str());
            return false;
        }
        lsC.push_back(c);
        ratioC.push_back(cold.back() / c);
        if (!locale.empty()) {
            lsStart.push_back(s);
            ratioStart.push_back(cold.back() / s);
        }
    }
    std::vector<double> warm;
    for (int r = 0; r < runs; ++r) {
        if (!scanOnce(warm.emplace_back())) return false;
    }
    long hwm = statusKb("VmHWM:");
    std::printf("scan of %d %s to the first page:\n", files, what);
    std::printf("  %-44s        %6.1f ms\n", "first, right after the files were made", first);
    report("cold, the directory read anew", cold);
    report("warm, the directory unchanged", warm);
    report("ls, LC_ALL=C, paired with the cold scans", lsC);
    std::printf("  %-44s median %6.2f\n", "cold scan / ls (LC_ALL=C), per pair", median(ratioC));
    if (!locale.empty()) {
        std::string label = "ls, " + locale + ", paired with the cold scans";
        report(label.c_str(), lsStart);
        label = "cold scan / ls (" + locale + "), per pair";
        std::printf("  %-44s median %6.2f\n", label.c_str(), median(ratioStart));
    }
    std::printf("peak resident memory during the scans: %.1f MB (resident before: %.1f MB)\n",
                hwm / 1024.0, rssBefore / 1024.0);
    return chdir("/") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    int aliasFiles = argc > 3 ? std::atoi(argv[3]) : 1000000;
    if (files < 200 || runs < 1 || aliasFiles < 0 || (aliasFiles > 0 && aliasFiles < 200)) {
        std::fprintf(stderr,
                     "usage: bench_scan [files >= 200] [runs] [alias files, 0 or >= 200]\n");
        return 2;
    }

    namespace fs = std::filesystem;
    std::string base = benchBase();
    if (!roomFor(base, static_cast<long>(files) + aliasFiles)) return 1;
    std::string root = base + "/quillmark-bench-XXXXXX";
    if (!mkdtemp(root.data())) return 1;
    root = fs::canonical(root).string();
    const std::string ordinary = root + "/ordinary", aliased = root + "/aliased";

    bench::QuietMachine machine;
    platform::setMachine(&machine);
    platform::resetAllState();

    bool good = mkdir(ordinary.c_str(), 0755) == 0 && makeOrdinary(ordinary, files) &&
                measure(ordinary, "files", files, runs);
    if (good && aliasFiles > 0) {
        std::printf("\n");
        good = mkdir(aliased.c_str(), 0755) == 0 && makeAliased(aliased, aliasFiles) &&
               measure(aliased, "long names sharing one alias prefix (IMG_2024NNNNNNN.jpeg)",
                       aliasFiles, runs);
    }

    if (chdir("/") != 0) return 1;
    std::error_code ec;
    fs::remove_all(root, ec);
    return good ? 0 : 1;
}
