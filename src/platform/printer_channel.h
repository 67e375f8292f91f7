// One printer channel: what a port or the DOS printer device prints
// through, chosen once from its name (printer_channels.cpp). The common case
// never reaches a channel: bytes go into its gathering block (GatheringPort)
// while there is room, and the status of a ready block is read there. A
// channel is asked only for a full block, a status the block cannot answer,
// and the ends of bursts and print jobs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace platform::channel {

// What the channels of one machine share about the print job under way.
struct JobState {
    // From the setup codes of a print job to its end code, every channel
    // keeps the job in one piece: one spooler job, one printout.
    bool open = false;
    // The first file the job prints, which names a printout that has no
    // name of its own.
    std::string name;
    // The program's last flush: no stop cuts its wait.
    bool exiting = false;
    // The printout file last put in place.
    std::string lastPrintout;
};

class PrinterChannel {
  public:
    virtual ~PrinterChannel() = default;
    // The status register (bit 3 the error line, 1 = no error; bit 5 paper
    // end) when the gathering block does not answer it.
    virtual uint8_t status() = 0;
    // A byte that found no room in the gathering block.
    virtual void write(uint8_t byte) = 0;
    // The program waits for the user now. Returns why output was refused or
    // lost, else empty.
    virtual std::string endBurst() = 0;
    // The print job has ended (the job state is no longer open). Returns why
    // what it printed could not be kept or sent, else empty.
    virtual std::string endJob() = 0;
    // The job's printout, if the channel makes one, is dropped with the
    // bytes not yet handed to it: the job was stopped, or the program ends
    // by a signal.
    virtual void dropPrintout() {}
    // The program ends: a block held for a slow printer gets a last chance.
    virtual void lastFlush() {}
    // Why the channel reads not ready (the system's reason), or empty.
    virtual std::string fault() const { return {}; }
    // The terminal's input, which cuts short a wait for a slow printer.
    virtual void setInputFd(int) {}
    // The program has looked for input.
    virtual void inputLooked() {}
    // A printer still taking a held block, to be waited on with the
    // keyboard; -1 when there is none. service() passes on what it takes.
    virtual int waitingFd() const { return -1; }
    virtual void service() {}
    // The host file the channel puts its output into, or empty.
    virtual std::string hostFile() const { return {}; }
};

using Channel = std::unique_ptr<PrinterChannel>;

// The first parallel port's channels.
//
// A path: a file or a FIFO, appended to. Until the path opens, its status
// reads not ready; when it opens as an lp device, an lp channel takes this
// one's place in `slot` for good, since only an open descriptor tells.
Channel portFileChannel(const std::string& path, GatheringPort& gather, Channel& slot);
// An lp or usblp device, open as `fd`: its own status before every byte.
Channel lpChannel(const std::string& path, int fd, GatheringPort& gather);
// "pdf:PATH": the printout of each print job. `namedByCaller`: PATH is the
// one file to write, whatever stands there.
Channel pdfPortChannel(const std::string& name, GatheringPort& gather, JobState& job,
                       bool namedByCaller);

// The DOS printer device's channels: each burst of output, or each print
// job, goes out whole or is reported.
//
// A device or file path, appended to (a missing file is made, never under
// /dev).
Channel deviceFileChannel(const std::string& path, GatheringPort& gather, JobState& job);
// "pdf:PATH": the printout of each print job, as for the port.
Channel pdfDeviceChannel(const std::string& path, GatheringPort& gather, JobState& job);
// "cups:QUEUE", "cups:" the default destination: one raw spooler job.
Channel cupsChannel(const std::string& queue, GatheringPort& gather, JobState& job);
// "cups-pdf:QUEUE", "cups-pdf:": the job's printout, sent to the spooler
// as one job of type application/pdf.
Channel cupsPdfChannel(const std::string& queue, GatheringPort& gather, JobState& job);

}  // namespace platform::channel
