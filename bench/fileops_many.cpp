// Copy, move and delete of marked files, end to end through the real program
// on a terminal, in a tmpfs, for one or more builds of the program side by
// side in the same run:
//   many: a directory of 10,000 small files (a third with long names, which
//         the list shows by their aliases, a third with lower-case 8.3 names,
//         a third with upper-case 8.3 names), and the 112 files of its first
//         page after "." and ".." (long names all, the list being sorted by
//         the DOS names) marked with the space bar and copied to another
//         directory, moved there, or deleted;
//   big:  one file of 1 GB (a realistic text) copied and moved.
// Every run of an operation starts its program afresh on the same directory
// (what a move or a delete took away is put back between runs, outside the
// time), brings it to the last key and times that key:
//   copy, move: Enter at the destination prompt to the menu bar back (after
//               a move, with the directory read again);
//   delete:     y at the question to the count of deleted files (the walk
//               over the marks), and to the menu bar back with the directory
//               read again (the count stays on the screen for 0.75 s).
// Each round runs every operation once with each program, one program right
// after the other (in the reverse order in every other round), so that the
// machine's moods fall on all of them alike. A run whose keys went astray,
// or whose files are not what the operation makes of them, runs again with
// a fresh program. Prints every round's times, each program's median time
// and program CPU time per operation, and the median of the per-round
// ratios of each program's time to the first one's.
//
// Run: bench_fileops_many [--program [LABEL=]PATH]... [--rounds N]
//      [--files N] [--megabytes N] [--only many|big] [--dir DIR]
// (default: the quillmark of this build directory, 6 rounds, 10,000 files,
// 1024 MB, both parts, a new directory under /dev/shm; from a Release build
// with QM_BENCH=ON). The order of the builds flips every other round, so an
// even number of rounds runs each order as often: the second run of a pair
// finds the page cache warmer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

using bench::keyRight;
using bench::TerminalProgram;

// The mark of a file of today, an arrow; every file here is made today.
constexpr const char* markToday = "\xE2\x86\x90";
// On the menu bar, which a copy's status box covers and a rescan redraws.
constexpr const char* menuBar = "Redirect>file";
constexpr int pageFiles = 112;
constexpr int tries = 3;

struct Program {
    std::string label, path;
};

// One run of an operation: its figures in seconds (empty when it failed)
// and the CPU time the program spent over them.
struct Run {
    std::vector<double> seconds;
    double cpu = 0;
};

