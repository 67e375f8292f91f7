// Pieces the benchmarks share: reading a program's terminal output for a
// text, and reading memory figures from /proc.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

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

}  // namespace bench
