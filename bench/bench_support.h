// Pieces the benchmarks share: the clock, the texts they print, starting and
// stopping a program on a pseudo-terminal and reading its output for a text,
// reading memory figures from /proc, and the paired runs that set a program
// side by side with a host tool.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "settings/settings.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline uint64_t nowMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// A machine without a terminal or a printer for a benchmark that runs the
// program's code in its own process: input is looked for on a pipe that
// stays empty, at the pace the machine layer asks for it, and whatever is
// printed goes nowhere. Printers of its own go in by overriding those calls.
class QuietMachine : public platform::Machine {
  public:
    QuietMachine() {
        if (pipe(input_) != 0) input_[0] = input_[1] = -1;
    }
    ~QuietMachine() override {
        close(input_[0]);
        close(input_[1]);
    }
    void pollInput(uint64_t) override {
        pollfd fd{input_[0], POLLIN, 0};
        ::poll(&fd, 1, 0);
    }
    void discardInput() override {}
    void present() override {}
    uint64_t monotonicMicros() override { return nowMicros(); }
    platform::DateTime localTime() override { return {2024, 6, 10, 13, 5, 0}; }
    void sleepMicros(uint64_t) override {}
    void bell() override {}
    bool mouseSupported() override { return false; }
    uint8_t parallelStatus() override { return 0x98; }
    void parallelWrite(uint8_t) override {}
    void dosPrinterWrite(uint8_t) override {}

  private:
    int input_[2];
};

// Text lines of words with CR LF ends, some of them empty, as letters and
// listings are.
inline void makeWordText(const std::string& path, size_t bytes) {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "printer",
                                  "line",  "page", "text",  "quill", "mark"};
    std::mt19937 rng(1);
    std::string out;
    out.reserve(bytes + 128);
    while (out.size() < bytes) {
        int n = static_cast<int>(rng() % 13);
        for (int i = 0; i < n; ++i) {
            if (i) out += ' ';
            out += words[rng() % 10];
        }
        out += "\r\n";
    }
    std::ofstream(path, std::ios::binary)
        .write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The output with its escape sequences taken out, so the text can be found.
class TextSink {
  public:
    void add(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            char c = data[i];
            if (state_ == 0) {
                if (c == '\x1b')
                    state_ = 1;
                else
                    text_ += c;
            } else if (state_ == 1) {
                state_ = c == '[' ? 2 : 0;
            } else if (c >= 0x40 && c <= 0x7E) {
                state_ = 0;
            }
        }
    }
    bool contains(const std::string& s) const { return text_.find(s) != std::string::npos; }
    // Whether `s` shows in what came since the last call, so a long run of
    // output is searched once and not again after every read.
    bool arrived(const std::string& s) {
        const size_t from = searched_ > s.size() ? searched_ - s.size() : 0;
        searched_ = text_.size();
        return text_.find(s, from) != std::string::npos;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    size_t searched_ = 0;
    int state_ = 0;
};

// Reads the program's output until `text` shows or the time is up.
inline bool readUntil(int fd, TextSink& sink, const std::string& text, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    if (sink.contains(text)) return true;
    while (!sink.arrived(text)) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        sink.add(buf, static_cast<size_t>(n));
    }
    return true;
}

// A field of /proc/<pid>/status in kB ("self" for this process), or -1.
inline long statusKb(const std::string& pid, const char* field) {
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Starts the program on an 80 x 25 pseudo-terminal in `dir`/docs, with
// drive D mapped to `dir`, its settings found through `dir`/autoexec.bat and
// its printer file `dir`/printer.out. Returns the child's pid (-1 on
// failure) and the terminal's master side in `master`.
inline pid_t startOnTerminal(const std::string& program, const std::string& dir, int& master) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
        "HOME=" + dir,
        "QUILLMARK_DRIVES=C=/;D=" + dir,
        "QUILLMARK_AUTOEXEC=" + dir + "/autoexec.bat",
        "QUILLMARK_LPT=" + dir + "/printer.out",
    };
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string docs = dir + "/docs";

    master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (::chdir(docs.c_str()) != 0) ::_exit(126);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

