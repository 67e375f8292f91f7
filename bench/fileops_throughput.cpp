// Files the program writes, end to end through the real program on a
// terminal, side by side with the host's own tools in the same run, all in
// a tmpfs, on a realistic text:
//   redirect: the text redirected in print mode 2 with the filter on,
//             against `cat -s` of the same file (target: at least twice its
//             throughput, a time ratio of at most 0.5);
//   copy:     the file copied from the file list into another directory of
//             the same file system, against `cp`.
// Every round starts the program afresh, brings it to the last key, and
// times that key to the new file listed (redirect) or the menu bar back
// (copy), then runs the host tool; the ratios quoted are the medians of
// the per-round ratios. Each side empties its last output inside its time:
// the program's is removed as the key goes, the tool's opened with O_TRUNC.
// With the peak resident memory of the program (target at most 8 MB).
//
// Run: bench_fileops_throughput [redirect|copy|both] [megabytes] [rounds] [dir]
// (default both, 1024 MB, 5 rounds; from a Release build with QM_BENCH=ON;
// quillmark is taken from the same build directory; dir defaults to a new
// directory under /dev/shm)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

using bench::keyRight;
using bench::TerminalProgram;

// One round's figure for the program: the clock runs from the last key;
// `old` (the output of the round before, moved out of the way) is removed
// inside the time, as the tools' O_TRUNC empties theirs.
bench::Timed timeLastKey(TerminalProgram& p, const std::string& old, const std::string& done,
                         double mb) {
    bench::Timed t;
    p.settle();
    const uint64_t t0 = bench::nowMicros();
    ::unlink(old.c_str());
    if (!p.send("\r") || !p.waitFor(done, bench::patienceMs(mb))) return t;
    t.seconds = static_cast<double>(bench::nowMicros() - t0) / 1e6;
    t.peakKb = p.peakKb();
    return t;
}

// A round whose keys went astray (a loaded machine can make a terminal
// program miss the moment a benchmark looks for) is run once more with a
// fresh program, and says so.
template <typename Round>
bench::Timed twice(Round round, const char* what) {
    bench::Timed t = round();
    if (t.seconds > 0) return t;
    std::fprintf(stderr, "%s: the round failed; once more with a fresh program\n", what);
    return round();
}

bool benchRedirect(const std::string& dir, size_t megabytes, int rounds) {
    const std::string docs = dir + "/docs";
    fs::create_directories(docs);
    const std::string source = docs + "/TEXT.TXT", out = docs + "/out.txt",
                      old = dir + "/redirect.old", catOut = dir + "/cat.out";
    bench::makeRealisticText(source, uint64_t{megabytes} << 20);
    bench::describeText(source);
    bench::warmFile(source);
    const double mb = bench::megabytes(bench::fileBytes(source));
    uint64_t redirected = 0;
    auto redirectOnce = [&]() -> bench::Timed {
        TerminalProgram p(QM_BIN_DIR "/quillmark", dir);
        // The list: ".", "..", TEXT.TXT.
        bool ok = p.started() && p.waitFor(" Press a key ", 5000) && p.key("a", "PATH:D:\\DOCS") &&
                  p.key(keyRight, "..") && p.key(keyRight, "TEXT.TXT") &&
                  p.key("r", "[Esc]            Abort") && p.key(bench::keyF2, "F2") &&
                  p.key("r", " > to:") && p.type("out.txt");
        if (!ok) {
            std::fprintf(stderr, "redirect: the program did not get to the prompt\n");
            return {};
        }
        // Done when the rescan lists the new file.
        const bench::Timed t = timeLastKey(p, old, "OUT.TXT", mb);
        redirected = bench::fileBytes(out);
        ::rename(out.c_str(), old.c_str());
        return t;
    };
    auto redirect = [&] { return twice(redirectOnce, "redirect"); };
    std::printf("\nredirect of %s in print mode 2, filter on, to %s; %d rounds\n", source.c_str(),
                docs.c_str(), rounds);
    // The floor of any redirect through read and write: the same file read
    // and written in the redirect's blocks, with nothing done to the bytes.
    const std::string ddOut = dir + "/dd.out";
    const bool ok = bench::runPaired(
        {{"redirect", redirect},
         bench::catSqueezeSide(source, catOut, 0.5),
         {"read-write",
          [&] {
              return bench::runProcess(
                  {"dd", "if=" + source, "of=" + ddOut, "bs=23550", "status=none"}, "/dev/null");
          }}},
        rounds, mb);
    std::printf(
        "  (read-write: dd copying the file in the redirect's blocks of 23,550 bytes, the\n"
        "  floor of any redirect through read and write)\n");
    fs::remove(ddOut);
    std::printf(
        "  output: quillmark %.1f MB, cat -s %.1f MB (peak memory target at most 8192 "
        "kB)\n",
        bench::megabytes(redirected), bench::megabytes(bench::fileBytes(catOut)));
    fs::remove(old);
    fs::remove(catOut);
    fs::remove(source);
    return ok;
}

