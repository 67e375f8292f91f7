// How the viewer copes with a long file: quillmark runs on a pseudo-terminal
// of 80 x 25 with a 1 GB CR LF text file as the only file of its directory;
// the file is viewed, and for End (the first, which counts every line of the
// file, and a later one), Page Up, Up and Home the time from the key to the
// last byte of the screen's answer is taken (an answer ends with 30 ms of
// silence). Then the program's peak resident memory (VmHWM).
//
//   bench_viewer_end [megabytes] [dir]
//       megabytes  size of the text file (default 1024)
//       dir        where the file is made and kept (default /tmp/qm_bench,
//                  shared with bench_page_count)
//
// The file is read once before the program starts, so it is in the page
// cache. What the screens show is the terminal tests' business; the
// terminal output here is only timed (it holds only the cells that changed).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;

struct Burst {
    size_t bytes = 0;
    Clock::time_point last;
};

Burst readBurst(int fd, int quietMs, int firstMs) {
    Burst b;
    char buf[65536];
    int wait = firstMs;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        b.last = Clock::now();
        b.bytes += static_cast<size_t>(n);
        wait = quietMs;
    }
    return b;
}

// The key, and the milliseconds to the last byte of its answer (-1: none).
double timeKey(int master, const char* key) {
    const auto t0 = Clock::now();
    if (::write(master, key, std::char_traits<char>::length(key)) < 0) return -1;
    const Burst b = readBurst(master, 30, 10000);
    if (b.bytes == 0) return -1;
    return std::chrono::duration<double, std::milli>(b.last - t0).count();
}

uint64_t sizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::string store = argc > 2 ? argv[2] : "/tmp/qm_bench";
    fs::create_directories(store);
    const std::string file = store + "/big.txt";
    const uint64_t bytes = megabytes << 20;
    if (sizeOf(file) < bytes || sizeOf(file) > bytes + 4096) {
        std::printf("making %s (%llu MB)...\n", file.c_str(),
                    static_cast<unsigned long long>(megabytes));
        std::fflush(stdout);
        bench::makeNumberedText(file, bytes);
    }
    {
        // Into the page cache.
        std::ifstream in(file, std::ios::binary);
        static char buf[1 << 20];
        while (in.read(buf, sizeof buf)) {
        }
    }

    std::string pattern = (fs::temp_directory_path() / "qmbench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::string dir = fs::canonical(pattern).string();
    fs::create_directories(dir + "/docs");
    fs::create_directories(dir + "/data");
    fs::create_symlink(fs::canonical(file), dir + "/docs/big.txt");
    std::ofstream(dir + "/autoexec.bat") << "SET QUILDATA=D:\\DATA\r\n";

    int master = -1;
    const pid_t pid = bench::startOnTerminal(std::string(QM_BIN_DIR) + "/quillmark", dir, master);
    if (pid < 0) return 1;
    bench::TextSink sink;
    bool ready = bench::readUntil(master, sink, " Press a key ", 5000) &&
                 ::write(master, "a", 1) == 1 &&
                 bench::readUntil(master, sink, "PATH:D:\\DOCS", 5000);
    readBurst(master, 300, 300);
    // ".", "..", then the file; the View menu, and its file.
    for (const char* key : {"\x1b[C", "\x1b[C", "v"}) {
        if (!ready) break;
        ready = ::write(master, key, std::char_traits<char>::length(key)) > 0;
        readBurst(master, 100, 2000);
    }
    ready =
        ready && ::write(master, "v", 1) == 1 && bench::readUntil(master, sink, "[~Esc~~]", 5000);
    readBurst(master, 100, 1000);

    double firstEnd = -1, laterEnd = -1, pageUp = -1, up = -1, home = -1;
    if (ready) {
        firstEnd = timeKey(master, "\x1b[F");
        pageUp = timeKey(master, "\x1b[5~");
        up = timeKey(master, "\x1b[A");
        home = timeKey(master, "\x1b[H");
        laterEnd = timeKey(master, "\x1b[F");
    }
    const long peakKb = bench::statusKb(std::to_string(pid), "VmHWM:");

    bench::stopOnTerminal(pid, master);
    fs::remove_all(dir);
    if (!ready) {
        std::fprintf(stderr, "the viewer did not open\n");
        return 1;
    }
    std::printf("file: %.0f MB\n", static_cast<double>(sizeOf(file)) / (1 << 20));
    std::printf("End (first, counts the whole file): %8.1f ms\n", firstEnd);
    std::printf("Page Up:                            %8.1f ms\n", pageUp);
    std::printf("Up:                                 %8.1f ms\n", up);
    std::printf("Home:                               %8.1f ms\n", home);
    std::printf("End (again):                        %8.1f ms\n", laterEnd);
    std::printf("peak resident memory: %ld kB\n", peakKb);
    return 0;
}
