// The terminal machine's printers. The first parallel port is QUILLMARK_LPT:
// an lp or usblp device whose status register is read with LPGETSTATUS
// before every byte, or a file or FIFO that is always ready and is appended
// to, or nothing at all (its status reads not ready). The DOS printer device
// is QUILLMARK_PRN: a device or file path appended to, or a CUPS queue that
// gets one raw job for each print job, or for each burst of output outside
// a job (a burst ends when the program next waits for the user); or a
// printout, kept as a PDF or sent to a queue as one.
//
// Bytes are passed on exactly as the program sent them: no channel adds,
// drops or translates one. Output to files, FIFOs and the spooler is
// gathered in a block of 64 KiB and written a block at a time; an lp device gets each
// byte at once, so the status read before the next byte is the printer's.
// A block that cannot be written stays in the buffer and the port reads as
// off line until it goes out, as a real printer holds what it has taken;
// when the program then waits for the user it is given up and reported.
//
// A parallel port named "pdf:PATH" is a printer that lays out what it is
// sent as an FX-class printer would print it and keeps it as pages of a PDF
// at PATH: always ready, its bytes gathered like a file's, the file made
// new for each print job and put in place when the job ends (endJob).
//
// The spooler's client library is loaded at the first job for a queue, not
// when the program starts: it brings some thirty libraries of its own, which
// would cost every start memory and milliseconds for a channel most runs
// never use. Where it is not installed, a job for a queue is refused with
// that reason.
#include "platform/printer_channels.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/variant.h"
#include "printout/pdf_output.h"

