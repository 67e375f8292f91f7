// The viewer on a long file, side by side with the host's tools on the same
// file: quillmark runs on a pseudo-terminal of 80 x 25 with a realistic text
// as the only file of its directory, the last line of which holds a marker
// word found nowhere else. Each round starts the program afresh and times,
// from the key sent to the text arriving on the terminal:
//
//   End      until the last line shows, against less -n's G (the same
//            terminal, the same file): target at most 2 times less;
//   counted  until the line counter shows the count, against wc -l on the
//            file: target at most 1.2 times wc;
//   search   from the first screen, / and the marker and Enter until the
//            last line shows at the top, against grep -c of the marker:
//            target at most 1.5 times grep.
//
// Then the program's peak resident memory (VmHWM), to be below 8 MB also
// on a file of 4 GB.
//
//   bench_viewer_end [megabytes] [rounds] [dir]
//       megabytes  size of the text file (default 1024)
//       rounds     rounds of every side (default 9)
//       dir        where the file is made and kept (default /dev/shm/qm_bench
//                  when /dev/shm is there, else /tmp/qm_bench)
//
// The file is read once before the rounds, so it is in the page cache.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* marker = "zyzzyva";
constexpr const char* lastLine = "zyzzyva marks the end of the text";

// The view lines of the file as the viewer counts them (an LF ends one;
// 132 other bytes end one too), plus 1: what the counter shows at the end.
uint64_t counterAtEnd(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::vector<unsigned char> buf(1 << 20);
    uint64_t lines = 0, run = 0;
    ssize_t got;
    while ((got = ::read(fd, buf.data(), buf.size())) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buf[static_cast<size_t>(i)] == '\n') {
                ++lines;
                run = 0;
            } else if (++run == 132) {
                ++lines;
                run = 0;
            }
        }
    }
    ::close(fd);
    return lines + (run > 0) + 1;
}

double msSince(uint64_t t0) {
    return static_cast<double>(bench::nowMicros() - t0) / 1000.0;
}

// Reads until the output falls quiet for `quietMs`.
void drain(int fd, int quietMs) {
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0 || ::read(fd, buf, sizeof buf) <= 0) return;
    }
}

// The program's screen as the terminal shows it, from what it writes: it
// places the cursor (CSI row;col H, CSI n C) and writes cells, one glyph a
// column; colours and the rest do not matter here.
class Screen {
  public:
    void feed(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) take(static_cast<unsigned char>(data[i]));
    }
    std::string row(int r) const {
        std::string out;
        for (const std::string& g : cells_[static_cast<size_t>(r)]) out += g;
        return out;
    }
    // Reads until `ready` holds for the screen, or the time is up.
    template <class Ready>
    bool waitUntil(int fd, Ready ready, int timeoutMs) {
        const uint64_t end = bench::nowMicros() + static_cast<uint64_t>(timeoutMs) * 1000;
        char buf[65536];
        while (!ready(*this)) {
            const uint64_t now = bench::nowMicros();
            if (now >= end) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>((end - now) / 1000) + 1) <= 0) continue;
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got <= 0) return false;
            feed(buf, static_cast<size_t>(got));
        }
        return true;
    }

  private:
    void put(const std::string& glyph) {
        if (row_ < 25 && col_ < 80)
            cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_)] = glyph;
        ++col_;
    }
    void take(unsigned char c) {
        if (state_ == 1) {
            state_ = c == '[' ? 2 : 0;
            params_.clear();
            return;
        }
        if (state_ == 2) {
            if (c >= 0x40 && c <= 0x7E) {
                state_ = 0;
                csi(static_cast<char>(c));
            } else {
                params_ += static_cast<char>(c);
            }
            return;
        }
        if (!glyph_.empty()) {
            if ((c & 0xC0) == 0x80) {
                glyph_ += static_cast<char>(c);
                if (glyph_.size() == need_) {
                    put(glyph_);
                    glyph_.clear();
                }
                return;
            }
            glyph_.clear();
        }
        if (c == 0x1B) {
            state_ = 1;
        } else if (c >= 0xC0) {
            glyph_ = std::string(1, static_cast<char>(c));
            need_ = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        } else if (c >= 0x20 && c < 0x7F) {
            put(std::string(1, static_cast<char>(c)));
        } else if (c == '\r') {
            col_ = 0;
        } else if (c == '\n') {
            ++row_;
        }
    }
    void csi(char final) {
        int a = 0, b = 0, k = 0;
        for (char ch : params_) {
            if (ch == ';')
                ++k;
            else if (ch >= '0' && ch <= '9')
                (k == 0 ? a : b) = (k == 0 ? a : b) * 10 + (ch - '0');
        }
        if (final == 'H') {
            row_ = a > 0 ? a - 1 : 0;
            col_ = b > 0 ? b - 1 : 0;
        } else if (final == 'C') {
            col_ += a > 0 ? a : 1;
        } else if (final == 'J' && a == 2) {
            for (auto& r : cells_) r.fill(" ");
        }
    }

    std::array<std::array<std::string, 80>, 25> cells_ = [] {
        std::array<std::array<std::string, 80>, 25> c;
        for (auto& r : c) r.fill(" ");
        return c;
    }();
    int row_ = 0, col_ = 0, state_ = 0;
    std::string params_, glyph_;
    size_t need_ = 0;
};

