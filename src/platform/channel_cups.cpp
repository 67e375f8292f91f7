// CUPS queues on the DOS printer device: "cups:QUEUE" (or "cups:" for the
// default destination) gets one raw job for each print job, from its setup
// codes to its end code through every wait for the user, and one for each
// burst of output outside a job; "cups-pdf:QUEUE" (and "cups-pdf:") gets
// each print job's printout as one job of type application/pdf, for
// printers that do not understand the codes.
//
// The spooler's client library is loaded at the first job for a queue, not
// when the program starts: it brings some thirty libraries of its own, which
// would cost every start memory and milliseconds for a channel most runs
// never use. Where it is not installed, a job for a queue is refused with
// that reason.
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/channel_device.h"
#include "platform/channel_support.h"
#include "platform/printer_channel.h"
#include "platform/variant.h"

namespace platform::channel {

namespace {

// The calls of the spooler's client library that a job needs.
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

// One spooler job at a time for a queue.
class CupsJob {
  public:
    explicit CupsJob(const std::string& queue) : name_(queue) {}
    bool open() const { return job_ != 0; }

    // Starts a job of `format`; why it could not be, else empty.
    std::string start(const char* format) {
        if (!cups_) {
            const CupsLibrary& lib = cupsLibrary();
            if (!lib.missing.empty()) return lib.missing;
            cups_ = &lib;
        }
        queue_ = name_;
        if (queue_.empty()) {
            cups_dest_t* dest = cups_->getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
            if (!dest) return describe("default printer");
            queue_ = dest->name;
            cups_->freeDests(1, dest);
        }
        job_ =
            cups_->createJob(CUPS_HTTP_DEFAULT, queue_.c_str(), variant::programName, 0, nullptr);
        if (job_ == 0) return describe(queue_);
        if (cups_->startDocument(CUPS_HTTP_DEFAULT, queue_.c_str(), job_, variant::programName,
                                 format, 1) != HTTP_STATUS_CONTINUE) {
            const std::string why = describe(queue_);
            cups_->cancelJob(CUPS_HTTP_DEFAULT, queue_.c_str(), job_, 0);
            job_ = 0;
            return why;
        }
        return {};
    }

    // Why the spooler refused the bytes, else empty.
    std::string write(const uint8_t* data, size_t count) {
        if (cups_->writeRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(data),
                                    count) != HTTP_STATUS_CONTINUE)
            return describe(queue_);
        return {};
    }

    // The job under way is finished, or cancelled when what it was sent is
    // not whole; why finishing it failed, else empty.
    std::string end(bool whole) {
        if (job_ == 0) return {};
        std::string why;
        if (whole) {
            cups_->finishDocument(CUPS_HTTP_DEFAULT, queue_.c_str());
            if (cups_->lastError() > IPP_STATUS_OK_CONFLICTING) why = describe(queue_);
        } else {
            cups_->cancelJob(CUPS_HTTP_DEFAULT, queue_.c_str(), job_, 0);
        }
        job_ = 0;
        return why;
    }

  private:
    std::string describe(const std::string& what) const {
        const char* reason = cups_->lastErrorString();
        return "CUPS " + what + ": " + (reason && *reason ? reason : "refused");
    }

    std::string name_;                   // empty: the default destination
    std::string queue_;                  // the queue of the job under way
    const CupsLibrary* cups_ = nullptr;  // loaded at the first job
    int job_ = 0;
};

class CupsChannel : public DeviceChannel {
  public:
    CupsChannel(const std::string& queue, GatheringPort& gather, JobState& job)
        : DeviceChannel(gather, job, blockSize), cups_(queue) {}

  protected:
    bool pass() override {
        if (!cups_.open()) {
            std::string why = cups_.start(CUPS_FORMAT_RAW);
            if (!why.empty()) {
                failBurst(why);
                return false;
            }
        }
        std::string why = cups_.write(gather_.data, gather_.used);
        if (!why.empty()) {
            failBurst(why);
            return false;
        }
        gather_.used = 0;
        return true;
    }

    void finishBurst() override {
        flush();
        std::string why = cups_.end(fault_.empty());
        if (!why.empty()) failBurst(why);
    }

  private:
    CupsJob cups_;
};

// The printout is made in a directory of the job's own on its way to the
// spooler, and goes with it.
class CupsPdfChannel : public PdfDeviceChannel {
  public:
    CupsPdfChannel(const std::string& queue, GatheringPort& gather, JobState& job)
        : PdfDeviceChannel(std::string(), gather, job), cups_(queue) {}
    // A form feed outside a print job is a printout of its own.
    std::string endBurst() override { return endDeviceBurst(); }
    std::string hostFile() const override { return {}; }

  protected:
    bool choosePrintoutPath(std::string& path, printout::PdfOptions&) override {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmark-XXXXXX";
        if (!::mkdtemp(dir.data())) {
            failBurst(channel::describe(dir, errno));
            return false;
        }
        outDir_ = dir;
        path = outPath_ = dir + "/job.pdf";
        return true;
    }

    // The PDF of a print job, to the spooler.
    void deliver(const std::string&) override {
        if (!fault_.empty()) return;
        int fd = ::open(outPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failBurst(channel::describe(outPath_, errno));
            return;
        }
        std::string why = cups_.start(CUPS_FORMAT_PDF);
        if (!why.empty()) {
            failBurst(why);
        } else {
            ssize_t n;
            while ((n = ::read(fd, gather_.data, blockSize)) > 0) {
                why = cups_.write(gather_.data, static_cast<size_t>(n));
                if (!why.empty()) {
                    failBurst(why);
                    break;
                }
            }
            if (n < 0) failBurst(channel::describe(outPath_, errno));
        }
        ::close(fd);
    }

    void printoutGone() override {
        if (outDir_.empty()) return;
        ::unlink(outPath_.c_str());
        ::rmdir(outDir_.c_str());
        outDir_.clear();
    }

    void finishBurst() override {
        PdfDeviceChannel::finishBurst();
        std::string why = cups_.end(fault_.empty());
        if (!why.empty()) failBurst(why);
    }

  private:
    CupsJob cups_;
    std::string outDir_, outPath_;
};

}  // namespace

Channel cupsChannel(const std::string& queue, GatheringPort& gather, JobState& job) {
    return std::make_unique<CupsChannel>(queue, gather, job);
}

Channel cupsPdfChannel(const std::string& queue, GatheringPort& gather, JobState& job) {
    return std::make_unique<CupsPdfChannel>(queue, gather, job);
}

}  // namespace platform::channel
