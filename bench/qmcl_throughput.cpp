// qmcl against pr: a 50 MB text file printed by qmcl to a file printer and
// paginated by `pr -l 60` in the same run, side by side; then the time from
// starting qmcl to the first byte at the printer, with a FIFO as the port.
//
// Run: bench_qmcl_throughput [megabytes]   (from a Release or RelWithDebInfo
// build; qmcl is taken from the same build directory)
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const std::string qmcl = std::string(QM_BIN_DIR) + "/qmcl";
    char pattern[] = "/tmp/qmcl-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    const std::string text = dir + "/big.txt", lpt = dir + "/lpt.out", fifo = dir + "/lpt.fifo";
    bench::makeWordText(text, megabytes * 1024 * 1024);
    const double size = static_cast<double>(fs::file_size(text)) / (1024.0 * 1024.0);
    // The built-in settings: header box, print mode 1, pica, filter on.
    const std::vector<std::string> baseEnv = {"QUILLMARK_AUTOEXEC=" + dir + "/none.bat",
                                              "QUILLMARK_DRIVES=C=/"};

    std::printf("file: %s, %.1f MB\n", text.c_str(), size);
    std::printf("%-28s %10s %10s\n", "run", "seconds", "MB/s");
    constexpr int rounds = 3;
    std::vector<double> qmTimes, prTimes;
    for (int round = 0; round < rounds; ++round) {
        std::ofstream(lpt, std::ios::trunc).close();
        std::vector<std::string> env = baseEnv;
        env.push_back("QUILLMARK_LPT=" + lpt);
        double t0 = seconds();
        int rc = finish(start({qmcl, text}, env, ""));
        double t = seconds() - t0;
        if (rc != 0) {
            std::fprintf(stderr, "qmcl ended with %d\n", rc);
            return 1;
        }
        qmTimes.push_back(t);
        std::printf("%-28s %10.3f %10.1f\n", ("qmcl " + std::to_string(round + 1)).c_str(), t,
                    size / t);

        t0 = seconds();
        rc = finish(start({"pr", "-l", "60", text}, {}, dir + "/pr.out"));
        t = seconds() - t0;
        if (rc != 0) {
            std::fprintf(stderr, "pr ended with %d\n", rc);
            return 1;
        }
        prTimes.push_back(t);
        std::printf("%-28s %10.3f %10.1f\n", ("pr -l 60 " + std::to_string(round + 1)).c_str(), t,
                    size / t);
    }
    const double qm = median(qmTimes), pr = median(prTimes);
    std::printf("median: qmcl %.1f MB/s, pr -l 60 %.1f MB/s, qmcl/pr %.2fx (target >= 2x)\n",
                size / qm, size / pr, pr / qm);
    std::printf("printer file: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(lpt)));

    // Start-up: a FIFO as the port, read from here; the clock runs from the
    // fork to the moment the first byte can be read.
    mkfifo(fifo.c_str(), 0600);
    const std::string small = dir + "/small.txt";
    std::ofstream(small, std::ios::binary) << "hello, printer\r\n";
    auto firstByte = [&](const std::string& file) {
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        std::vector<std::string> env = baseEnv;
        env.push_back("QUILLMARK_LPT=" + fifo);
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
        starts.size(), median(starts) * 1000,
        *std::min_element(starts.begin(), starts.end()) * 1000,
        *std::max_element(starts.begin(), starts.end()) * 1000);
    // What of it is the process start alone: loading qmcl and its libraries.
    std::vector<double> bare;
    for (int i = 0; i < 51; ++i) {
        double t0 = seconds();
        finish(start({qmcl, "--version"}, baseEnv, ""));
        bare.push_back(seconds() - t0);
    }
    std::printf("process start and end alone (qmcl --version, %zu runs): median %.2f ms\n",
                bare.size(), median(bare) * 1000);
    std::vector<double> bigStarts;
    for (int i = 0; i < 5; ++i) bigStarts.push_back(firstByte(text));
    std::printf("start-up to the first printer byte (%.0f MB file, %zu runs): median %.2f ms\n",
                size, bigStarts.size(), median(bigStarts) * 1000);

    fs::remove_all(dir);
    return 0;
}
