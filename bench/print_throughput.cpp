// How fast the print job pushes a large text file through the byte rules to
// a printer that is a file, against `pr -l 60 -n` on the same file, and how
// much memory printing takes.
//
//   bench_print_throughput [megabytes] [--big]
//       megabytes  size of the CR LF text file (default 50)
//       --big      also print a 1 GB file (to /dev/null) for its peak memory
//   bench_print_throughput --print FILE PRINTER
//       one print job of FILE to PRINTER, for a profiler
//
// The job runs as the program runs it: print mode 2, header box and line
// numbers on, the file marked in the first cell, printJob from its status
// query to its end code; the printer is the real parallel-port channel
// (printer_channels.cpp) appending to a file. The machine under it has no
// terminal but keeps the terminal machine's clock and its poll of the input
// once a millisecond. Each job runs in a child process of its own, so the
// peak resident memory (VmHWM) is that of printing alone. The best of three
// alternating runs is taken for each side.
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
#include <string>

#include "bench_support.h"
#include "browser/cells.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/printer_channels.h"
#include "print/print_job.h"
#include "settings/settings.h"
#include "ui/screen.h"

namespace {

using bench::nowMicros;

// No terminal; the printers are the real channels.
class FilePrinterMachine : public bench::QuietMachine {
  public:
    uint8_t parallelStatus() override { return printers_.parallelStatus(); }
    void parallelWrite(uint8_t byte) override { printers_.parallelWrite(byte); }
    // As the terminal machine does: the print job gathers into the port's
    // block without a call.
    platform::GatheringPort* parallelGathering() override { return printers_.parallelGathering(); }
    void dosPrinterWrite(uint8_t byte) override { printers_.dosPrinterWrite(byte); }
    std::string endPrinterBurst() override { return printers_.endBurst(); }

  private:
    platform::PrinterChannels printers_;
};

long statusKb(const char* field) {
    return bench::statusKb("self", field);
}

// Lines of words, some empty, some in runs of empty lines, all CR LF.
void makeText(const std::string& path, uint64_t bytes) {
    static const char* words[] = {"printer", "page",  "the",  "ribbon", "of", "line", "and",
                                  "quill",   "paper", "form", "feed",   "a",  "dot",  "matrix"};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    uint64_t written = 0, seed = 12345;
    std::string line;
    while (written < bytes) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        unsigned r = static_cast<unsigned>(seed >> 33);
        line.clear();
        if (r % 10 >= 2) {
            int count = 1 + static_cast<int>(r % 13);
            for (int i = 0; i < count; ++i) {
                if (i) line += ' ';
                line += words[(r >> (i % 16)) % 14];
            }
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
        written += line.size();
    }
    std::fclose(f);
}

// One print job in this process; returns the seconds it took.
double printOnce(const std::string& file, const std::string& printer, long& peakKb) {
    setenv("QUILLMARK_LPT", printer.c_str(), 1);
    std::filesystem::path p(file);
    std::string dir = p.parent_path().string();
    FilePrinterMachine machine;
    platform::setMachine(&machine);
    platform::resetAllState();
    std::string bad;
    if (!dos::configureDrives(("C=" + dir).c_str(), bad) || chdir(dir.c_str()) != 0) std::exit(1);
    settings::record.printMode = 2;
    settings::record.headerOff = 0;
    settings::record.lineNumbersOn = 1;
    // The file's cell, marked, under the list cursor.
    std::string name = p.filename().string();
    for (int i = 0; i < 12; ++i)
        platform::cellAt(5, 1 + i).ch = i < static_cast<int>(name.size()) ? name[i] : ' ';
    platform::cellAt(5, 13).ch = browser::statusMarked;
    ui::gotoRC(5, 1);
    uint64_t t0 = nowMicros();
    print::printJob();
    uint64_t t1 = nowMicros();
    peakKb = statusKb("VmHWM:");
    platform::setMachine(nullptr);
    return static_cast<double>(t1 - t0) / 1e6;
}

struct Result {
    double seconds = 0;
    long peakKb = 0;
};

Result printInChild(const std::string& file, const std::string& printer) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r;
        r.seconds = printOnce(file, printer, r.peakKb);
        if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != sizeof r) r.seconds = -1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

double prOnce(const std::string& file, const std::string& out) {
    uint64_t t0 = nowMicros();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        execlp("pr", "pr", "-l", "60", "-n", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(nowMicros() - t0) / 1e6;
}

uint64_t sizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--print") == 0) {
        long peak = 0;
        double s = printOnce(argv[2], argv[3], peak);
        std::printf("printed in %.3f s, peak resident %ld kB\n", s, peak);
        return 0;
    }
    uint64_t megabytes = 50;
    bool big = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--big") == 0)
            big = true;
        else
            megabytes = std::strtoull(argv[i], nullptr, 10);
    }

    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "quillmark-print-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    const std::string text = root + "/BIG.TXT", printer = root + "/printer.out",
                      prOut = root + "/pr.out";
    makeText(text, megabytes << 20);
    const double mb = static_cast<double>(sizeOf(text)) / (1 << 20);

    Result best{1e9, 0};
    double prBest = 1e9;
    for (int run = 0; run < 3; ++run) {
        unlink(printer.c_str());
        int fd = open(printer.c_str(), O_CREAT | O_WRONLY, 0644);
        close(fd);
        Result r = printInChild(text, printer);
        if (r.seconds > 0 && r.seconds < best.seconds) best.seconds = r.seconds;
        best.peakKb = std::max(best.peakKb, r.peakKb);
        double p = prOnce(text, prOut);
        if (p > 0) prBest = std::min(prBest, p);
    }
    std::printf("file: %.1f MB of CR LF text; printer file: %.1f MB\n", mb,
                static_cast<double>(sizeOf(printer)) / (1 << 20));
    std::printf("print job (mode 2, header, line numbers): %.3f s, %.1f MB/s\n", best.seconds,
                mb / best.seconds);
    std::printf("pr -l 60 -n:                              %.3f s, %.1f MB/s\n", prBest,
                mb / prBest);
    std::printf("throughput ratio print job / pr:          %.2f\n", prBest / best.seconds);
    std::printf("peak resident memory while printing:      %ld kB\n", best.peakKb);

    if (big) {
        const std::string huge = root + "/HUGE.TXT";
        makeText(huge, uint64_t{1} << 30);
        Result r = printInChild(huge, "/dev/null");
        std::printf("1 GB file: %.3f s, %.1f MB/s, peak resident memory %ld kB\n", r.seconds,
                    1024.0 / r.seconds, r.peakKb);
        unlink(huge.c_str());
    }
    unlink(text.c_str());
    unlink(printer.c_str());
    unlink(prOut.c_str());
    rmdir(root.c_str());
    return 0;
}