bool benchCopy(const std::string& dir, size_t megabytes, int rounds) {
    const std::string docs = dir + "/docs", backup = dir + "/BACKUP";
    fs::create_directories(docs);
    fs::create_directories(backup);
    const std::string source = docs + "/REAL.TXT", copied = backup + "/REAL.TXT",
                      old = dir + "/copy.old", cpOut = dir + "/cp.out";
    bench::makeRealisticText(source, uint64_t{megabytes} << 20, 2);
    bench::warmFile(source);
    const double mb = bench::megabytes(bench::fileBytes(source));
    bool whole = true;
    auto copyOnce = [&]() -> bench::Timed {
        TerminalProgram p(QM_BIN_DIR "/quillmark", dir);
        // The list: ".", "..", REAL.TXT; marked with the space bar (a file
        // of today: its mark is 1Bh, an arrow).
        bool ok = p.started() && p.waitFor(" Press a key ", 5000) && p.key("a", "PATH:D:\\DOCS") &&
                  p.key(keyRight, "..") && p.key(keyRight, "REAL.TXT") &&
                  p.key(" ", "\xE2\x86\x90") && p.key("f", "[C]opy") &&
                  p.key("c", "Enter path to copy to:") && p.type("BACKUP");
        if (!ok) {
            std::fprintf(stderr, "copy: the program did not get to the prompt\n");
            return {};
        }
        // Done when the status box has gone and the menu bar is back.
        const bench::Timed t = timeLastKey(p, old, "Redirect>file", mb);
        whole = whole && bench::fileBytes(copied) == bench::fileBytes(source);
        ::rename(copied.c_str(), old.c_str());
        return t;
    };
    auto copy = [&] { return twice(copyOnce, "copy"); };
    std::printf("\ncopy of %s (a realistic text) to %s; %d rounds\n", source.c_str(),
                backup.c_str(), rounds);
    const bool ok =
        bench::runPaired({{"copy", copy}, bench::copySide(source, cpOut, 1 / 0.9)}, rounds, mb);
    std::printf(
        "  every copy %s (target: at least 0.9 of the throughput of cp; peak memory at "
        "most 8192 kB)\n",
        whole ? "whole" : "SHORT");
    fs::remove_all(backup);
    fs::remove(old);
    fs::remove(cpOut);
    fs::remove(source);
    return ok && whole;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "both";
    const size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    std::string dir = argc > 4 ? argv[4] : "";
    bool own = dir.empty();
    if (own) {
        char templ[] = "/dev/shm/qm-fileops-XXXXXX";
        if (!::mkdtemp(templ)) return 1;
        dir = templ;
        bench::removeOnInterrupt(dir);
    }
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\\r\n";
    std::printf("%zu MB in %s\n", megabytes, dir.c_str());
    bool ok = true;
    if (what == "redirect" || what == "both") ok = benchRedirect(dir, megabytes, rounds) && ok;
    if (what == "copy" || what == "both") ok = benchCopy(dir, megabytes, rounds) && ok;
    if (own)
        fs::remove_all(dir);
    else
        fs::remove(dir + "/autoexec.bat");
    return ok ? 0 : 1;
}