struct ViewerRound {
    double end = -1, counted = -1, search = -1;
    long peakKb = 0;
};

ViewerRound quillmarkRound(const std::string& dir, const std::string& counter) {
    ViewerRound r;
    int master = -1;
    const pid_t pid = bench::startOnTerminal(std::string(QM_BIN_DIR) + "/quillmark", dir, master);
    if (pid < 0) return r;
    Screen screen;
    auto shows = [&](const std::string& text) {
        return [text](const Screen& s) {
            for (int row = 0; row < 25; ++row)
                if (s.row(row).find(text) != std::string::npos) return true;
            return false;
        };
    };
    auto key = [&](const std::string& bytes, auto ready) {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
               screen.waitUntil(master, ready, 60000);
    };
    auto lastLineAt = [](int row) {
        return [row](const Screen& s) { return s.row(row).rfind(lastLine, 0) == 0; };
    };
    const auto counterShown = [&counter](const Screen& s) {
        return s.row(24).find(counter) != std::string::npos;
    };
    bool ok = screen.waitUntil(master, shows(" Press a key "), 5000) &&
              key("a", shows("PATH:D:\\DOCS")) &&
              // ".", "..", then the file; the View menu, and its file.
              key(bench::keyRight,
                  [&master](const Screen&) {
                      drain(master, 150);
                      return true;
                  }) &&
              key(bench::keyRight, shows("BIG.TXT           FILE SIZE")) &&
              key("v", shows("[V]iew file")) && key("v", shows("[~Esc~~]"));
    if (!ok)
        for (int row = 0; row < 25; ++row) std::fprintf(stderr, "%s\n", screen.row(row).c_str());
    drain(master, 200);
    uint64_t t0 = bench::nowMicros();
    if (ok && key("\x1b[F", lastLineAt(23))) {
        r.end = msSince(t0);
        if (screen.waitUntil(master, counterShown, 60000)) r.counted = msSince(t0);
    }
    ok = r.counted > 0 &&
         key("\x1b[H",
             [](const Screen& s) { return s.row(24).find(" 25 ") != std::string::npos; }) &&
         key("/", [](const Screen& s) { return s.row(24).rfind("/ ", 0) == 0; });
    for (const char* c = marker; ok && *c; ++c) {
        std::string typed(marker, static_cast<size_t>(c - marker + 1));
        typed.insert(typed.begin(), '/');
        ok = key(std::string(1, *c),
                 [typed](const Screen& s) { return s.row(24).rfind(typed, 0) == 0; });
    }
    drain(master, 100);
    t0 = bench::nowMicros();
    if (ok && key("\r", lastLineAt(0))) r.search = msSince(t0);
    r.peakKb = bench::statusKb(std::to_string(pid), "VmHWM:");
    bench::stopOnTerminal(pid, master);
    return r;
}

