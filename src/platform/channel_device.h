// What the DOS printer device's channels share: output goes out a burst at
// a time (a burst ends when the program next waits for the user, or with the
// print job it belongs to), and a burst that fails drops the rest of itself
// and reports the first reason at its end.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/printer_channel.h"
#include "printout/pdf_output.h"

namespace platform::channel {

class DeviceChannel : public PrinterChannel {
  public:
    DeviceChannel(GatheringPort& gather, JobState& job, size_t block);
    // The device never reports a fault to the program: what it could not
    // deliver is reported by the ends of bursts and jobs instead.
    uint8_t status() override;
    void write(uint8_t byte) override;
    std::string endBurst() override { return endDeviceBurst(); }
    std::string endJob() override { return endDeviceBurst(); }

  protected:
    // Passes on what is gathered; false when the burst has failed.
    bool flush();
    // Passes on a non-empty gathered block, in a burst that has not failed.
    virtual bool pass() = 0;
    // The burst is over: what is gathered goes out, a spooler job or a
    // printout is finished.
    virtual void finishBurst() { flush(); }
    // The rest of a burst that failed is dropped; its end reports why.
    void failBurst(std::string why);
    // Inside a print job a wait for the user ends nothing: what is gathered
    // goes on, the job stays open (unless it has failed).
    std::string endDeviceBurst();

    GatheringPort& gather_;
    JobState& job_;
    std::string fault_;  // the first failure of this burst

  private:
    size_t block_;
    std::unique_ptr<uint8_t[]> data_;
};

// A printout device: the stream laid out as pages of a PDF, one for each
// print job. As such it is "pdf:PATH"; a channel that sends the printout on
// elsewhere changes where it is made and what becomes of it.
class PdfDeviceChannel : public DeviceChannel {
  public:
    // `path`: where the printout is kept (a file, or a directory that gets
    // one for each job).
    PdfDeviceChannel(const std::string& path, GatheringPort& gather, JobState& job);
    // Bytes sent outside a print job (the print menu's form feed) make no
    // printout: a blank page would replace the last one.
    std::string endBurst() override;
    void dropPrintout() override;
    std::string hostFile() const override { return path_; }

  protected:
    bool pass() override;
    void finishBurst() override { endPrintout(); }
    // Where the job's printout is made, and with which options; false (the
    // burst failed) when it cannot be.
    virtual bool choosePrintoutPath(std::string& path, printout::PdfOptions& options);
    // The finished printout of some pages, at `path`.
    virtual void deliver(const std::string& path);
    // A printout made or given up: whatever the channel kept beside it goes.
    virtual void printoutGone() {}

    // The printout of a print job is complete: in its place, or on its way.
    void endPrintout();

  private:
    bool startPrintout();

    std::string path_;
    printout::PdfHandle out_;
    // A directory that gets a new printout for each job, named after the
    // job's first file and the time it began.
    std::string jobDirectory_, jobTime_;
};

}  // namespace platform::channel
