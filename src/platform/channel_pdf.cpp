// Printouts: a printer that lays out what it is sent as an FX-class printer
// would print it (printout/) and keeps it as pages of a PDF, one file for
// each print job, put in place when the job ends. Always ready, or on the
// port not ready when the file cannot be made or the printout fails (a
// write, its page limit), with the reason as the port's fault. A job that is
// abandoned, or cut short by an ending signal, leaves no printout and
// nothing beside it.
#include <cstring>

#include "platform/channel_device.h"
#include "platform/channel_support.h"
#include "platform/printer_channel.h"

namespace platform::channel {

namespace {

// "pdf:PATH" on the first parallel port; "pdf:" alone, the port of a
// machine without a printer, names its printouts in the documents
// directory when they are finished: "NAME-YYYY-MM-DD-HHMMSS.pdf" after the
// job's first file and the time it began, never replacing a file.
class PdfPortChannel : public PrinterChannel {
  public:
    PdfPortChannel(const std::string& name, GatheringPort& gather, JobState& job,
                   bool namedByCaller)
        : path_(name.substr(std::strlen(pdfPrefix))),
          documents_(name == documentsPort),
          namedByCaller_(namedByCaller),
          gather_(gather),
          job_(job),
          data_(new uint8_t[pdfBlockSize]) {
        gather_.data = data_.get();
        sync();
    }

    // The printout starts at the first status read or byte of a job.
    uint8_t status() override { return start() ? statusReady : statusNotReady; }

    void write(uint8_t byte) override {
        if (!start()) return;
        if (gather_.used == pdfBlockSize) {
            flush();
            if (!pdf_) return;
        }
        gather_.data[gather_.used++] = byte;
    }

    // Bytes sent outside a print job (the print menu's form feed) make no
    // printout: a blank page would replace the last one.
    std::string endBurst() override {
        if (gather_.used != 0) flush();
        if (!job_.open) dropPrintout();
        return {};
    }

    // The job is over: its PDF goes in place (a job that printed no page
    // leaves what was there).
    std::string endJob() override {
        std::string fault;
        if (pdf_) {
            flush();
            if (!jobDirectory_.empty() && !job_.name.empty()) {
                const std::string& started = printout::pdfPath(*pdf_);
                printout::retargetPdf(*pdf_, started.substr(0, started.rfind('/') + 1) +
                                                 printoutNameOf(job_.name) + "-" + jobTime_ +
                                                 ".pdf");
            }
            fault = printout::finishPdf(*pdf_);
            if (fault.empty() && printout::pdfPages(*pdf_) > 0) {
                job_.lastPrintout = printout::pdfPath(*pdf_);
                channelState.finishedPrintout = job_.lastPrintout;
                if (documents_) channelState.documentsPrintout = job_.lastPrintout;
            }
            keepPrintoutNotes(*pdf_);
            pdf_.reset();
        }
        if (fault.empty()) fault.swap(fault_);
        fault_.clear();
        givenUp_ = false;
        sync();
        return fault;
    }

    void dropPrintout() override {
        pdf_.reset();
        gather_.used = 0;
        fault_.clear();
        givenUp_ = false;
        job_.name.clear();
        sync();
    }

    std::string fault() const override { return fault_; }
    // A printout is not appended to, but printing it into itself would put
    // the PDF in place of the text.
    std::string hostFile() const override { return path_; }

  private:
    void sync() {
        gather_.ready = pdf_ != nullptr;
        gather_.room = gather_.ready ? pdfBlockSize : 0;
        gather_.readyStatus = statusReady;
    }

    bool start() {
        if (pdf_) return true;
        if (givenUp_) return false;
        std::string error;
        printout::PdfOptions options = printoutOptions();
        std::string path = path_;
        jobDirectory_ = documents_       ? documentsDirectory()
                        : namedByCaller_ ? std::string()
                                         : printoutDirectoryOf(path);
        if (!jobDirectory_.empty()) {
            options.keepExisting = true;
            jobTime_ = timeStamp();
            path = jobDirectory_ + "/printout-" + jobTime_ + ".pdf";
        }
        pdf_ = printout::startPdf(path, options, error);
        if (!pdf_ && fault_.empty()) fault_ = error;
        sync();
        return pdf_ != nullptr;
    }

