// The terminal machine's printers: each of the two is one channel, chosen
// once from its name (see printer_channel.h for the channels).
#include "platform/printer_channels.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/channel_support.h"
#include "platform/printer_channel.h"

namespace platform {

namespace {

using channel::channelState;

bool exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

// The first source that gives a name wins: the override, the environment variable, then whichever
// device node exists. A variable set to nothing counts as unset.
std::string parallelPortName() {
    if (!channelState.parallelPortOverride.empty()) return channelState.parallelPortOverride;
    const char* value = std::getenv("QUILLMARK_LPT");
    if (value && *value) return value;
    if (exists("/dev/lp0")) return "/dev/lp0";
    if (exists("/dev/usb/lp0")) return "/dev/usb/lp0";
    return channel::documentsPort;
}

std::string dosPrinterName() {
    const char* value = std::getenv("QUILLMARK_PRN");
    return value && *value ? value : "cups:";
}

// Searching backwards from position 0 can match only at the start, so the rest of the name is not
// scanned.
bool startsWith(const std::string& name, const char* prefix) {
    return name.rfind(prefix, 0) == 0;
}

// Cuts by length without checking, so startsWith must have matched first: "cups:office" gives
// "office", and a bare "cups:" gives an empty queue name.
std::string after(const std::string& name, const char* prefix) {
    return name.substr(std::strlen(prefix));
}

}  // namespace

// The job state is made before the body runs because channels are handed a reference to it. The
// port's PDF channel gets the name with its prefix still on, the device's gets the path alone.
PrinterChannels::PrinterChannels() : job_(std::make_unique<channel::JobState>()) {
    const std::string port = parallelPortName();
    if (startsWith(port, channel::pdfPrefix))
        parallel_ =
            channel::pdfPortChannel(port, lpt_, *job_, !channelState.parallelPortOverride.empty());
    else
        parallel_ = channel::portFileChannel(port, lpt_, parallel_);

    const std::string device = dosPrinterName();
    if (startsWith(device, "cups:"))
        dosPrinter_ = channel::cupsChannel(after(device, "cups:"), prn_, *job_);
    else if (startsWith(device, "cups-pdf:"))
        dosPrinter_ = channel::cupsPdfChannel(after(device, "cups-pdf:"), prn_, *job_);
    else if (startsWith(device, channel::pdfPrefix))
        dosPrinter_ = channel::pdfDeviceChannel(after(device, channel::pdfPrefix), prn_, *job_);
    else
        dosPrinter_ = channel::deviceFileChannel(device, prn_, *job_);
}

PrinterChannels::~PrinterChannels() {
    // A job still open when the program ends (a stop by a signal, a read
    // error) keeps what was printed, as paper would.
    endJob();
    // Both fault texts are discarded here, so a caller that wants to report them has to call
    // endForExit before destruction.
    endBurst();
}

uint8_t PrinterChannels::slowParallelStatus() {
    return parallel_->status();
}
void PrinterChannels::slowParallelWrite(uint8_t byte) {
    parallel_->write(byte);
}
void PrinterChannels::slowDosPrinterWrite(uint8_t byte) {
    dosPrinter_->write(byte);
}

namespace {
// "a" and "b" give "a; b"; when one text is empty the other comes back without a separator.
std::string joined(std::string first, const std::string& second) {
    if (first.empty()) return second;
    if (!second.empty()) first += "; " + second;
    return first;
}
}  // namespace

std::string PrinterChannels::endBurst() {
    std::string fault = parallel_->endBurst();
    return joined(fault, dosPrinter_->endBurst());
}

std::string PrinterChannels::endForExit() {
    // Ended by a signal: a printout under way could not be whole.
    if (endSignal != 0) {
        // Dropped before the flush, endBurst and endJob below, so that none of them can put a
        // partial printout in place.
        parallel_->dropPrintout();
        dosPrinter_->dropPrintout();
    }
    parallel_->lastFlush();
    job_->exiting = true;
    std::string fault = endBurst();
    // A print job cut short still closes its spooler job and printout
    // with what was sent.
    if (job_->open) fault = joined(fault, endJob());
    return fault;
}

std::string PrinterChannels::parallelFault() const {
    return parallel_->fault();
}
void PrinterChannels::inputLooked() {
    parallel_->inputLooked();
}
void PrinterChannels::setInputFd(int fd) {
    parallel_->setInputFd(fd);
}
int PrinterChannels::waitingFd() const {
    return parallel_->waitingFd();
}
void PrinterChannels::service() {
    parallel_->service();
}

void PrinterChannels::beginJob() {
    job_->open = true;
}
void PrinterChannels::nameJob(const std::string& printed) {
    // The first non-empty name stays: after a.txt and then b.txt it is still a.txt.
    if (job_->name.empty()) job_->name = printed;
}
std::string PrinterChannels::lastPrintout() const {
    return job_->lastPrintout;
}
// Order matters: channels expect the job to be closed already when their endJob runs, and the name
// is cleared only afterwards because a printout may still be named from it.
std::string PrinterChannels::endJob() {
    job_->open = false;
    std::string fault = parallel_->endJob();
    fault = joined(fault, dosPrinter_->endJob());
    job_->name.clear();
    return fault;
}
std::string PrinterChannels::abandonJob() {
    job_->open = false;
    parallel_->dropPrintout();
    // Dropping comes before endJob, which would otherwise finish the printout.
    dosPrinter_->dropPrintout();
    // What went to a spooler stays sent; its job is closed as usual.
    return dosPrinter_->endJob();
}

// Compares device and inode numbers rather than path text, so a link or another spelling of the
// same file is still recognised. Only an existing regular file can match.
bool PrinterChannels::writesInto(const std::string& hostPath) const {
    struct stat file;
    if (hostPath.empty() || ::stat(hostPath.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    auto same = [&](const std::string& path) {
        struct stat target;
        return !path.empty() && ::stat(path.c_str(), &target) == 0 &&
               target.st_dev == file.st_dev && target.st_ino == file.st_ino;
    };
    return same(parallel_->hostFile()) || same(dosPrinter_->hostFile());
}

// Read only when a PrinterChannels is constructed, so call this first; an empty name removes the
// override.
void setParallelPort(const std::string& name) {
    channelState.parallelPortOverride = name;
}

// Swapping with an empty string reads and clears in one step, so a second call returns empty until
// another printout is recorded.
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

}  // namespace platform