// less -n on the same terminal: G, until the last line shows.
double lessEnd(const std::string& file) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        ::clearenv();
        ::setenv("PATH", "/usr/bin:/bin", 1);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("LESSHISTFILE", "-", 1);
        ::execlp("less", "less", "-n", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) return -1;
    drain(master, 300);
    bench::TextSink sink;
    const uint64_t t0 = bench::nowMicros();
    double ms = -1;
    if (::write(master, "G", 1) == 1 && bench::readUntil(master, sink, lastLine, 20000))
        ms = msSince(t0);
    bench::stopOnTerminal(pid, master);
    return ms;
}

double processMs(const std::vector<std::string>& argv) {
    const bench::Timed t = bench::runProcess(argv, "/dev/null");
    return t.seconds < 0 ? -1 : t.seconds * 1000.0;
}

struct Figures {
    std::vector<double> mine, theirs, ratio;
    void add(double a, double b) {
        mine.push_back(a);
        theirs.push_back(b);
        ratio.push_back(a / b);
    }
    void print(const char* what, const char* tool, double target) const {
        const double r = bench::median(ratio);
        std::printf(
            "%-8s quillmark %8.1f ms   %-9s %8.1f ms   ratio %.2f (target at most %.1f: %s)\n",
            what, bench::median(mine), tool, bench::median(theirs), r, target,
            r <= target ? "met" : "NOT met");
    }
};

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::string store = argc > 3                       ? argv[3]
                              : fs::is_directory("/dev/shm") ? "/dev/shm/qm_bench"
                                                             : "/tmp/qm_bench";
    fs::create_directories(store);
    const std::string file = store + "/viewer-" + std::to_string(megabytes) + ".txt";
    const uint64_t bytes = megabytes << 20;
    const std::string tail = std::string(lastLine) + "\r\n";
    if (bench::fileBytes(file) != bytes + tail.size()) {
        std::printf("making %s (%llu MB)...\n", file.c_str(),
                    static_cast<unsigned long long>(megabytes));
        std::fflush(stdout);
        bench::makeRealisticText(file, bytes);
        std::ofstream(file, std::ios::binary | std::ios::app) << tail;
    }
    bench::warmFile(file);
    bench::describeText(file);
    char counter[32];
    std::snprintf(counter, sizeof counter, "%llu",
                  static_cast<unsigned long long>(counterAtEnd(file)));

    std::string pattern = (fs::temp_directory_path() / "qmbench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::string dir = fs::canonical(pattern).string();
    bench::removeOnInterrupt(dir);
    fs::create_directories(dir + "/docs");
    fs::create_directories(dir + "/data");
    fs::create_symlink(fs::canonical(file), dir + "/docs/big.txt");
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\DATA\r\n";

    Figures end, counted, search;
    long peakKb = 0;
    std::printf("%-6s %10s %10s %10s %10s %10s %10s\n", "round", "End ms", "less G", "counted",
                "wc -l", "search", "grep -c");
    for (int round = 1; round <= rounds; ++round) {
        const ViewerRound q = quillmarkRound(dir, counter);
        const double less = lessEnd(file);
        const double wc = processMs({"wc", "-l", file});
        const double grep = processMs({"grep", "-c", marker, file});
        if (q.search < 0 || less < 0 || wc < 0 || grep < 0) {
            std::fprintf(stderr, "round %d failed (%.1f %.1f %.1f %.1f %.1f %.1f)\n", round, q.end,
                         less, q.counted, wc, q.search, grep);
            fs::remove_all(dir);
            return 1;
        }
        std::printf("%-6d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", round, q.end, less,
                    q.counted, wc, q.search, grep);
        std::fflush(stdout);
        end.add(q.end, less);
        counted.add(q.counted, wc);
        search.add(q.search, grep);
        peakKb = std::max(peakKb, q.peakKb);
    }
    fs::remove_all(dir);
    std::printf("medians of %d rounds, %.0f MB:\n", rounds,
                bench::megabytes(bench::fileBytes(file)));
    end.print("End", "less -n G", 2.0);
    counted.print("counted", "wc -l", 1.2);
    search.print("search", "grep -c", 1.5);
    std::printf("peak resident memory: %ld kB (target below 8192 kB on 4 GB)\n", peakKb);
    return 0;
}
