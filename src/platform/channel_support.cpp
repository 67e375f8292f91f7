#include "platform/channel_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform::channel {

ChannelState channelState;

namespace {

StateReset resetChannels([] { channelState = ChannelState{}; });

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// The printer descriptors that are FIFOs, by number, as openAppend found
// them; a number past the table counts as one. This describes the process's
// descriptors, not the program's state: each entry is written when its
// descriptor is opened, so a reset has nothing to put back.
constexpr int fifoTableSize = 1024;
bool fifoAt[fifoTableSize];
bool mayBePipe(int fd) {
    return fd < 0 || fd >= fifoTableSize || fifoAt[fd];
}

// A write that a vanished FIFO reader answers with SIGPIPE: the signal is
// held and taken back, so the program sees EPIPE instead of ending. A write
// cut short by the reader leaving returns a count and still raises it, so
// whatever the write returned, a SIGPIPE pending afterwards is taken. A file
// or a device raises none, and is written without the three calls around.
ssize_t writeHeld(int fd, const uint8_t* data, size_t count) {
    if (!mayBePipe(fd)) {
        ssize_t n;
        do {
            n = ::write(fd, data, count);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    ssize_t n;
    do {
        n = ::write(fd, data, count);
    } while (n < 0 && errno == EINTR);
    int saved = errno;
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        timespec none{};
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

}  // namespace

std::string printoutDirectoryOf(const std::string& path) {
    struct stat st;
    const bool dir = !path.empty() && (path.back() == '/' ||
                                       (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
    if (!dir) return {};
    std::string d = path;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

printout::PdfOptions printoutOptions() {
    printout::PdfOptions options;
    // A FIFO reader that takes nothing does not hold up a stop.
    options.stopWanted = [] { return endSignal != 0 || waitsCut != 0; };
    const char* form = std::getenv("QUILLMARK_PDF_FORM");
    options.fanfold = form && std::strcmp(form, "fanfold") == 0;
    return options;
}

std::string documentsDirectory() {
    const std::string home = homeDirectory();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs =
        (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    FILE* f = std::fopen(dirs.c_str(), "re");
    std::string found;
    if (f) {
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            std::string l = line;
            const std::string key = "XDG_DOCUMENTS_DIR=\"";
            if (l.rfind(key, 0) != 0) continue;
            const size_t end = l.find('"', key.size());
            if (end == std::string::npos) continue;
            std::string value = l.substr(key.size(), end - key.size());
            if (value.rfind("$HOME", 0) == 0)
                value = home + value.substr(5);
            else if (value.empty() || value[0] != '/')
                continue;
            found = value;
        }
        std::fclose(f);
    }
    struct stat st;
    if (!found.empty() && ::stat(found.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return found;
    return home;
}

// A name from the program's file name for a file of its own: the last part
// of the path, with only letters, digits, '.', '-' and '_' kept.
std::string printoutNameOf(const std::string& printed) {
    const size_t cut = printed.find_last_of("\\/:");
    std::string base = cut == std::string::npos ? printed : printed.substr(cut + 1);
    for (char& c : base) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) c = '_';
    }
    if (base.empty() || base[0] == '.') base.insert(0, "printout");
    return base;
}

std::string timeStamp() {
    const time_t t = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

void keepPrintoutNotes(const printout::PdfPrintout& pdf) {
    for (const std::string& note : printout::pdfSkipped(pdf))
        channelState.printoutNotes.push_back(note);
}

int openAppend(const std::string& path, bool create) {
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (create) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return -1;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0, fifo = known && S_ISFIFO(st.st_mode);
    if (fd < fifoTableSize) fifoAt[fd] = fifo || !known;
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0 && !fifo) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

uint64_t nowMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

Push pushBlock(int fd, GatheringPort& g, uint64_t& lastTaken) {
    size_t done = 0;
    Push result = Push::done;
    while (done < g.used) {
        ssize_t n = writeHeld(fd, g.data + done, g.used - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            lastTaken = nowMicros();
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            result = Push::blocked;
        } else {
            if (n == 0) errno = EIO;
            result = Push::failed;
        }
        break;
    }
    int saved = errno;
    std::memmove(g.data, g.data + done, g.used - done);
    g.used -= done;
    errno = saved;
    return result;
}

bool programWanted(int inputFd) {
    if (endSignal != 0 || waitsCut != 0 || keysWaiting() != 0 || signalsPending()) return true;
    // A lone Esc is settled by the program's next look once its time is up.
    if (inputUndecodedUntil != 0 && nowMicros() >= inputUndecodedUntil) return true;
    if (inputFd < 0) return false;
    pollfd in{inputFd, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
}

void waitForPrinter(int fd, int inputFd, uint64_t until) {
    uint64_t t = nowMicros();
    if (t >= until) return;
    pollfd fds[3] = {{fd, POLLOUT, 0}, {wakeFd(), POLLIN, 0}, {inputFd, POLLIN, 0}};
    uint64_t wait = until - t;
    timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000 * 1000)};
    if (::ppoll(fds, inputFd >= 0 ? 3 : 2, &timeout, nullptr) > 0 && (fds[1].revents & POLLIN))
        drainWake();  // what woke it is in the flags, for whoever waits next
}

bool writeBlock(int fd, GatheringPort& g, uint64_t until, bool stoppable) {
    uint64_t lastTaken = nowMicros();
    for (;;) {
        Push p = pushBlock(fd, g, lastTaken);
        if (p == Push::done) return true;
        if (p == Push::failed) return false;
        if ((stoppable && (endSignal != 0 || waitsCut != 0)) || nowMicros() >= until) {
            errno = ETIMEDOUT;
            return false;
        }
        waitForPrinter(fd, -1, until);
    }
}

std::string describe(const std::string& what, int error) {
    if (error == ETIMEDOUT) return what + ": the printer took no byte in time";
    return what + ": " + std::strerror(error);
}

}  // namespace platform::channel