size_t entriesIn(const std::string& dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

void emptyDirectory(const std::string& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        fs::remove_all(it->path(), ec);
}

// A tree the program is started in (see bench::startOnTerminal): the list
// is root/docs, the destinations root/BACKUP and root/MOVED, and the
// settings those of a user whose marks move on by themselves.
void makeTree(const std::string& root) {
    for (const char* sub : {"/docs", "/BACKUP", "/MOVED"}) fs::create_directories(root + sub);
    std::ofstream(root + "/autoexec.bat") << "SET QUILDATA=D:\\\r\n";
    bench::writeSettings(root, [](settings::SettingsRecord& r) { r.autoMarkAdvance = 1; });
}

// Starts the program and brings it to the list, the cursor on the first
// cell after "." and "..", which shows `first`.
bool toFirstFile(TerminalProgram& p, const std::string& first) {
    return p.started() && p.waitFor(" Press a key ", 10000) && p.key("a", "PATH:D:\\DOCS", 30000) &&
           p.key(keyRight, "..") && p.key(keyRight, first);
}

// Marks `count` cells from the cursor on with the space bar, one key at a
// time, each seen marked before the next.
bool markCells(TerminalProgram& p, int count) {
    for (int i = 0; i < count; ++i)
        if (!p.send(" ") || !p.waitFor(markToday, 5000)) return false;
    return true;
}

// From the File menu to the last key of `item`: c (copy) or m (move) with
// the destination typed, d (delete) at its question.
bool toLastKey(TerminalProgram& p, char item, const std::string& destination) {
    if (!p.key("f", "[C]opy")) return false;
    if (item == 'd') return p.key("d", "MARK FILES");
    return p.key(std::string(1, item),
                 item == 'm' ? "Enter path to move files to:" : "Enter path to copy to:") &&
           p.type(destination);
}

// Times the last key, from its sending to each text of `done` in turn.
Run timeKey(TerminalProgram& p, const std::string& last, const std::vector<std::string>& done,
            int patienceMs) {
    p.settle();
    Run r;
    const double cpu = p.cpuSeconds();
    const uint64_t t0 = bench::nowMicros();
    if (!p.send(last)) return {};
    for (const std::string& text : done) {
        if (!p.waitFor(text, patienceMs)) return {};
        r.seconds.push_back(static_cast<double>(bench::nowMicros() - t0) / 1e6);
    }
    r.cpu = p.cpuSeconds() - cpu;
    return r;
}

// The directory of many small files, made once and put back as it was
// after every run.
class ManyFiles {
  public:
    ManyFiles(const std::string& root, int count) : root_(root), count_(count) {
        makeTree(root_);
        for (int i = 0; i < count_; ++i) make(i);
    }
    const std::string& root() const { return root_; }
    std::string docs() const { return root_ + "/docs"; }
    int count() const { return count_; }
    // What the first cell after "." and ".." shows: letter-00000.txt, by
    // its alias.
    static const char* first() { return "LETTER~1.TXT"; }

    // Moved files back, copies gone, deleted files made again.
    void restore() const {
        std::error_code ec;
        for (fs::directory_iterator it(root_ + "/MOVED", ec), end; !ec && it != end;
             it.increment(ec))
            fs::rename(it->path(), docs() + "/" + it->path().filename().string(), ec);
        emptyDirectory(root_ + "/MOVED");
        emptyDirectory(root_ + "/BACKUP");
        struct stat st {};
        for (int i = 0; i < count_; ++i)
            if (::lstat((docs() + "/" + name(i)).c_str(), &st) != 0) make(i);
    }

    // Whether `dir` holds `files` files, each as large as the file of its
    // name made here.
    bool holds(const std::string& dir, size_t files) const {
        if (entriesIn(dir) != files) return false;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string n = it->path().filename().string();
            const size_t digits = n.find_first_of("0123456789");
            const int i = digits == std::string::npos ? -1 : std::atoi(n.c_str() + digits);
            if (i < 0 || i >= count_ || name(i) != n ||
                bench::fileBytes(it->path().string()) != content(i).size())
                return false;
        }
        return true;
    }

  private:
    static std::string name(int i) {
        char text[32];
        static const char* const forms[] = {"letter-%05d.txt", "n%07d.txt", "R%07d.TXT"};
        std::snprintf(text, sizeof text, forms[i % 3], i);
        return text;
    }
    static std::string content(int i) {
        std::string line = "Record " + std::to_string(i) + " of the ledger, a line of text\r\n";
        std::string text;
        for (int k = 0; k <= i % 60; ++k) text += line;
        return text;
    }
    void make(int i) const {
        const std::string text = content(i);
        std::ofstream(docs() + "/" + name(i), std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    std::string root_;
    int count_;
};

// The directory of one large file.
class BigFile {
  public:
    BigFile(const std::string& root, uint64_t bytes) : root_(root) {
        makeTree(root_);
        bench::makeRealisticText(source(), bytes, 3);
        bytes_ = bench::fileBytes(source());
    }
    const std::string& root() const { return root_; }
    std::string source() const { return root_ + "/docs/" + name; }
    uint64_t bytes() const { return bytes_; }
    double mb() const { return bench::megabytes(bytes_); }
    static const char* first() { return "LEDGER~1.TXT"; }

    void restore() const {
        std::error_code ec;
        const std::string moved = root_ + "/MOVED/" + name;
        if (bench::fileBytes(source()) != bytes_ && bench::fileBytes(moved) == bytes_)
            fs::rename(moved, source(), ec);
        emptyDirectory(root_ + "/MOVED");
        emptyDirectory(root_ + "/BACKUP");
        if (bench::fileBytes(source()) != bytes_) {
            std::fprintf(stderr, "big: the file is made again\n");
            bench::makeRealisticText(source(), bytes_, 3);
        }
    }
    // Whether `dir` holds the whole file, and docs still (or no longer) has it.
    bool holds(const std::string& dir, bool sourceKept) const {
        return entriesIn(root_ + "/" + dir) == 1 &&
               bench::fileBytes(root_ + "/" + dir + "/" + name) == bytes_ &&
               entriesIn(root_ + "/docs") == (sourceKept ? 1u : 0u);
    }

    static constexpr const char* name = "ledger-1991-annual.txt";

  private:
    std::string root_;
    uint64_t bytes_ = 0;
};

struct Operation {
    std::string name;
    std::vector<std::string> figures;  // what each of its times runs to
    std::function<Run(const Program&)> run;
    std::function<void()> restore;
};

Run copyOrMoveMany(const Program& program, const ManyFiles& m, bool move) {
    const std::string to = move ? "MOVED" : "BACKUP";
    Run r;
    {
        TerminalProgram p(program.path, m.root());
        if (!toFirstFile(p, ManyFiles::first()) || !markCells(p, pageFiles) ||
            !toLastKey(p, move ? 'm' : 'c', to)) {
            std::fprintf(stderr, "%s: did not get to the last key\n", program.label.c_str());
            return {};
        }
        r = timeKey(p, "\r", {menuBar}, 60000);
    }
    const size_t left = static_cast<size_t>(m.count() - (move ? pageFiles : 0));
    if (!r.seconds.empty() &&
        (!m.holds(m.root() + "/" + to, pageFiles) || entriesIn(m.docs()) != left)) {
        std::fprintf(stderr, "%s: %zu files in %s, %zu in docs\n", program.label.c_str(),
                     entriesIn(m.root() + "/" + to), to.c_str(), entriesIn(m.docs()));
        return {};
    }
    return r;
}

Run deleteMany(const Program& program, const ManyFiles& m) {
    Run r;
    {
        TerminalProgram p(program.path, m.root());
        if (!toFirstFile(p, ManyFiles::first()) || !markCells(p, pageFiles) ||
            !toLastKey(p, 'd', "")) {
            std::fprintf(stderr, "%s: did not get to the last key\n", program.label.c_str());
            return {};
        }
        r = timeKey(p, "y", {"Deleted.", menuBar}, 60000);
    }
    if (!r.seconds.empty() && entriesIn(m.docs()) != static_cast<size_t>(m.count() - pageFiles)) {
        std::fprintf(stderr, "%s: %zu files left in docs\n", program.label.c_str(),
                     entriesIn(m.docs()));
        return {};
    }
    return r;
}

Run copyOrMoveBig(const Program& program, const BigFile& b, bool move) {
    const std::string to = move ? "MOVED" : "BACKUP";
    Run r;
    {
        TerminalProgram p(program.path, b.root());
        if (!toFirstFile(p, BigFile::first()) || !markCells(p, 1) ||
            !toLastKey(p, move ? 'm' : 'c', to)) {
            std::fprintf(stderr, "%s: did not get to the last key\n", program.label.c_str());
            return {};
        }
        r = timeKey(p, "\r", {menuBar}, bench::patienceMs(2 * b.mb()));
    }
    if (!r.seconds.empty() && !b.holds(to, !move)) {
        std::fprintf(stderr, "%s: the file is not whole in %s\n", program.label.c_str(),
                     to.c_str());
        return {};
    }
    return r;
}

// One run, on the directory as it was made; once more with a fresh program
// when it went astray.
Run attempt(const Operation& op, const Program& program) {
    for (int t = 1; t <= tries; ++t) {
        op.restore();
        Run r = op.run(program);
        op.restore();
        if (r.seconds.size() == op.figures.size()) return r;
        std::fprintf(stderr, "%s with %s: the run failed%s\n", op.name.c_str(),
                     program.label.c_str(), t < tries ? "; once more with a fresh program" : "");
    }
    return {};
}

std::string figureName(const Operation& op, size_t f) {
    return op.figures[f].empty() ? op.name : op.name + " (" + op.figures[f] + ")";
}

bool runAll(const std::vector<Operation>& ops, const std::vector<Program>& programs, int rounds) {
    const size_t n = programs.size();
    // times[op][figure][program], cpu[op][program]: one entry a round.
    std::vector<std::vector<std::vector<std::vector<double>>>> times(ops.size());
    std::vector<std::vector<std::vector<double>>> cpu(ops.size(),
                                                      std::vector<std::vector<double>>(n));
    for (size_t o = 0; o < ops.size(); ++o)
        times[o].assign(ops[o].figures.size(), std::vector<std::vector<double>>(n));

    for (int round = 1; round <= rounds; ++round) {
        std::vector<size_t> order;
        for (size_t k = 0; k < n; ++k) order.push_back(round % 2 ? k : n - 1 - k);
        std::printf("round %d (", round);
        for (size_t k = 0; k < n; ++k)
            std::printf("%s%s", k ? ", " : "", programs[order[k]].label.c_str());
        std::printf(")\n");
        for (size_t o = 0; o < ops.size(); ++o) {
            std::vector<Run> runs(n);
            for (size_t k : order) {
                runs[k] = attempt(ops[o], programs[k]);
                if (runs[k].seconds.empty()) {
                    std::printf("%s failed with %s in round %d\n", ops[o].name.c_str(),
                                programs[k].label.c_str(), round);
                    return false;
                }
                cpu[o][k].push_back(runs[k].cpu);
            }
            for (size_t f = 0; f < ops[o].figures.size(); ++f) {
                std::printf("  %-34s", figureName(ops[o], f).c_str());
                for (size_t k = 0; k < n; ++k) {
                    times[o][f][k].push_back(runs[k].seconds[f]);
                    std::printf(" %s %8.3f s", programs[k].label.c_str(), runs[k].seconds[f]);
                }
                for (size_t k = 1; k < n; ++k)
                    std::printf("  %s/%s %.3f", programs[k].label.c_str(),
                                programs[0].label.c_str(), runs[k].seconds[f] / runs[0].seconds[f]);
                std::printf("\n");
            }
            std::fflush(stdout);
        }
    }

    std::printf(
        "\nmedians of %d rounds (time in seconds; cpu: the program's user and system "
        "time)\n%-34s",
        rounds, "operation");
    for (const Program& p : programs) std::printf(" %10s", (p.label + " s").c_str());
    for (size_t k = 1; k < n; ++k)
        std::printf(" %14s", (programs[k].label + "/" + programs[0].label).c_str());
    for (const Program& p : programs) std::printf(" %10s", ("cpu " + p.label).c_str());
    std::printf("\n");
    bool within = true;
    for (size_t o = 0; o < ops.size(); ++o) {
        for (size_t f = 0; f < ops[o].figures.size(); ++f) {
            std::printf("%-34s", figureName(ops[o], f).c_str());
            for (size_t k = 0; k < n; ++k) std::printf(" %10.3f", bench::median(times[o][f][k]));
            for (size_t k = 1; k < n; ++k) {
                std::vector<double> ratios;
                for (int r = 0; r < rounds; ++r)
                    ratios.push_back(times[o][f][k][static_cast<size_t>(r)] /
                                     times[o][f][0][static_cast<size_t>(r)]);
                const double ratio = bench::median(ratios);
                within = within && ratio <= 1.05;
                std::printf(" %14.3f", ratio);
            }
            for (size_t k = 0; k < n; ++k) {
                if (f == 0)
                    std::printf(" %10.2f", bench::median(cpu[o][k]));
                else
                    std::printf(" %10s", "");
            }
            std::printf("\n");
        }
    }
    if (n > 1)
        std::printf(
            "  ratio: the median of the per-round ratios of times; every one at most 1.05 "
            "(within 5%% of %s): %s\n",
            programs[0].label.c_str(), within ? "yes" : "NO");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Program> programs;
    int rounds = 6, files = 10000;
    uint64_t megabytes = 1024;
    std::string only, dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            std::fprintf(stderr, "%s wants a value\n", arg.c_str());
            return 2;
        }
        ++i;
        if (arg == "--program") {
            const std::string v = value;
            const size_t eq = v.find('=');
            if (eq != std::string::npos && v.find('/') > eq)
                programs.push_back({v.substr(0, eq), v.substr(eq + 1)});
            else
                programs.push_back({"p" + std::to_string(programs.size() + 1), v});
        } else if (arg == "--rounds") {
            rounds = std::atoi(value);
        } else if (arg == "--files") {
            files = std::atoi(value);
        } else if (arg == "--megabytes") {
            megabytes = std::strtoull(value, nullptr, 10);
        } else if (arg == "--only") {
            only = value;
        } else if (arg == "--dir") {
            dir = value;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--program [LABEL=]PATH]... [--rounds N] [--files N] "
                         "[--megabytes N] [--only many|big] [--dir DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (programs.empty()) programs.push_back({"quillmark", QM_BIN_DIR "/quillmark"});
    // The first page must be the long names: a third of the files, sorted
    // first by their aliases.
    if (rounds < 1 || files < 3 * (pageFiles + 2) || megabytes < 1) {
        std::fprintf(stderr, "at least 1 round, %d files and 1 MB\n", 3 * (pageFiles + 2));
        return 2;
    }
    for (Program& p : programs) {
        // The program is started from inside the tree.
        std::error_code ec;
        const fs::path full = fs::canonical(p.path, ec);
        if (ec || ::access(full.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s: no program at %s\n", p.label.c_str(), p.path.c_str());
            return 2;
        }
        p.path = full.string();
    }
    const bool own = dir.empty();
    if (own) {
        char templ[] = "/dev/shm/qm-fileops-many-XXXXXX";
        if (!::mkdtemp(templ)) return 1;
        dir = templ;
        bench::removeOnInterrupt(dir);
    }
    for (const Program& p : programs) std::printf("%s: %s\n", p.label.c_str(), p.path.c_str());
    std::printf("in %s; %d rounds\n", dir.c_str(), rounds);

    std::vector<Operation> ops;
    std::unique_ptr<ManyFiles> many;
    std::unique_ptr<BigFile> big;
    if (only.empty() || only == "many") {
        many = std::make_unique<ManyFiles>(dir + "/many", files);
        std::printf(
            "many: %d small files in one directory; the %d files of its first page marked "
            "one by one with the space bar\n",
            files, pageFiles);
        const ManyFiles& m = *many;
        auto restore = [&m] { m.restore(); };
        const std::string page = std::to_string(pageFiles) + " files";
        ops.push_back({"copy " + page,
                       {""},
                       [&m](const Program& p) { return copyOrMoveMany(p, m, false); },
                       restore});
        ops.push_back({"move " + page,
                       {""},
                       [&m](const Program& p) { return copyOrMoveMany(p, m, true); },
                       restore});
        ops.push_back({"delete " + page,
                       {"walk", "with rescan"},
                       [&m](const Program& p) { return deleteMany(p, m); },
                       restore});
    }
    if (only.empty() || only == "big") {
        big = std::make_unique<BigFile>(dir + "/big", megabytes << 20);
        std::printf("big: %s, %.1f MB (a realistic text)\n", BigFile::name, big->mb());
        const BigFile& b = *big;
        auto restore = [&b] { b.restore(); };
        const std::string size = std::to_string(megabytes) + " MB file";
        ops.push_back({"copy " + size,
                       {""},
                       [&b](const Program& p) { return copyOrMoveBig(p, b, false); },
                       restore});
        ops.push_back({"move " + size,
                       {""},
                       [&b](const Program& p) { return copyOrMoveBig(p, b, true); },
                       restore});
    }
    if (ops.empty()) {
        std::fprintf(stderr, "--only many or --only big\n");
        return 2;
    }
    std::fflush(stdout);
    const bool ok = runAll(ops, programs, rounds);
    many.reset();
    big.reset();
    std::error_code ec;
    fs::remove_all(own ? dir : dir + "/many", ec);
    if (!own) fs::remove_all(dir + "/big", ec);
    return ok ? 0 : 1;
}
