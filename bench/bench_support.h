// Pieces the benchmarks share: the clock, the texts they print, starting and
// stopping a program on a pseudo-terminal and reading its output for a text,
// and reading memory figures from /proc.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/machine.h"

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
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    int state_ = 0;
};

// Reads the program's output until `text` shows or the time is up.
inline bool readUntil(int fd, TextSink& sink, const std::string& text, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    while (!sink.contains(text)) {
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

}  // namespace bench
