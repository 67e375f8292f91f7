// The printout as PDF: the printer stream of a text file (as qmcl sends it
// with the default settings) laid out by the printer model and drawn with
// cairo, in pages per second and peak memory; each size in a process of its
// own, so that the peaks show whether memory grows with the pages; and the
// whole of `qmcl --pdf` on the same file.
//
// Run: bench_printout_pdf [megabytes]   (default 10; from a Release build,
// qmcl is taken from the same build directory)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "printout/pdf_output.h"

namespace fs = std::filesystem;

namespace {

double seconds() {
    return std::chrono::duration<double>(bench::Clock::now().time_since_epoch()).count();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long peakKb = 0;

int runQmcl(const std::string& dir, const std::vector<std::string>& args, rusage& usage) {
    const std::string qmcl = std::string(QM_BIN_DIR) + "/qmcl";
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "QUILLMARK_DRIVES=C=" + dir,
                                    "QUILLMARK_AUTOEXEC=" + dir + "/autoexec.bat",
                                    "QUILLMARK_LPT=" + dir + "/printer.out"};
    std::vector<char*> envp, argv{const_cast<char*>(qmcl.c_str())};
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, qmcl.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    // Its own high-water mark, read while it runs: the rusage of a spawned
    // child also counts what it shared with this process before exec.
    int status = 0;
    peakKb = 0;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        const long hwm = bench::statusKb(std::to_string(pid), "VmHWM:");
        if (hwm > peakKb) peakKb = hwm;
        usleep(2000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Renders the stream in a child; prints its pages, time and peak memory.
void renderInChild(const std::string& stream, const std::string& pdfPath, const char* label) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        const long before = bench::statusKb("self", "VmHWM:");
        const double t0 = seconds();
        std::string error;
        printout::PdfHandle pdf = printout::startPdf(pdfPath, {}, error);
        if (!pdf) {
            std::fprintf(stderr, "%s\n", error.c_str());
            _exit(1);
        }
        for (size_t at = 0; at < stream.size(); at += 65536) {
            const size_t n = std::min<size_t>(65536, stream.size() - at);
            printout::writePdf(*pdf, reinterpret_cast<const uint8_t*>(stream.data() + at), n);
        }
        const std::string fault = printout::finishPdf(*pdf);
        const double t = seconds() - t0;
        const int pages = printout::pdfPages(*pdf);
        const long peak = bench::statusKb("self", "VmHWM:");
        std::printf(
            "%-30s %6d pages %7.2f s %8.0f pages/s  peak %6ld kB (%+ld kB over the "
            "stream in memory)  %s\n",
            label, pages, t, pages / t, peak, peak - before, fault.empty() ? "" : fault.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    const std::string dir =
        fs::temp_directory_path() / ("qm-bench-pdf-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=C:\\\r\n";

    std::printf("printer stream of a text file (qmcl, default settings) to PDF\n");
    const std::vector<size_t> sizes = {1, megabytes / 4 > 1 ? megabytes / 4 : 2, megabytes};
    for (size_t mb : sizes) {
        bench::makeWordText(dir + "/TEXT.TXT", mb << 20);
        std::ofstream(dir + "/printer.out", std::ios::trunc).close();
        rusage usage{};
        if (runQmcl(dir, {"TEXT.TXT"}, usage) != 0) {
            std::fprintf(stderr, "qmcl did not print\n");
            return 1;
        }
        {
            const std::string stream = readAll(dir + "/printer.out");
            char label[64];
            std::snprintf(label, sizeof label, "%zu MB text (%.1f MB stream)", mb,
                          static_cast<double>(stream.size()) / (1 << 20));
            renderInChild(stream, dir + "/out.pdf", label);
        }

        // The whole program, which holds no copy of the stream (and this
        // process no longer holds its copy, which a child's peak would count).
        const double t0 = seconds();
        const int status = runQmcl(dir, {"--pdf", dir + "/qmcl.pdf", "TEXT.TXT"}, usage);
        const double t = seconds() - t0;
        std::printf("  qmcl --pdf: status %d, %.2f s, peak %ld kB, PDF %ju kB\n", status, t, peakKb,
                    static_cast<uintmax_t>(fs::file_size(dir + "/qmcl.pdf") >> 10));
    }
    fs::remove_all(dir);
    return 0;
}