// Ends a program started on a pseudo-terminal: SIGTERM, its last output read
// away, the terminal closed and the child reaped.
inline void stopOnTerminal(pid_t pid, int master) {
    ::kill(pid, SIGTERM);
    char buf[4096];
    while (true) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0 || ::read(master, buf, sizeof buf) <= 0) break;
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Lines of words, some empty, some in runs of empty lines, all CR LF; each
// begins with its number, so a viewer can tell one line from another.
inline void makeNumberedText(const std::string& path, uint64_t bytes) {
    static const char* words[] = {"printer", "page",  "the",  "ribbon", "of", "line", "and",
                                  "quill",   "paper", "form", "feed",   "a",  "dot",  "matrix"};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    uint64_t written = 0, seed = 12345, number = 0;
    std::string line;
    char head[24];
    while (written < bytes) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        unsigned r = static_cast<unsigned>(seed >> 33);
        std::snprintf(head, sizeof head, "%09llu", static_cast<unsigned long long>(++number));
        line = head;
        if (r % 10 >= 2) {
            int count = 1 + static_cast<int>(r % 13);
            for (int i = 0; i < count; ++i) {
                line += ' ';
                line += words[(r >> (i % 16)) % 14];
            }
        }
        line += "\r\n";
        if (r % 17 == 0) line += "\r\n\r\n\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
        written += line.size();
    }
    std::fclose(f);
}

// A text as people print it, made fast enough for files of a gigabyte: CR LF
// lines of mixed lengths (most under 80 columns, a good share past 80, some
// past 160), about a quarter of them empty and in runs of one to eight,
// some of those only blanks, tabs inside lines, a form feed every few hundred
// lines, now and then a printer control (Esc and a letter, SO, SI, BEL) in a
// line, and a small share of bytes from 80h up: the box drawing of code page
// 437 and accented letters. Deterministic for a seed.
class RealisticText {
  public:
    explicit RealisticText(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {
        // Words of letters, listings and invoices; a few with the accented
        // letters of code page 437 (82h, 81h, E1h, A4h, 85h).
        const std::string words =
            "the printer page of and ribbon line a paper form feed to dot matrix invoice total "
            "amount in customer report is for account balance date number order with quantity "
            "shipment December record field listing program function return value 1991 42.50 "
            "#1207 from by item price name address city that this are was on at page caf\x82 "
            "M\x81ller Stra\xE1\x65 se\xA4or d\x82j\x85 = (x) --";
        size_t from = 0;
        for (size_t blank; (blank = words.find(' ', from)) != std::string::npos; from = blank + 1)
            vocabulary_.push_back(words.substr(from, blank - from));
        vocabulary_.push_back(words.substr(from));
    }

    // Whole lines until `bytes` are made.
    std::string block(size_t bytes) {
        std::string out;
        out.reserve(bytes + 1024);
        while (out.size() < bytes) line(out);
        return out;
    }

  private:
    uint32_t next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }

    void words(std::string& out, size_t length) {
        const uint32_t count = static_cast<uint32_t>(vocabulary_.size());
        const size_t start = out.size();
        if (below(8) == 0) out += '\t';
        while (out.size() - start < length) {
            if (out.size() > start && out.back() != '\t') out += below(40) == 0 ? '\t' : ' ';
            out += vocabulary_[below(count)];
        }
    }

    // A small table drawn with the single-line box characters.
    void table(std::string& out) {
        const size_t width = 20 + below(50);
        out += '\xDA';
        out.append(width, '\xC4');
        out += "\xBF\r\n";
        for (uint32_t rows = 1 + below(4); rows > 0; --rows) {
            out += "\xB3 ";
            const size_t start = out.size();
            words(out, width - 3);
            out.resize(start + width - 2, ' ');
            out += "\xB3\r\n";
        }
        out += '\xC0';
        out.append(width, '\xC4');
        out += "\xD9\r\n";
        lines_ += 2;
    }

