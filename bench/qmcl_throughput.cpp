// qmcl printing a large realistic text to a printer that is a file in a
// tmpfs, side by side with the host's tools on the same file in the same
// run: `cat -s` (squeezes empty lines, as print mode 2 does), `cp`, and
// reading the file from the page cache. Every side is a whole process; the
// rounds run them in turn and the ratios quoted are the medians of the
// per-round ratios. Once with the built-in settings (print mode 1, header
// box, filter on) and once with the settings of the print job's heavy case
// (print mode 2, header box, line numbers, which qmcl never prints). Then the time from starting
// qmcl to the first byte at the printer, with a FIFO as the port.
//
// Run: bench_qmcl_throughput [megabytes] [rounds]   (default 500 MB, 5
// rounds; from a Release build with QM_BENCH=ON; qmcl is taken from the same
// build directory; the files go to a new directory under /dev/shm)
#include <fcntl.h>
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
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

double seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Starts a program with stdin from /dev/null, stdout to `outPath` (or
// /dev/null) and stderr kept; returns its pid.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outPath) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int in = open("/dev/null", O_RDONLY);
    int out =
        open(outPath.empty() ? "/dev/null" : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string qmcl = std::string(QM_BIN_DIR) + "/qmcl";
    char pattern[] = "/dev/shm/qmcl-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    bench::removeOnInterrupt(dir);
    const std::string text = dir + "/REAL.TXT", lpt = dir + "/lpt.out", fifo = dir + "/lpt.fifo",
                      catOut = dir + "/cat.out", cpOut = dir + "/cp.out";
    bench::makeRealisticText(text, megabytes << 20);
    bench::describeText(text);
    bench::warmFile(text);
    const double size = bench::megabytes(bench::fileBytes(text));

    // Two data directories on drive D: one without a settings file (the
    // built-in settings), one with the heavy case's.
    fs::create_directories(dir + "/PLAIN");
    fs::create_directories(dir + "/HEAVY");
    std::ofstream(dir + "/plain.bat") << "SET QUILDATA=D:\\PLAIN\r\n";
    std::ofstream(dir + "/heavy.bat") << "SET QUILDATA=D:\\HEAVY\r\n";
    bench::writeSettings(dir + "/HEAVY", [](settings::SettingsRecord& r) {
        r.printMode = 2;
        r.headerOff = 0;
        r.lineNumbersOn = 1;
    });
    auto envWith = [&](const std::string& autoexec, const std::string& port) {
        return std::vector<std::string>{"QUILLMARK_AUTOEXEC=" + dir + "/" + autoexec,
                                        "QUILLMARK_DRIVES=C=/;D=" + dir, "QUILLMARK_LPT=" + port};
    };

    bool ok = true;
    for (const char* run : {"plain", "heavy"}) {
        const std::vector<std::string> env = envWith(std::string(run) + ".bat", lpt);
        std::printf("\nqmcl %s, %s, to a printer file in %s; %d rounds\n", text.c_str(),
                    std::strcmp(run, "plain") == 0
                        ? "built-in settings (print mode 1, header box, filter on)"
                        : "print mode 2, header box (the print job's heavy case; line numbers "
                          "are on in the settings, but qmcl prints none)",
                    dir.c_str(), rounds);
        const std::vector<bench::Side> sides = {
            {"qmcl",
             [&] {
                 return bench::runProcess({qmcl, text}, "/dev/null", env, {lpt});
             }},
            bench::catSqueezeSide(text, catOut, 0.8),
            bench::copySide(text, cpOut, 2.0),
            {"read",
             [&] {
                 return bench::runProcess({"cat", text}, "/dev/null");
             }},
        };
        ok = bench::runPaired(sides, rounds, size) && ok;
        std::printf("  printer file %.1f MB, cat -s %.1f MB\n",
                    bench::megabytes(bench::fileBytes(lpt)),
                    bench::megabytes(bench::fileBytes(catOut)));
    }
    fs::remove(catOut);
    fs::remove(cpOut);
    fs::remove(lpt);

    // Start-up: a FIFO as the port, read from here; the clock runs from the
    // fork to the moment the first byte can be read.
    mkfifo(fifo.c_str(), 0600);
    const std::string small = dir + "/small.txt";
    std::ofstream(small, std::ios::binary) << "hello, printer\r\n";
    auto firstByte = [&](const std::string& file) {
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const std::vector<std::string> env = envWith("plain.bat", fifo);
        double t0 = seconds();
        pid_t pid = start({qmcl, file}, env, "");
        pollfd p{reader, POLLIN, 0};
        double t = -1;
        char buf[65536];
        for (;;) {
            if (poll(&p, 1, 10000) <= 0) break;
            ssize_t n = read(reader, buf, sizeof buf);
            if (n > 0 && t < 0) t = seconds() - t0;
            if (n == 0) break;  // the writer has closed
        }
        finish(pid);
        close(reader);
        return t;
    };
    std::vector<double> starts;
    for (int i = 0; i < 51; ++i) starts.push_back(firstByte(small));
    std::printf(
        "start-up to the first printer byte (one-line file, %zu runs): median %.2f ms, "
        "min %.2f ms, max %.2f ms (target <= 10 ms)\n",
        starts.size(), bench::median(starts) * 1000,
        *std::min_element(starts.begin(), starts.end()) * 1000,
        *std::max_element(starts.begin(), starts.end()) * 1000);
    // What of it is the process start alone: loading qmcl and its
    // libraries, against a program that does nothing, in turn.
    std::vector<double> bare, nothing, bareRatios;
    for (int i = 0; i < 51; ++i) {
        double t0 = seconds();
        finish(start({qmcl, "--version"}, envWith("plain.bat", lpt), ""));
        bare.push_back(seconds() - t0);
        t0 = seconds();
        finish(start({"/bin/true"}, {}, ""));
        nothing.push_back(seconds() - t0);
        bareRatios.push_back(bare.back() / nothing.back());
    }
    std::printf(
        "process start and end alone (qmcl --version, %zu runs): median %.2f ms; /bin/true "
        "%.2f ms; median of the per-pair ratios %.2f (target at most 1.3)\n",
        bare.size(), bench::median(bare) * 1000, bench::median(nothing) * 1000,
        bench::median(bareRatios));
    std::vector<double> bigStarts;
    for (int i = 0; i < 5; ++i) bigStarts.push_back(firstByte(text));
    std::printf("start-up to the first printer byte (%.0f MB file, %zu runs): median %.2f ms\n",
                size, bigStarts.size(), bench::median(bigStarts) * 1000);

    fs::remove_all(dir);
    return ok ? 0 : 1;
}
