// What one cursor move costs: quillmark runs on a pseudo-terminal of 80 x 25
// with a directory of files; Right (and Left, back from the end of the list)
// is sent again and again, and for each key the time until the terminal
// output answering it arrives and the number of bytes of that answer are
// taken. An answer is the burst of output after the key, ended by 30 ms of
// silence.
//
//   bench_keystroke [keys] [program]     (defaults: 300 keys, quillmark of this build)
//
// Prints the median, 90th percentile and largest key-to-screen times (to
// the first byte and to the last byte of the answer) and the largest and
// median answer sizes.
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

double msSince(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - t0).count();
}

using bench::readUntil;
using bench::TextSink;

// One answer: the bytes that arrive until `quietMs` pass without any, the
// arrival of the first and of the last of them. Waits at most `firstMs` for
// the first byte.
struct Burst {
    size_t bytes = 0;
    Clock::time_point first, last;
};

Burst readBurst(int fd, int quietMs, int firstMs) {
    Burst b;
    char buf[65536];
    int wait = firstMs;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        auto t = Clock::now();
        if (b.bytes == 0) b.first = t;
        b.last = t;
        b.bytes += static_cast<size_t>(n);
        wait = quietMs;
    }
    return b;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    int keys = argc > 1 ? std::atoi(argv[1]) : 300;
    std::string program = argc > 2 ? argv[2] : std::string(QM_BIN_DIR) + "/quillmark";
    if (keys < 1) keys = 1;

    std::string pattern = (fs::temp_directory_path() / "qmbench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    std::string dir = fs::canonical(pattern).string();
    fs::create_directories(dir + "/docs");
    fs::create_directories(dir + "/data");
    // Files of different sizes, so the information line changes at each move.
    constexpr int files = 60;
    for (int i = 0; i < files; ++i)
        std::ofstream(dir + "/docs/file" + std::to_string(i) + ".txt")
            << std::string(static_cast<size_t>(i * 37 + 1), 'x');
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\DATA\r\n";

    int master = -1;
    pid_t pid = bench::startOnTerminal(program, dir, master);
    if (pid < 0) return 1;
    TextSink sink;
    bool ready = readUntil(master, sink, " Press a key ", 5000) && ::write(master, "a", 1) == 1 &&
                 readUntil(master, sink, "PATH:D:\\DOCS", 5000);
    if (ready) readBurst(master, 300, 300);  // the main screen settles

    std::vector<double> toFirst, toLast, sizes;
    size_t largest = 0;
    int missed = 0;
    // "." and ".." and the files: the cursor walks right to the last entry,
    // then left back to the first, and so on.
    const int entries = files + 2;
    int position = 0, direction = 1;
    for (int i = 0; ready && i < keys; ++i) {
        if (position + direction < 0 || position + direction >= entries) direction = -direction;
        const char* key = direction > 0 ? "\x1b[C" : "\x1b[D";
        auto t0 = Clock::now();
        if (::write(master, key, 3) != 3) break;
        Burst b = readBurst(master, 30, 1000);
        if (b.bytes == 0) {
            ++missed;
            continue;
        }
        position += direction;
        toFirst.push_back(msSince(t0, b.first));
        toLast.push_back(msSince(t0, b.last));
        sizes.push_back(static_cast<double>(b.bytes));
        largest = std::max(largest, b.bytes);
    }

    bench::stopOnTerminal(pid, master);
    fs::remove_all(dir);

    if (toFirst.empty()) {
        std::fprintf(stderr, "no key was answered (main screen %s)\n",
                     ready ? "shown" : "not shown");
        return 1;
    }
    std::printf("cursor moves answered: %zu of %d (%d without output)\n", toFirst.size(), keys,
                missed);
    std::printf("key to first byte:  median %.3f ms, p90 %.3f ms, max %.3f ms\n",
                percentile(toFirst, 0.5), percentile(toFirst, 0.9), percentile(toFirst, 1.0));
    std::printf("key to last byte:   median %.3f ms, p90 %.3f ms, max %.3f ms\n",
                percentile(toLast, 0.5), percentile(toLast, 0.9), percentile(toLast, 1.0));
    std::printf("bytes per move:     median %.0f, max %zu\n", percentile(sizes, 0.5), largest);
    return 0;
}