    void line(std::string& out) {
        if (++lines_ >= nextFormFeed_) {
            nextFormFeed_ = lines_ + 150 + below(450);
            if (below(2) == 0) {
                out += "\f\r\n";
                return;
            }
            out += '\f';
        }
        const uint32_t kind = below(1000);
        if (kind < 6) {
            table(out);
            return;
        }
        if (kind < 10) {
            out.append(40 + below(100), below(2) ? '\xC4' : '-');
            out += "\r\n";
            return;
        }
        const uint32_t spread = below(100);
        const size_t length = spread < 70   ? 1 + below(78)
                              : spread < 93 ? 80 + below(80)
                                            : 160 + below(160);
        const size_t start = out.size();
        words(out, length);
        if (below(150) == 0) {
            static const char* const controls[] = {"\x1B\x45", "\x1B\x46", "\x1B\x47", "\x1B-1",
                                                   "\x0E",     "\x0F",     "\x07",     "\x1B\x34"};
            out.insert(start + below(static_cast<uint32_t>(out.size() - start)),
                       controls[below(8)]);
        }
        out += "\r\n";
        // About one line in thirteen opens a run of one to eight empty
        // lines: a quarter of all lines.
        if (below(1000) < 80) {
            for (uint32_t empty = 1 + below(8); empty > 0; --empty) {
                if (below(7) == 0) {
                    if (below(4))
                        out.append(1 + below(30), ' ');
                    else
                        out.append(1 + below(3), '\t');
                }
                out += "\r\n";
                ++lines_;
            }
        }
    }

    std::vector<std::string> vocabulary_;
    uint64_t state_;
    uint64_t lines_ = 0;
    uint64_t nextFormFeed_ = 300;
};

// A realistic text of `bytes` bytes at `path`: a block of a few megabytes
// written over and over, each time from another of its lines on, so that
// no two stretches of the file are the same; it ends with CR LF.
inline void makeRealisticText(const std::string& path, uint64_t bytes, uint64_t seed = 1) {
    RealisticText maker(seed);
    const std::string block = maker.block(std::min<uint64_t>(bytes, uint64_t{4} << 20));
    std::vector<size_t> starts{0};
    for (size_t i = 0; i + 1 < block.size(); ++i)
        if (block[i] == '\r' && block[i + 1] == '\n') starts.push_back(i + 2);
    starts.pop_back();  // the end of the block
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::exit(1);
    auto put = [&](const char* data, uint64_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, n);
            if (w <= 0) std::exit(1);
            data += w;
            n -= static_cast<uint64_t>(w);
        }
    };
    uint64_t written = 0, seedLine = seed;
    while (written < bytes) {
        seedLine = seedLine * 6364136223846793005u + 1442695040888963407u;
        const size_t from = starts[(seedLine >> 33) % starts.size()];
        const uint64_t tail = std::min<uint64_t>(block.size() - from, bytes - written);
        put(block.data() + from, tail);
        written += tail;
        const uint64_t head = std::min<uint64_t>(from, bytes - written);
        put(block.data(), head);
        written += head;
    }
    if (bytes >= 2 && ::pwrite(fd, "\r\n", 2, static_cast<off_t>(bytes - 2)) != 2) std::exit(1);
    ::close(fd);
}

// A benchmark stopped half-way (Ctrl-C, its output piped into `head`) still
// takes its files with it: they are large and live in memory. The handler
// does only what a signal handler may: fork, exec rm, wait, _exit.
inline char interruptedDir[512];
inline void removeOnInterrupt(const std::string& dir) {
    if (dir.size() >= sizeof interruptedDir) return;
    std::memcpy(interruptedDir, dir.c_str(), dir.size() + 1);
    struct sigaction sa {};
    sa.sa_handler = [](int sig) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/rm", "rm", "-rf", interruptedDir, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        ::_exit(128 + sig);
    };
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(sig, &sa, nullptr);
}

// Reads a file once, so that every side of a run finds it in the page cache.
inline void warmFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::vector<char> buf(1 << 20);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

inline uint64_t fileBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

