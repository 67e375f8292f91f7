// Files the program writes, end to end through the real program on a
// terminal, side by side with the host's own tools in the same run, all in
// a tmpfs:
//   redirect: a CR LF text file redirected in print mode 2 with the filter on,
//             against `cat -s` of the same file;
//   copy:     a file copied from the file list into another directory of the
//             same file system, against `cp`.
// With the peak resident memory of the program for each.
//
// Run: bench_fileops_throughput [redirect|copy|both] [megabytes] [dir]
// (from a Release build; quillmark is taken from the same build directory;
// dir defaults to a new directory under /dev/shm)
#include <fcntl.h>
#include <signal.h>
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

using bench::TextSink;

double seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Lines of words with CR LF ends and runs of empty lines, a few control
// characters among them.
void makeText(const std::string& path, size_t bytes) {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "printer",
                                  "line",  "page", "text",  "quill", "mark\x1B"};
    std::mt19937 rng(1);
    std::ofstream out(path, std::ios::binary);
    std::string block;
    size_t written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20)) {
            int n = static_cast<int>(rng() % 13);
            for (int i = 0; i < n; ++i) {
                if (i) block += ' ';
                block += words[rng() % 10];
            }
            block += "\r\n";
        }
        const size_t take = std::min(block.size(), bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(take));
        written += take;
    }
}

// Runs a shell command line; its seconds.
double timeCommand(const std::string& command) {
    const double t0 = seconds();
    const int rc = std::system(command.c_str());
    const double t = seconds() - t0;
    if (rc != 0) std::fprintf(stderr, "%s: status %d\n", command.c_str(), rc);
    return t;
}

class Program {
  public:
    explicit Program(const std::string& dir) {
        pid_ = bench::startOnTerminal(QM_BIN_DIR "/quillmark", dir, master_);
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // Sends the bytes of one key, then waits for the text.
    // Output still arriving from the key before (it may hold the text the
    // next key waits for) is taken first: quiet for 150 ms.
  public:
    void settle() {
        char buf[65536];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 150) <= 0) return;
            if (::read(master_, buf, sizeof buf) <= 0) return;
        }
    }
    bool key(const std::string& bytes, const std::string& text, int timeoutMs = 5000) {
        settle();
        return send(bytes) && waitFor(text, timeoutMs);
    }
    bool send(const std::string& bytes) {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    bool waitFor(const std::string& text, int timeoutMs) {
        TextSink sink;
        if (bench::readUntil(master_, sink, text, timeoutMs)) return true;
        std::fprintf(stderr, "never saw \"%s\" in: %s\n", text.c_str(), sink.text().c_str());
        return false;
    }
    long peakKb() const { return bench::statusKb(std::to_string(pid_), "VmHWM:"); }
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
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    int master_ = -1;
};

constexpr const char* right = "\x1b[C";

void report(const char* what, double mb, double ours, double theirs, const char* tool,
            double target, long peakKb) {
    std::printf(
        "%-10s quillmark %8.3f s %8.1f MB/s   %-8s %8.3f s %8.1f MB/s   ratio %.2fx "
        "(target >= %.1fx)   peak RSS %ld kB (target <= 8192 kB)\n",
        what, ours, mb / ours, tool, theirs, mb / theirs, theirs / ours, target, peakKb);
}

