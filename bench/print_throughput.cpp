// How fast the print job pushes a large realistic text through the byte
// rules to a printer that is a file in a tmpfs: the real quillmark on a
// pseudo-terminal, a marked file printed in print mode 2 with the header box
// and line numbers, timed from the key that starts the job to the menu bar
// coming back, side by side in the same run with `cat -s`, `cp` and
// `pr -l 60 -n` of the same file, each a whole process. The rounds run the
// sides in turn; the ratios quoted are the medians of the per-round ratios.
// Every side empties its output inside its time (the printer file is
// truncated as the key goes, the others open theirs with O_TRUNC).
//
//   bench_print_throughput [megabytes] [rounds]
//       megabytes  size of the text (default 500); rounds (default 5)
//   bench_print_throughput --print FILE PRINTER
//       one print job of FILE to PRINTER (a file that exists: without it
//       the job waits at the printer-trouble box) in this process, for a
//       profiler
//   bench_print_throughput --make FILE [megabytes]
//       only makes the realistic text (default 500 MB), to profile with
//
// The --print job runs as the program runs it: print mode 2, header box and
// line numbers on, the file marked in the first cell, printJob from its
// status query to its end code; the printer is the real parallel-port
// channel (channel_file.cpp) appending to a file. The machine under it
// has no terminal but keeps the terminal machine's clock and its poll of the
// input once a millisecond.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--print") == 0) {
        long peak = 0;
        double s = printOnce(argv[2], argv[3], peak);
        std::printf("printed in %.3f s, peak resident %ld kB\n", s, peak);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        bench::makeRealisticText(argv[2], (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 500)
                                              << 20);
        bench::describeText(argv[2]);
        return 0;
    }
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    namespace fs = std::filesystem;
    char pattern[] = "/dev/shm/qm-print-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern, docs = dir + "/docs";
    bench::removeOnInterrupt(dir);
    fs::create_directories(docs);
    const std::string text = docs + "/REAL.TXT", printer = dir + "/printer.out",
                      catOut = dir + "/cat.out", cpOut = dir + "/cp.out", prOut = dir + "/pr.out";
    bench::makeRealisticText(text, megabytes << 20);
    bench::describeText(text);
    bench::warmFile(text);
    const double mb = bench::megabytes(bench::fileBytes(text));
    // Drive D is the directory, its root the data directory, whose settings
    // are the job's: print mode 2, header box, line numbers.
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\\r\n";
    bench::writeSettings(dir, [](settings::SettingsRecord& r) {
        r.printMode = 2;
        r.headerOff = 0;
        r.lineNumbersOn = 1;
    });
    std::ofstream(printer).close();

    bool ok = true;
    {
        bench::TerminalProgram p(QM_BIN_DIR "/quillmark", dir);
        // The list: ".", "..", REAL.TXT.
        ok = p.started() && p.waitFor(" Press a key ", 5000) && p.key("a", "PATH:D:\\DOCS") &&
             p.key(bench::keyRight, "..") && p.key(bench::keyRight, "REAL.TXT");
        if (!ok) std::fprintf(stderr, "print: the program never listed REAL.TXT\n");
        // One job: the file marked (a file of today: its mark is 1Bh, an
        // arrow) and the print menu open, then the clock runs from the key
        // that prints to the menu bar drawn again when the job has ended.
        auto job = [&]() -> bench::Timed {
            bench::Timed t;
            if (!p.key(" ", "\xE2\x86\x90") || !p.key("p", "[Esc]     Abort")) return t;
            p.settle();
            const uint64_t t0 = bench::nowMicros();
            if (::truncate(printer.c_str(), 0) != 0 || !p.send("p") ||
                !p.waitFor("Redirect>file", bench::patienceMs(mb)))
                return t;
            t.seconds = static_cast<double>(bench::nowMicros() - t0) / 1e6;
            t.peakKb = p.peakKb();
            return t;
        };
        std::printf(
            "\nquillmark on a terminal printing %s (print mode 2, header box, line "
            "numbers) to a printer file in %s; %d rounds\n",
            text.c_str(), dir.c_str(), rounds);
        const std::vector<bench::Side> sides = {
            {"quillmark", job},
            bench::catSqueezeSide(text, catOut, 0.8),
            bench::copySide(text, cpOut, 2.0),
            {"pr-l60-n",
             [&] {
                 return bench::runProcess({"pr", "-l", "60", "-n", text}, prOut);
             }},
        };
        ok = ok && bench::runPaired(sides, rounds, mb);
        if (ok) std::printf("  quillmark used %.2f s of processor time in all\n", p.cpuSeconds());
    }
    // What the job printed first shows its settings: the header box, then
    // the numbered lines.
    std::string start(400, '\0');
    std::ifstream(printer, std::ios::binary).read(start.data(), 400);
    std::string shown;
    for (char c : start) {
        if (c >= 0x20 && c < 0x7F)
            shown += c;
        else if (c == '\n')
            shown += "\\n";
        else if (c != '\r' && c != 0)
            shown += '.';
    }
    std::printf("  the printer file begins: %s\n", shown.c_str());
    std::printf("  printer file %.1f MB, cat -s %.1f MB, pr %.1f MB\n",
                bench::megabytes(bench::fileBytes(printer)),
                bench::megabytes(bench::fileBytes(catOut)),
                bench::megabytes(bench::fileBytes(prOut)));
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