inline double megabytes(uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// What a text holds, in the terms of the realistic text, so every figure
// can be read against the mix it was measured on.
inline void describeText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    uint64_t bytes = 0, lines = 0, empty = 0, past80 = 0, past160 = 0, tabs = 0, feeds = 0,
             controls = 0, high = 0, column = 0;
    bool blank = true;
    std::vector<unsigned char> buf(1 << 20);
    ssize_t got;
    while ((got = ::read(fd, buf.data(), buf.size())) > 0) {
        bytes += static_cast<uint64_t>(got);
        for (ssize_t i = 0; i < got; ++i) {
            const unsigned char c = buf[i];
            if (c == '\n') {
                ++lines;
                empty += blank;
                past80 += column > 80;
                past160 += column > 160;
                column = 0;
                blank = true;
                continue;
            }
            if (c == '\r') continue;
            if (c == '\t') {
                ++tabs;
                column = (column / 8 + 1) * 8;
                continue;
            }
            if (c == '\f') {
                ++feeds;
                continue;
            }
            ++column;
            if (c < 0x20) ++controls;
            if (c >= 0x80) ++high;
            if (c != ' ') blank = false;
        }
    }
    ::close(fd);
    const double l = static_cast<double>(std::max<uint64_t>(lines, 1));
    std::printf(
        "text: %.1f MB, %ju CR LF lines: %.1f%% empty or blank, %.1f%% past 80 columns, %.1f%% "
        "past 160; %ju tabs, a form feed every %.0f lines, %ju other control bytes, %.2f%% of "
        "bytes 80h and up\n",
        megabytes(bytes), static_cast<uintmax_t>(lines), 100.0 * static_cast<double>(empty) / l,
        100.0 * static_cast<double>(past80) / l, 100.0 * static_cast<double>(past160) / l,
        static_cast<uintmax_t>(tabs), l / static_cast<double>(std::max<uint64_t>(feeds, 1)),
        static_cast<uintmax_t>(controls),
        100.0 * static_cast<double>(high) / static_cast<double>(std::max<uint64_t>(bytes, 1)));
    // Before any child of a fork can write the buffer out a second time.
    std::fflush(stdout);
}

// The settings file a program finds in `dataDir`: the built-in settings
// with the changes `change` makes, for both displays.
inline void writeSettings(const std::string& dataDir,
                          const std::function<void(settings::SettingsRecord&)>& change) {
    settings::SettingsRecord record;
    change(record);
    for (const char* name : {"/quil5.dat", "/quil5.mon"})
        std::ofstream(dataDir + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(&record), sizeof record);
}

// One timed run of one side: its seconds (below 0 when it failed) and, when
// known, its peak resident memory.
struct Timed {
    double seconds = -1;
    long peakKb = 0;
};

// One whole process, timed from before the fork to its end: standard input
// from /dev/null, standard output to `out` (opened with O_TRUNC by the child,
// so emptying the last run's output is inside the time), each of `truncate`
// emptied by the child before the exec, `env` added to this environment.
inline Timed runProcess(const std::vector<std::string>& argv, const std::string& out,
                        const std::vector<std::string>& env = {},
                        const std::vector<std::string>& truncate = {}) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const uint64_t t0 = nowMicros();
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const std::string& path : truncate) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) ::_exit(126);
            ::close(fd);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || fd < 0 || ::dup2(in, 0) < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Timed t;
    if (pid < 0) return t;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return t;
    const uint64_t t1 = nowMicros();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(),
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        return t;
    }
    t.seconds = static_cast<double>(t1 - t0) / 1e6;
    t.peakKb = usage.ru_maxrss;
    return t;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A side of a paired run; `run` does its own timing, so a side can be a
// key sent to a program on a terminal as well as a whole process.
struct Side {
    std::string name;
    std::function<Timed()> run;
    // The most the first side's time may be over this side's, as a ratio
    // of times (0: a figure only, no target).
    double targetRatio = 0;
};

// The host's tools the benchmarks measure against, on `text`: `cat -s`
// into `out`, and `cp` to `out` (truncated inside the timed run, as O_TRUNC
// does for cat's).
inline Side catSqueezeSide(const std::string& text, const std::string& out, double target) {
    return {"cat-s", [text, out] { return runProcess({"cat", "-s", text}, out); }, target};
}
inline Side copySide(const std::string& text, const std::string& out, double target) {
    return {"cp",
            [text, out] {
                return runProcess({"cp", text, out}, "/dev/null", {}, {out});
            },
            target};
}