    void flush() {
        if (pdf_ && gather_.used != 0) printout::writePdf(*pdf_, gather_.data, gather_.used);
        gather_.used = 0;
        if (pdf_ && !printout::pdfFault(*pdf_).empty()) {
            // It can no longer be whole: dropped at once, said as the
            // port's fault.
            fault_ = printout::pdfFault(*pdf_);
            pdf_.reset();
            givenUp_ = true;
            sync();
        }
    }

    std::string path_;
    bool documents_;
    bool namedByCaller_;
    GatheringPort& gather_;
    JobState& job_;
    std::unique_ptr<uint8_t[]> data_;
    printout::PdfHandle pdf_;  // the printout of the print job under way
    std::string fault_;        // why the last one could not be made
    // The job's printout failed part way: the rest of the job goes nowhere
    // and the port reads not ready until the job ends.
    bool givenUp_ = false;
    // Where the job's printout is named when it ends; empty: the file the
    // port names, replaced by each job.
    std::string jobDirectory_, jobTime_;
};

}  // namespace

Channel pdfPortChannel(const std::string& name, GatheringPort& gather, JobState& job,
                       bool namedByCaller) {
    return std::make_unique<PdfPortChannel>(name, gather, job, namedByCaller);
}

PdfDeviceChannel::PdfDeviceChannel(const std::string& path, GatheringPort& gather, JobState& job)
    : DeviceChannel(gather, job, pdfBlockSize), path_(path) {}

std::string PdfDeviceChannel::endBurst() {
    if (!job_.open) dropPrintout();
    return endDeviceBurst();
}

void PdfDeviceChannel::dropPrintout() {
    out_.reset();
    printoutGone();
    gather_.used = 0;
}

bool PdfDeviceChannel::choosePrintoutPath(std::string& path, printout::PdfOptions& options) {
    path = path_;
    jobDirectory_ = printoutDirectoryOf(path);
    if (!jobDirectory_.empty()) {
        options.keepExisting = true;
        jobTime_ = timeStamp();
        path = jobDirectory_ + "/printout-" + jobTime_ + ".pdf";
    }
    return true;
}

void PdfDeviceChannel::deliver(const std::string& path) {
    channelState.finishedPrintout = path;
}

bool PdfDeviceChannel::startPrintout() {
    if (out_) return true;
    printout::PdfOptions options = printoutOptions();
    jobDirectory_.clear();
    std::string path;
    if (!choosePrintoutPath(path, options)) return false;
    std::string error;
    out_ = printout::startPdf(path, options, error);
    if (!out_) {
        failBurst(error);
        printoutGone();
        return false;
    }
    return true;
}

bool PdfDeviceChannel::pass() {
    if (!startPrintout()) return false;
    printout::writePdf(*out_, gather_.data, gather_.used);
    gather_.used = 0;
    if (printout::pdfFault(*out_).empty()) return true;
    // It can no longer be whole: dropped at once, the burst failed.
    const std::string fault = printout::pdfFault(*out_);
    out_.reset();
    printoutGone();
    failBurst(fault);
    return false;
}

void PdfDeviceChannel::endPrintout() {
    flush();
    if (!out_) return;
    if (!jobDirectory_.empty() && !job_.name.empty())
        printout::retargetPdf(
            *out_, jobDirectory_ + "/" + printoutNameOf(job_.name) + "-" + jobTime_ + ".pdf");
    const std::string fault = printout::finishPdf(*out_);
    const int pages = printout::pdfPages(*out_);
    const std::string path = printout::pdfPath(*out_);
    keepPrintoutNotes(*out_);
    out_.reset();
    if (!fault.empty())
        failBurst(fault);
    else if (pages > 0)
        deliver(path);
    printoutGone();
}

Channel pdfDeviceChannel(const std::string& path, GatheringPort& gather, JobState& job) {
    return std::make_unique<PdfDeviceChannel>(path, gather, job);
}

}  // namespace platform::channel