namespace platform {

namespace {

// Status register values of a port that answers without an lp driver:
// ready (no error, selected, not busy), and not ready (error line active,
// no paper end).
constexpr uint8_t statusReady = 0xD8, statusNotReady = 0x00;
constexpr size_t blockSize = 64 * 1024;
// A printer that is a plain file takes bigger blocks: fewer system calls,
// and nobody waits for the bytes in between.
constexpr size_t fileBlockSize = 256 * 1024;
// A printout is handed its bytes in small blocks: one byte can make a page,
// and the program looks for a key or a stop between blocks.
constexpr size_t pdfBlockSize = 4096;

bool exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

// What the channels keep between print jobs for the program to take.
struct ChannelState {
    // The first parallel port instead of QUILLMARK_LPT (qmcl --pdf).
    std::string parallelPortOverride;
    // The printout last put in the documents directory, until taken.
    std::string documentsPrintout;
    // The PDF printout last finished, until taken for its notice.
    std::string finishedPrintout;
    // What the printer model skipped in the printouts, until taken.
    std::vector<std::string> printoutNotes;
};
ChannelState channelState;

// "pdf:DIR/" or "pdf:DIR" for a directory that is there: a new printout in
// it for each job, named as those of a machine without a printer. The
// directory, without the trailing '/'; empty for a file.
std::string printoutDirectoryOf(const std::string& path) {
    struct stat st;
    const bool dir = !path.empty() && (path.back() == '/' ||
                                       (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
    if (!dir) return {};
    std::string d = path;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

StateReset resetChannels([] { channelState = ChannelState{}; });

constexpr const char* pdfPrefix = "pdf:";

printout::PdfOptions printoutOptions() {
    printout::PdfOptions options;
    // A FIFO reader that takes nothing does not hold up a stop.
    options.stopWanted = [] { return endSignal != 0 || waitsCut != 0; };
    const char* form = std::getenv("QUILLMARK_PDF_FORM");
    options.fanfold = form && std::strcmp(form, "fanfold") == 0;
    return options;
}

// Without a printer device and without QUILLMARK_LPT, the port is a
// printout in the user's documents directory, one file for each print job,
// named after the first file printed and the time the job began.
constexpr const char* documentsPort = "pdf:";

std::string lptPathFromEnvironment() {
    if (!channelState.parallelPortOverride.empty()) return channelState.parallelPortOverride;
    const char* value = std::getenv("QUILLMARK_LPT");
    if (value && *value) return value;
    if (exists("/dev/lp0")) return "/dev/lp0";
    if (exists("/dev/usb/lp0")) return "/dev/usb/lp0";
    return documentsPort;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// The documents directory as xdg-user-dir finds it: XDG_DOCUMENTS_DIR in
// the user's user-dirs.dirs ("$HOME/..." or an absolute path), where that
// directory exists; else the home directory.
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

std::string prnFromEnvironment() {
    const char* value = std::getenv("QUILLMARK_PRN");
    return value && *value ? value : "cups:";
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

// Opens a printer path for appending. FIFOs are opened without waiting for
// a reader (no reader: the open fails with ENXIO), and stay non-blocking: a
// reader that takes nothing is waited for in poll(), together with the
// keyboard and the stop requests, never inside a write.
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

// A printer that takes no byte for this long reads as off line.
constexpr uint64_t offlineAfterMicros = 3000000;
// At the end of the program a printer that takes nothing is waited for this
// long at most.
constexpr uint64_t lastFlushMicros = 1000000;

uint64_t nowMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

enum class Push : uint8_t { done, blocked, failed };

// Writes what the printer takes of a gathered block now; what it does not
// take stays at the block's start. `failed` with errno set.
Push pushBlock(int fd, PrinterChannels::Gather& g, uint64_t& lastTaken) {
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

// Something other than the printer asks for the program: a key typed, a
// stop asked for.
bool programWanted(int inputFd) {
    if (endSignal != 0 || waitsCut != 0 || keysWaiting() != 0 || signalsPending()) return true;
    // A lone Esc is settled by the program's next look once its time is up.
    if (inputUndecodedUntil != 0 && nowMicros() >= inputUndecodedUntil) return true;
    if (inputFd < 0) return false;
    pollfd in{inputFd, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
}

// Waits until the printer can take bytes, input arrives, a stop is asked
// for, or `until` passes.
void waitForPrinter(int fd, int inputFd, uint64_t until) {
    uint64_t t = nowMicros();
    if (t >= until) return;
    pollfd fds[3] = {{fd, POLLOUT, 0}, {wakeFd(), POLLIN, 0}, {inputFd, POLLIN, 0}};
    uint64_t wait = until - t;
    timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000 * 1000)};
    if (::ppoll(fds, inputFd >= 0 ? 3 : 2, &timeout, nullptr) > 0 && (fds[1].revents & POLLIN))
        drainWake();  // what woke it is in the flags, for whoever waits next
}

// Writes a gathered block, waiting for a slow printer but never past a
// stop request or `until`; what cannot be written stays at its start.
// False with errno set on failure (ETIMEDOUT: the printer took nothing).
bool writeBlock(int fd, PrinterChannels::Gather& g, uint64_t until, bool stoppable) {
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

// The calls of the spooler's client library that a raw job needs.
struct CupsLibrary {
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsCreateJob) createJob = nullptr;
    decltype(&::cupsStartDocument) startDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDocument) finishDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob = nullptr;
    // Why the library cannot be used; empty when it can.
    std::string missing;
};

constexpr const char* cupsLibraryName = "libcups.so.2";

template <typename Function>
void bindCall(void* library, const char* name, Function& call, std::string& missing) {
    call = reinterpret_cast<Function>(::dlsym(library, name));
    if (!call && missing.empty())
        missing =
            std::string("CUPS is not installed (") + cupsLibraryName + " has no " + name + ")";
}

CupsLibrary loadCups() {
    CupsLibrary lib;
    void* library = ::dlopen(cupsLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        lib.missing = std::string("CUPS is not installed (") + (why ? why : cupsLibraryName) + ")";
        return lib;
    }
    bindCall(library, "cupsLastError", lib.lastError, lib.missing);
    bindCall(library, "cupsLastErrorString", lib.lastErrorString, lib.missing);
    bindCall(library, "cupsGetNamedDest", lib.getNamedDest, lib.missing);
    bindCall(library, "cupsFreeDests", lib.freeDests, lib.missing);
    bindCall(library, "cupsCreateJob", lib.createJob, lib.missing);
    bindCall(library, "cupsStartDocument", lib.startDocument, lib.missing);
    bindCall(library, "cupsWriteRequestData", lib.writeRequestData, lib.missing);
    bindCall(library, "cupsFinishDocument", lib.finishDocument, lib.missing);
    bindCall(library, "cupsCancelJob2", lib.cancelJob, lib.missing);
    return lib;
}

// Loaded once and kept for the rest of the process: a library that may have
// started threads and handlers of its own is never unloaded.
const CupsLibrary& cupsLibrary() {
    static const CupsLibrary lib = loadCups();
    return lib;
}

}  // namespace

struct PrinterChannels::Impl {
    Impl(Gather& lptGather, Gather& prnGather) : lpt(lptGather), prn(prnGather) {
        lpt.data = lptData.get();
        prn.data = prnData.get();
        prn.room = prnBlock();
    }

    // ---- First parallel port -------------------------------------------------
    Gather& lpt;
    // A block held back for a printer that takes nothing still takes the
    // bytes the program hands over until it next looks at the keyboard, so
    // that a key or a stop request is seen at once.
    size_t lptBlock = blockSize;  // gathered before it is written
    size_t lptCapacity() const { return 2 * lptBlock; }
    std::unique_ptr<uint8_t[]> lptData{new uint8_t[2 * fileBlockSize]};
    std::string lptPath = lptPathFromEnvironment();
    int lptFd = -1;
    bool lptDevice = false;   // answers LPGETSTATUS: the printer's own status
    bool lptHeld = false;     // a block could not be written yet
    bool lptOffline = false;  // ... and the printer failed or took nothing for a while
    uint64_t lptLastTaken = 0;
    int lptError = 0;
    size_t lptLost = 0;    // bytes that found the port's buffer full
    int inputFd = -1;      // the keyboard, waited on together with the printer
    int lptOpenError = 0;  // why the port could not be opened last
    // A key or a signal cut the wait short: bytes go into the held block
    // without a look at the printer until the program has looked for input.
    bool lptLetThrough = false;

    // A printout port ("pdf:PATH"): the PDF of the print job under way, and
    // why the last one could not be made.
    bool lptPdf = lptPath.rfind(pdfPrefix, 0) == 0;
    printout::PdfHandle pdf;
    std::string pdfFault;
    // The job's printout failed part way: the rest of the job goes nowhere
    // and the port reads not ready until the job ends.
    bool pdfGivenUp = false;

    void syncPdf() {
        lpt.ready = pdf != nullptr;
        lpt.room = lpt.ready ? pdfBlockSize : 0;
        lpt.readyStatus = statusReady;
    }

    // The port of a machine without a printer: its printouts are named when
    // they are finished.
    bool lptDocuments = lptPath == documentsPort;
    std::string jobName, jobTime;
    // Where the job's printout is named when it ends; empty: the file the
    // port names, replaced by each job.
    std::string lptJobDirectory;
    // qmcl --pdf names the one file to write, whatever stands there.
    bool lptNamedByCaller = !channelState.parallelPortOverride.empty();

    // The printout starts at the first status read or byte of a job.
    bool startPdf() {
        if (pdf) return true;
        if (pdfGivenUp) return false;
        std::string error;
        printout::PdfOptions options = printoutOptions();
        std::string path = lptPath.substr(std::strlen(pdfPrefix));
        lptJobDirectory = lptDocuments       ? documentsDirectory()
                          : lptNamedByCaller ? std::string()
                                             : printoutDirectoryOf(path);
        if (!lptJobDirectory.empty()) {
            options.keepExisting = true;
            jobTime = timeStamp();
            path = lptJobDirectory + "/printout-" + jobTime + ".pdf";
        }
        pdf = printout::startPdf(path, options, error);
        if (!pdf && pdfFault.empty()) pdfFault = error;
        syncPdf();
        return pdf != nullptr;
    }

    void flushPdf() {
        if (pdf && lpt.used != 0) printout::writePdf(*pdf, lpt.data, lpt.used);
        lpt.used = 0;
        if (pdf && !printout::pdfFault(*pdf).empty()) {
            // It can no longer be whole: dropped at once, said as the
            // port's fault.
            pdfFault = printout::pdfFault(*pdf);
            pdf.reset();
            pdfGivenUp = true;
            syncPdf();
        }
    }

    uint8_t pdfStatus() { return startPdf() ? statusReady : statusNotReady; }

    void pdfWrite(uint8_t byte) {
        if (!startPdf()) return;
        if (lpt.used == pdfBlockSize) {
            flushPdf();
            if (!pdf) return;
        }
        lpt.data[lpt.used++] = byte;
    }

    // The job's printout is dropped, with the bytes not yet handed to it.
    void dropPdf() {
        if (!lptPdf) return;
        pdf.reset();
        lpt.used = 0;
        pdfFault.clear();
        pdfGivenUp = false;
        jobName.clear();
        syncPdf();
    }

    // The job is over: its PDF goes in place (a job that printed no page
    // leaves what was there).
    std::string endPdfJob() {
        std::string fault;
        if (pdf) {
            flushPdf();
            if (!lptJobDirectory.empty() && !jobName.empty()) {
                const std::string& started = printout::pdfPath(*pdf);
                printout::retargetPdf(*pdf, started.substr(0, started.rfind('/') + 1) +
                                                printoutNameOf(jobName) + "-" + jobTime + ".pdf");
            }
            fault = printout::finishPdf(*pdf);
            if (fault.empty() && printout::pdfPages(*pdf) > 0) {
                lastPrintout = printout::pdfPath(*pdf);
                channelState.finishedPrintout = lastPrintout;
                if (lptDocuments) channelState.documentsPrintout = lastPrintout;
            }
            for (const std::string& note : printout::pdfSkipped(*pdf))
                channelState.printoutNotes.push_back(note);
            pdf.reset();
        }
        if (fault.empty()) fault.swap(pdfFault);
        pdfFault.clear();
        pdfGivenUp = false;
        syncPdf();
        return fault;
    }

    // The inline path gathers only into an open file or FIFO with nothing
    // held back.
    void syncLpt() {
        lpt.ready = lptFd >= 0 && !lptDevice && !lptHeld;
        lpt.room = lpt.ready ? lptBlock : 0;
        lpt.readyStatus = statusReady;
    }

    bool openLpt() {
        int fd = openAppend(lptPath, false);
        if (fd < 0) {
            lptOpenError = errno;
            return false;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            lptOpenError = EISDIR;
            return false;
        }
        int status = 0;
        lptDevice = S_ISCHR(st.st_mode) && ::ioctl(fd, LPGETSTATUS, &status) == 0;
        // A block held back for a FIFO keeps the size it was gathered with.
        if (lpt.used == 0) lptBlock = S_ISREG(st.st_mode) ? fileBlockSize : blockSize;
        lptFd = fd;
        syncLpt();
        return true;
    }

    // Passes on what the printer takes of the block now, without waiting;
    // the rest is held. A printer that fails (its reader gone, a full disk)
    // is off line at once.
    void pushLpt() {
        if (lptPdf) {
            // A printout takes every byte: the block goes into its pages.
            flushPdf();
            lptHeld = lptOffline = false;
            return;
        }
        if (!lptHeld) lptLastTaken = nowMicros();
        Push p = Push::failed;
        if (lptFd < 0 && !openLpt())
            errno = lptOpenError != 0 ? lptOpenError : ENXIO;
        else
            p = pushBlock(lptFd, lpt, lptLastTaken);
        if (p == Push::done) {
            lptHeld = lptOffline = false;
        } else {
            lptHeld = true;
            if (p == Push::failed) {
                // The first reason stands: a FIFO whose reader left is
                // closed, and opening it again finds no reader.
                if (!lptOffline || lptError == 0) lptError = errno;
                lptOffline = true;
                if (lptError == EPIPE && lptFd >= 0) {
                    // The reader of the FIFO went away; the next one gets the rest.
                    ::close(lptFd);
                    lptFd = -1;
                }
            }
        }
        syncLpt();
    }

    // The status of a port holding a block back: ready once the block has
    // gone out. While the printer is slow the program waits here, in
    // poll() on the printer, the keyboard and the stop requests: a key or a
    // stop lets the byte in hand into the block so the program reaches its
    // look at the keyboard. A printer that takes nothing for a while reads
    // as off line.
    uint8_t heldStatus() {
        for (;;) {
            pushLpt();
            if (!lptHeld) return statusReady;
            if (lptOffline) return statusNotReady;
            if (nowMicros() - lptLastTaken >= offlineAfterMicros) {
                lptOffline = true;
                lptError = ETIMEDOUT;
                return statusNotReady;
            }
            if (programWanted(inputFd)) {
                lptLetThrough = true;
                inputLookDue = true;
                return lpt.used < lptCapacity() ? statusReady : statusNotReady;
            }
            uint64_t until = lptLastTaken + offlineAfterMicros;
            if (inputUndecodedUntil != 0) until = std::min(until, inputUndecodedUntil);
            waitForPrinter(lptFd, inputFd, until);
        }
    }

    uint8_t parallelStatus() {
        if (lptPdf) return pdfStatus();
        if (lptHeld && lptLetThrough && lpt.used < lptCapacity()) return statusReady;
        if (lptHeld) return heldStatus();
        if (lptFd < 0 && !openLpt()) return statusNotReady;
        if (lptDevice) {
            int status = 0;
            if (::ioctl(lptFd, LPGETSTATUS, &status) != 0) return statusNotReady;
            return static_cast<uint8_t>(status);
        }
        return statusReady;
    }

    void parallelWrite(uint8_t byte) {
        if (lptPdf) return pdfWrite(byte);
        if (!lptHeld && lptFd < 0 && !openLpt()) return;  // no port: the byte goes nowhere
        if (lptDevice) {
            // The lp driver waits for a busy printer inside the write; a
            // signal ends that wait, and a stop asked for is not waited out
            // again (the byte is given up, as the program ends).
            ssize_t n;
            do {
                n = ::write(lptFd, &byte, 1);
            } while (n < 0 && errno == EINTR && endSignal == 0 && waitsCut == 0);
            return;
        }
        if (!lptHeld && lpt.used >= lptBlock) pushLpt();
        // A port that holds a block reads off line once the printer has
        // stopped, and the print job sends nothing more after that status;
        // a byte that still arrives past the room left finds none and is
        // lost, as on a printer that is off line.
        if (lpt.used >= (lptHeld ? lptCapacity() : lptBlock)) {
            ++lptLost;
            return;
        }
        lpt.data[lpt.used++] = byte;
        if (!lptHeld && lpt.used == lptBlock) pushLpt();
    }

    // What the printer could not take, given up; empty when nothing was.
    std::string giveUpLpt() {
        if (!lptHeld && lptLost == 0) return {};
        std::string why = describe(lptPath, lptError);
        why += " (" + std::to_string(lpt.used + lptLost) + " bytes not printed)";
        lpt.used = 0;
        lptLost = 0;
        lptHeld = lptOffline = false;
        syncLpt();
        return why;
    }

    // ---- DOS printer device ---------------------------------------------------
    Gather& prn;
    std::unique_ptr<uint8_t[]> prnData{new uint8_t[blockSize]};
    std::string prnName = prnFromEnvironment();
    bool prnCups = prnName.rfind("cups:", 0) == 0;
    int prnFd = -1;
    std::string prnFault;  // the first failure of this burst
    int cupsJob = 0;
    std::string cupsQueue;
    const CupsLibrary* cups = nullptr;  // loaded at the first job for a queue
    bool exiting = false;               // the last flush: no stop cuts its wait

    // The rest of a burst that failed is dropped; its end reports why.
    void failBurst(std::string why) {
        if (prnFault.empty()) prnFault = std::move(why);
        prn.used = 0;
        prn.room = 0;
    }

    std::string describeCups(const std::string& what) const {
        const char* reason = cups->lastErrorString();
        return "CUPS " + what + ": " + (reason && *reason ? reason : "refused");
    }

    bool startCupsJob(const char* format = CUPS_FORMAT_RAW) {
        if (!cups) {
            const CupsLibrary& lib = cupsLibrary();
            if (!lib.missing.empty()) {
                failBurst(lib.missing);
                return false;
            }
            cups = &lib;
        }
        cupsQueue = prnName.substr(prnName.find(':') + 1);
        if (cupsQueue.empty()) {
            cups_dest_t* dest = cups->getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
            if (!dest) {
                failBurst(describeCups("default printer"));
                return false;
            }
            cupsQueue = dest->name;
            cups->freeDests(1, dest);
        }
        cupsJob =
            cups->createJob(CUPS_HTTP_DEFAULT, cupsQueue.c_str(), variant::programName, 0, nullptr);
        if (cupsJob == 0) {
            failBurst(describeCups(cupsQueue));
            return false;
        }
        if (cups->startDocument(CUPS_HTTP_DEFAULT, cupsQueue.c_str(), cupsJob, variant::programName,
                                format, 1) != HTTP_STATUS_CONTINUE) {
            failBurst(describeCups(cupsQueue));
            cups->cancelJob(CUPS_HTTP_DEFAULT, cupsQueue.c_str(), cupsJob, 0);
            cupsJob = 0;
            return false;
        }
        return true;
    }

    // A printout device: "pdf:PATH", or "cups-pdf:QUEUE" (and "cups-pdf:"
    // for the default destination), whose PDF goes to the spooler as one job
    // of type application/pdf when the print job ends, for printers that do
    // not understand the codes.
    bool prnPdf = prnName.rfind(pdfPrefix, 0) == 0;
    bool prnCupsPdf = prnName.rfind("cups-pdf:", 0) == 0;
    printout::PdfHandle prnOut;
    std::string prnOutPath, prnOutDir;
    std::string prnJobDirectory, prnJobTime;  // as lptJobDirectory and jobTime

    bool startPrnPrintout() {
        if (prnOut) return true;
        printout::PdfOptions options = printoutOptions();
        prnJobDirectory.clear();
        if (prnPdf) {
            prnOutPath = prnName.substr(std::strlen(pdfPrefix));
            prnJobDirectory = printoutDirectoryOf(prnOutPath);
            if (!prnJobDirectory.empty()) {
                options.keepExisting = true;
                prnJobTime = timeStamp();
                prnOutPath = prnJobDirectory + "/printout-" + prnJobTime + ".pdf";
            }
        } else {
            // A directory of the job's own for the PDF on its way to the spooler.
            const char* tmp = std::getenv("TMPDIR");
            std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmark-XXXXXX";
            if (!::mkdtemp(dir.data())) {
                failBurst(describe(dir, errno));
                return false;
            }
            prnOutDir = dir;
            prnOutPath = dir + "/job.pdf";
        }
        std::string error;
        prnOut = printout::startPdf(prnOutPath, options, error);
        if (!prnOut) {
            failBurst(error);
            removePrnOutDir();
            return false;
        }
        return true;
    }

    void removePrnOutDir() {
        if (prnOutDir.empty()) return;
        ::unlink(prnOutPath.c_str());
        ::rmdir(prnOutDir.c_str());
        prnOutDir.clear();
    }

    // The PDF of a print job, to the spooler.
    void sendPdfToCups() {
        int fd = ::open(prnOutPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failBurst(describe(prnOutPath, errno));
            return;
        }
        if (startCupsJob(CUPS_FORMAT_PDF)) {
            ssize_t n;
            while ((n = ::read(fd, prn.data, blockSize)) > 0) {
                if (cups->writeRequestData(CUPS_HTTP_DEFAULT,
                                           reinterpret_cast<const char*>(prn.data),
                                           static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
                    failBurst(describeCups(cupsQueue));
                    break;
                }
            }
            if (n < 0) failBurst(describe(prnOutPath, errno));
        }
        ::close(fd);
    }

    // The printout of a print job is complete: in its place, or on its way
    // to the spooler (the spooler job itself ends in endPrnBurst).
    void endPrnPrintout() {
        if (!prnPdf && !prnCupsPdf) return;
        flushPrn();
        if (!prnOut) return;
        if (!prnJobDirectory.empty() && !jobName.empty())
            printout::retargetPdf(*prnOut, prnJobDirectory + "/" + printoutNameOf(jobName) + "-" +
                                               prnJobTime + ".pdf");
        const std::string fault = printout::finishPdf(*prnOut);
        const int pages = printout::pdfPages(*prnOut);
        if (prnPdf && fault.empty() && pages > 0)
            channelState.finishedPrintout = printout::pdfPath(*prnOut);
        for (const std::string& note : printout::pdfSkipped(*prnOut))
            channelState.printoutNotes.push_back(note);
        prnOut.reset();
        if (!fault.empty())
            failBurst(fault);
        else if (prnCupsPdf && pages > 0 && prnFault.empty())
            sendPdfToCups();
        removePrnOutDir();
    }

    // Passes on what is gathered; false when the burst has failed.
    bool flushPrn() {
        if (!prnFault.empty()) return false;
        if (prn.used == 0) return true;
        if (prnPdf || prnCupsPdf) {
            if (!startPrnPrintout()) return false;
            printout::writePdf(*prnOut, prn.data, prn.used);
            prn.used = 0;
            if (printout::pdfFault(*prnOut).empty()) return true;
            // It can no longer be whole: dropped at once, the burst failed.
            const std::string fault = printout::pdfFault(*prnOut);
            prnOut.reset();
            removePrnOutDir();
            failBurst(fault);
            return false;
        }
        if (prnCups) {
            if (cupsJob == 0 && !startCupsJob()) return false;
            if (cups->writeRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(prn.data),
                                       prn.used) != HTTP_STATUS_CONTINUE) {
                failBurst(describeCups(cupsQueue));
                return false;
            }
            prn.used = 0;
            return true;
        }
        if (prnFd < 0) {
            // A new file is made, but never a device node.
            prnFd = openAppend(prnName, prnName.rfind("/dev/", 0) != 0);
            if (prnFd < 0) {
                failBurst(describe(prnName, errno));
                return false;
            }
        }
        uint64_t until = nowMicros() + (exiting ? lastFlushMicros : offlineAfterMicros);
        if (!writeBlock(prnFd, prn, until, !exiting)) {
            failBurst(describe(prnName, errno));
            ::close(prnFd);
            prnFd = -1;
            return false;
        }
        return true;
    }

    // A printout takes its bytes in small blocks, as the port's does.
    size_t prnBlock() const { return prnPdf || prnCupsPdf ? pdfBlockSize : blockSize; }

    void dosPrinterWrite(uint8_t byte) {
        if (!prnFault.empty()) return;
        if (prn.used >= prnBlock() && !flushPrn()) return;
        prn.data[prn.used++] = byte;
    }

    // The device's printout is dropped, with the bytes not yet handed to it.
    void dropPrnPrintout() {
        if (!prnPdf && !prnCupsPdf) return;
        prnOut.reset();
        removePrnOutDir();
        prn.used = 0;
    }

    std::string endPrnBurst() {
        if (jobOpen && prnFault.empty()) {
            // Inside a print job a wait for the user ends no spooler job and
            // no printout: what is gathered goes on, the job stays open.
            flushPrn();
            if (prnFault.empty()) return {};
        }
        endPrnPrintout();
        flushPrn();
        if (cupsJob != 0) {
            if (prnFault.empty()) {
                cups->finishDocument(CUPS_HTTP_DEFAULT, cupsQueue.c_str());
                if (cups->lastError() > IPP_STATUS_OK_CONFLICTING)
                    failBurst(describeCups(cupsQueue));
            } else {
                cups->cancelJob(CUPS_HTTP_DEFAULT, cupsQueue.c_str(), cupsJob, 0);
            }
            cupsJob = 0;
        }
        prn.used = 0;
        prn.room = prnBlock();
        std::string fault;
        fault.swap(prnFault);
        return fault;
    }

    // The program waits for the user now: a block the printer failed to
    // take is given up, and said so; one a slow printer is still taking is
    // kept (the machine's waits go on passing it on).
    std::string endBurst() {
        std::string fault;
        if (lpt.used != 0 && !lptDevice) pushLpt();
        if ((lptHeld && lptOffline) || lptLost != 0) fault = giveUpLpt();
        if (lptPdf && !jobOpen) {
            // Bytes sent outside a print job (the print menu's form feed)
            // make no printout: a blank page would replace the last one.
            dropPdf();
        }
        if (prnPdf && !jobOpen) dropPrnPrintout();
        std::string prnFaultText = endPrnBurst();
        if (fault.empty()) return prnFaultText;
        if (!prnFaultText.empty()) fault += "; " + prnFaultText;
        return fault;
    }

    // The program ends: what is held goes out if the printer takes it
    // within a short time, whatever stop was asked for.
    std::string endForExit() {
        // Ended by a signal: a printout under way could not be whole.
        if (endSignal != 0) {
            dropPdf();
            dropPrnPrintout();
        }
        if (lpt.used != 0 && !lptDevice) {
            pushLpt();
            uint64_t until = nowMicros() + lastFlushMicros;
            while (lptHeld && lptFd >= 0 && nowMicros() < until) {
                waitForPrinter(lptFd, -1, until);
                pushLpt();
                if (lptOffline && lptError != ETIMEDOUT) break;
            }
            if (lptHeld) {
                lptOffline = true;
                if (lptError == 0 || lptError == EAGAIN) lptError = ETIMEDOUT;
            }
        }
        exiting = true;
        std::string fault = endBurst();
        // A print job cut short still closes its spooler job and printout
        // with what was sent.
        if (jobOpen) {
            std::string jobText = endJob();
            if (!jobText.empty()) fault = fault.empty() ? jobText : fault + "; " + jobText;
        }
        return fault;
    }

    // Why the port reads not ready now, or empty.
    std::string parallelFault() const {
        if (lptPdf) return pdfFault;
        if (lptHeld && lptOffline) return describe(lptPath, lptError);
        if (lptFd < 0 && lptOpenError != 0) {
            if (lptOpenError == ENXIO) return lptPath + ": nobody reads it";
            return describe(lptPath, lptOpenError);
        }
        return {};
    }

    // The descriptor of a printer that is still taking a held block, for
    // the machine's waits; -1 when none is.
    int waitingFd() const { return lptHeld && !lptOffline && !lptDevice ? lptFd : -1; }
    void service() {
        if (!lptHeld || lptOffline) return;
        pushLpt();
        if (lptHeld && !lptOffline && nowMicros() - lptLastTaken >= offlineAfterMicros) {
            lptOffline = true;
            lptError = ETIMEDOUT;
        }
    }

    // From the setup codes of a print job to its end code, every channel
    // keeps the job in one piece: one spooler job, one printout.
    bool jobOpen = false;
    std::string lastPrintout;  // the printout file last put in place
    void beginJob() { jobOpen = true; }
    void nameJob(const std::string& name) {
        if (jobName.empty()) jobName = name;
    }
    std::string endJob() {
        jobOpen = false;
        std::string fault = lptPdf ? endPdfJob() : std::string();
        std::string prnText = endPrnBurst();
        jobName.clear();
        if (fault.empty()) return prnText;
        if (!prnText.empty()) fault += "; " + prnText;
        return fault;
    }

    std::string abandonJob() {
        jobOpen = false;
        dropPdf();
        dropPrnPrintout();
        // What went to a spooler stays sent; its job is closed as usual.
        return endPrnBurst();
    }

    ~Impl() {
        // A job still open when the program ends (a stop by a signal, a read
        // error) keeps what was printed, as paper would.
        endJob();
        endBurst();
        if (lptFd >= 0) ::close(lptFd);
        if (prnFd >= 0) ::close(prnFd);
    }
};

PrinterChannels::PrinterChannels() : impl_(new Impl(lpt_, prn_)) {}
PrinterChannels::~PrinterChannels() {
    delete impl_;
}

uint8_t PrinterChannels::slowParallelStatus() {
    return impl_->parallelStatus();
}
void PrinterChannels::slowParallelWrite(uint8_t byte) {
    impl_->parallelWrite(byte);
}
void PrinterChannels::slowDosPrinterWrite(uint8_t byte) {
    impl_->dosPrinterWrite(byte);
}
std::string PrinterChannels::endBurst() {
    return impl_->endBurst();
}
std::string PrinterChannels::endForExit() {
    return impl_->endForExit();
}
std::string PrinterChannels::parallelFault() const {
    return impl_->parallelFault();
}
void PrinterChannels::inputLooked() {
    impl_->lptLetThrough = false;
}
void PrinterChannels::setInputFd(int fd) {
    impl_->inputFd = fd;
}
int PrinterChannels::waitingFd() const {
    return impl_->waitingFd();
}
void PrinterChannels::service() {
    impl_->service();
}
void PrinterChannels::beginJob() {
    impl_->beginJob();
}
void PrinterChannels::nameJob(const std::string& printed) {
    impl_->nameJob(printed);
}
std::string PrinterChannels::lastPrintout() const {
    return impl_->lastPrintout;
}
std::string PrinterChannels::endJob() {
    return impl_->endJob();
}
std::string PrinterChannels::abandonJob() {
    return impl_->abandonJob();
}

void setParallelPort(const std::string& name) {
    channelState.parallelPortOverride = name;
}

std::string takeDocumentsPrintout() {
    std::string path;
    path.swap(channelState.documentsPrintout);
    return path;
}

std::string takeFinishedPrintout() {
    std::string path;
    path.swap(channelState.finishedPrintout);
    return path;
}

std::vector<std::string> takePrintoutNotes() {
    std::vector<std::string> notes;
    notes.swap(channelState.printoutNotes);
    return notes;
}

bool PrinterChannels::writesInto(const std::string& hostPath) const {
    struct stat file;
    if (hostPath.empty() || ::stat(hostPath.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    auto same = [&](const std::string& path) {
        struct stat target;
        return !path.empty() && ::stat(path.c_str(), &target) == 0 &&
               target.st_dev == file.st_dev && target.st_ino == file.st_ino;
    };
    // A printout is not appended to, but printing it into itself would put
    // the PDF in place of the text.
    const std::string lpt =
        impl_->lptPdf ? impl_->lptPath.substr(std::strlen(pdfPrefix)) : impl_->lptPath;
    if (impl_->prnCups || impl_->prnCupsPdf) return same(lpt);
    return same(lpt) ||
           same(impl_->prnPdf ? impl_->prnName.substr(std::strlen(pdfPrefix)) : impl_->prnName);
}

}  // namespace platform