// The first side against each of the others, in turn: every round runs
// them all one after the other (A B C ... A B C ...), so the machine's
// moods fall on all of them alike, and the ratio of each round is of two
// runs made next to each other. Prints every round's times and ratios,
// then the median of the per-round ratios, the median times and MB/s, the
// targets beside them, and the first side's peak memory when known.
// Returns false when a run failed.
inline bool runPaired(const std::vector<Side>& sides, int rounds, double mb) {
    const size_t n = sides.size();
    std::vector<std::vector<double>> times(n), ratios(n);
    long peakKb = 0;
    std::printf("%-6s", "round");
    for (const Side& s : sides) std::printf(" %14s", (s.name + " s").c_str());
    for (size_t k = 1; k < n; ++k)
        std::printf(" %18s", (sides[0].name + "/" + sides[k].name).c_str());
    std::printf("\n");
    for (int round = 1; round <= rounds; ++round) {
        std::vector<double> t(n);
        for (size_t k = 0; k < n; ++k) {
            const Timed r = sides[k].run();
            if (r.seconds <= 0) {
                std::printf("\n%s failed in round %d\n", sides[k].name.c_str(), round);
                return false;
            }
            t[k] = r.seconds;
            times[k].push_back(r.seconds);
            if (k == 0) peakKb = std::max(peakKb, r.peakKb);
        }
        std::printf("%-6d", round);
        for (size_t k = 0; k < n; ++k) std::printf(" %14.3f", t[k]);
        for (size_t k = 1; k < n; ++k) {
            ratios[k].push_back(t[0] / t[k]);
            std::printf(" %18.3f", t[0] / t[k]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("%-6s", "median");
    for (size_t k = 0; k < n; ++k) std::printf(" %14.3f", median(times[k]));
    std::printf("\n%-6s", "MB/s");
    for (size_t k = 0; k < n; ++k) std::printf(" %14.1f", mb / median(times[k]));
    std::printf("\n");
    for (size_t k = 1; k < n; ++k) {
        const double r = median(ratios[k]);
        std::printf("  %s / %s time: median of %d per-round ratios %.3f", sides[0].name.c_str(),
                    sides[k].name.c_str(), rounds, r);
        if (sides[k].targetRatio > 0)
            std::printf("   (target at most %.2f: %s)", sides[k].targetRatio,
                        r <= sides[k].targetRatio ? "met" : "NOT met");
        std::printf("\n");
    }
    if (peakKb > 0)
        std::printf("  %s peak resident memory: %ld kB\n", sides[0].name.c_str(), peakKb);
    return true;
}

// How long a program may take over a file before a run counts as failed:
// far more than the slowest engine needs, far less than forever.
inline int patienceMs(double mb) {
    return 20000 + static_cast<int>(mb * 100);
}

// The real program on a pseudo-terminal (startOnTerminal), driven key by key
// as a user drives it, for the benchmarks that time what it does to files.
class TerminalProgram {
  public:
    TerminalProgram(const std::string& program, const std::string& dir) {
        pid_ = startOnTerminal(program, dir, master_);
    }
    ~TerminalProgram() {
        if (pid_ > 0) stopOnTerminal(pid_, master_);
    }
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Takes the output still coming from the key before (it may hold the
    // text the next key waits for): done when quiet for 150 ms.
    void settle() {
        char buf[65536];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 150) <= 0) return;
            if (::read(master_, buf, sizeof buf) <= 0) return;
        }
    }
    // Sends the bytes of one key, then waits for the text.
    bool key(const std::string& bytes, const std::string& text, int timeoutMs = 5000) {
        settle();
        return send(bytes) && waitFor(text, timeoutMs);
    }
    // Types each character of `text`, waiting for its echo.
    bool type(const std::string& text) {
        for (char c : text)
            if (!key(std::string(1, c), std::string(1, c))) return false;
        return true;
    }
    bool send(const std::string& bytes) {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    bool waitFor(const std::string& text, int timeoutMs) {
        TextSink sink;
        if (readUntil(master_, sink, text, timeoutMs)) return true;
        const std::string& seen = sink.text();
        std::fprintf(stderr, "never saw \"%s\" in: %s\n", text.c_str(),
                     seen.substr(seen.size() > 4000 ? seen.size() - 4000 : 0).c_str());
        return false;
    }
    long peakKb() const { return statusKb(std::to_string(pid_), "VmHWM:"); }
    // User and system time so far, in seconds.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = text.rfind(')');
        if (at == std::string::npos) return 0;
        std::vector<std::string> f;
        std::string cur;
        for (size_t i = at + 2; i < text.size(); ++i) {
            if (text[i] == ' ') {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        if (f.size() < 13) return 0;
        return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) /
               static_cast<double>(sysconf(_SC_CLK_TCK));
    }

  private:
    pid_t pid_ = -1;
    int master_ = -1;
};

constexpr const char* keyRight = "\x1b[C";
constexpr const char* keyF2 = "\x1bOQ";

}  // namespace bench