bool benchRedirect(const std::string& dir, size_t megabytes) {
    const std::string docs = dir + "/docs";
    fs::create_directories(docs);
    fs::remove(docs + "/out.txt");
    const std::string source = docs + "/TEXT.TXT";
    makeText(source, megabytes << 20);
    const double mb = static_cast<double>(fs::file_size(source)) / (1 << 20);

    Program p(dir);
    // The list: ".", "..", TEXT.TXT.
    bool ok = p.started() && p.waitFor(" Press a key ", 5000) && p.key("a", "PATH:D:\\DOCS") &&
              p.key(right, "..") && p.key(right, "TEXT.TXT") &&
              p.key("r", "[R]edirect to an ASCII file") && p.key("\x1bOQ", "F2") &&
              p.key("r", " > to:");
    if (ok)
        for (char c : std::string("out.txt"))
            ok = ok && p.key(std::string(1, c), std::string(1, c));
    if (!ok) {
        std::fprintf(stderr, "redirect: the program did not get to the prompt\n");
        return false;
    }
    p.settle();
    const double t0 = seconds();
    // Done when the rescan lists the new file.
    if (!p.send("\r") || !p.waitFor("OUT.TXT", 600000)) {
        std::fprintf(stderr, "redirect: the new file was never listed\n");
        return false;
    }
    const double ours = seconds() - t0;
    const long peak = p.peakKb();
    std::printf("           quillmark used %.2f s of CPU\n", p.cpuSeconds());
    const double theirs = timeCommand("cat -s '" + source + "' > '" + dir + "/cat.out'");
    report("redirect", mb, ours, theirs, "cat -s", 2.0, peak);
    std::printf("           output: quillmark %ju bytes, cat -s %ju bytes\n",
                static_cast<uintmax_t>(fs::file_size(docs + "/out.txt")),
                static_cast<uintmax_t>(fs::file_size(dir + "/cat.out")));
    fs::remove(docs + "/out.txt");
    fs::remove(dir + "/cat.out");
    fs::remove(source);
    return true;
}

bool benchCopy(const std::string& dir, size_t megabytes) {
    const std::string docs = dir + "/docs", backup = dir + "/BACKUP";
    fs::create_directories(docs);
    fs::remove_all(backup);
    fs::create_directories(backup);
    const std::string source = docs + "/BIG.DAT";
    {
        std::mt19937_64 rng(2);
        std::ofstream out(source, std::ios::binary);
        std::vector<uint64_t> block(1 << 17);
        for (size_t i = 0; i < megabytes; ++i) {
            for (auto& v : block) v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
    }
    const double mb = static_cast<double>(fs::file_size(source)) / (1 << 20);

    Program p(dir);
    // The list: ".", "..", BIG.DAT; marked with the space bar (a file of
    // today: its mark is 1Bh, an arrow).
    bool ok = p.started() && p.waitFor(" Press a key ", 5000) && p.key("a", "PATH:D:\\DOCS") &&
              p.key(right, "..") && p.key(right, "BIG.DAT") && p.key(" ", "\xE2\x86\x90") &&
              p.key("f", "[C]opy") && p.key("c", "Enter path to copy to:");
    if (ok)
        for (char c : std::string("BACKUP")) ok = ok && p.key(std::string(1, c), std::string(1, c));
    if (!ok) {
        std::fprintf(stderr, "copy: the program did not get to the prompt\n");
        return false;
    }
    p.settle();
    const double t0 = seconds();
    // Done when the status box has gone and the menu bar is back.
    if (!p.send("\r") || !p.waitFor("Redirect>file", 600000)) {
        std::fprintf(stderr, "copy: the copy never ended\n");
        return false;
    }
    const double ours = seconds() - t0;
    const long peak = p.peakKb();
    const double theirs = timeCommand("cp '" + source + "' '" + dir + "/cp.out'");
    report("copy", mb, ours, theirs, "cp", 0.9, peak);
    std::printf("           copy %s\n",
                fs::file_size(backup + "/BIG.DAT") == fs::file_size(source) ? "whole" : "SHORT");
    fs::remove_all(backup);
    fs::remove(dir + "/cp.out");
    fs::remove(source);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "both";
    const size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    std::string dir = argc > 3 ? argv[3] : "";
    bool own = dir.empty();
    if (own) {
        char templ[] = "/dev/shm/qm-fileops-XXXXXX";
        if (!::mkdtemp(templ)) return 1;
        dir = templ;
    }
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\\r\n";
    std::printf("%zu MB in %s\n", megabytes, dir.c_str());
    bool ok = true;
    if (what == "redirect" || what == "both") ok = benchRedirect(dir, megabytes) && ok;
    if (what == "copy" || what == "both") ok = benchCopy(dir, megabytes) && ok;
    if (own) fs::remove_all(dir);
    return ok ? 0 : 1;
}
