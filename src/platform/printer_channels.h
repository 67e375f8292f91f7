// The terminal machine's printers: the first parallel port and the DOS
// printer device, each printing through one channel chosen once from its
// name when the machine starts (the channels are in printer_channel.h).
//
// The first parallel port is QUILLMARK_LPT: by default /dev/lp0, or
// /dev/usb/lp0 when only that exists, or when neither does a printout in the
// documents directory. A path is an lp or usblp device (its own status
// before every byte) or a file or FIFO (always ready, appended to), or not
// there (not ready, tried again); "pdf:PATH" is a printout.
// The DOS printer device is QUILLMARK_PRN (default "cups:"): a device or
// file path appended to, a CUPS queue ("cups:QUEUE", "cups:" the default
// destination) that gets one raw job for each print job, "pdf:PATH", or
// "cups-pdf:QUEUE" / "cups-pdf:" (each printout sent to the queue as a PDF).
// That device never reports a fault to the program; what it could not
// deliver is reported by endBurst and endJob instead.
//
// A print job asks for the port's status and hands over one byte at a time,
// tens of millions of times for a large file; so the common case (a port that
// gathers into a block with room left) is answered inline, and only a full
// block, a device or a fault goes to the channel. A machine shows
// the parallel port's block to the machine layer (parallelGathering), which
// then answers the print job without a call at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

namespace channel {
class PrinterChannel;
struct JobState;
}  // namespace channel

// The first parallel port is this instead of QUILLMARK_LPT, for channels
// made from now on (qmcl --pdf).
void setParallelPort(const std::string& name);
// What the printer model skipped in the printouts finished so far (escapes
// it does not print by), each once per printout; taking them clears them.
std::vector<std::string> takePrintoutNotes();
// The printout last put in the documents directory for want of a printer,
// or empty; taking it clears it.
std::string takeDocumentsPrintout();
// The PDF file of the print job last finished on a printout port or device
// ("pdf:", a PDF in the documents directory), or empty; taking it clears it.
std::string takeFinishedPrintout();

class PrinterChannels {
  public:
    // Reads QUILLMARK_LPT and QUILLMARK_PRN and chooses the channel of each;
    // nothing is opened until used.
    PrinterChannels();
    ~PrinterChannels();
    PrinterChannels(const PrinterChannels&) = delete;
    PrinterChannels& operator=(const PrinterChannels&) = delete;

    // The status register: bit 3 the error line (1 = no error), bit 5 paper end.
    uint8_t parallelStatus() { return lpt_.ready ? lpt_.readyStatus : slowParallelStatus(); }
    void parallelWrite(uint8_t byte) {
        if (lpt_.used < lpt_.room)
            lpt_.data[lpt_.used++] = byte;
        else
            slowParallelWrite(byte);
    }
    void dosPrinterWrite(uint8_t byte) {
        if (prn_.used < prn_.room)
            prn_.data[prn_.used++] = byte;
        else
            slowDosPrinterWrite(byte);
    }
    // Ends a burst of output: what is gathered goes out, and a CUPS job is
    // finished. Returns why output was refused or lost, else empty.
    std::string endBurst();
    // The program ends: what was handed over goes out, waiting at most a
    // second for a printer that is slow to take it. Returns what was lost.
    std::string endForExit();
    // Why the parallel port reads not ready (the system's reason), or empty.
    std::string parallelFault() const;
    // The terminal's input, which cuts short a wait for a slow printer so
    // that a key is seen at once; -1 for none.
    void setInputFd(int fd);
    // The program has looked for input: a wait for a slow printer that a
    // key or a signal cut short may be taken up again.
    void inputLooked();
    // A printer still taking a block held back for it, to be waited on for
    // room (POLLOUT) with the keyboard; -1 when there is none. service()
    // passes on what it takes now.
    int waitingFd() const;
    void service();
    // A print job begins: until it ends, a wait for the user ends no
    // spooler job and no printout.
    void beginJob();
    // The name of a file the job prints; the first one names a printout
    // in the documents directory.
    void nameJob(const std::string& printed);
    // The printout file last put in place, or empty.
    std::string lastPrintout() const;
    // A print job has ended: its spooler job is finished and a printout
    // put in place. Returns why that could not be, else empty.
    std::string endJob();
    // A print job was stopped before its end: its printouts are dropped
    // (nothing is put in place, nothing is sent to a spooler as a PDF);
    // the rest ends as endJob does.
    std::string abandonJob();
    // Whether a channel appends to this host file.
    bool writesInto(const std::string& hostPath) const;

    // The parallel port's block (see GatheringPort), for a machine to show
    // to the print job.
    GatheringPort* parallelGathering() { return &lpt_; }
    // The DOS printer device's block, the same way.
    GatheringPort* dosPrinterGathering() { return &prn_; }

  private:
    uint8_t slowParallelStatus();
    void slowParallelWrite(uint8_t byte);
    void slowDosPrinterWrite(uint8_t byte);

    // Each channel points its printer's block at its own buffer and keeps
    // room and ready as they are for it.
    GatheringPort lpt_, prn_;
    std::unique_ptr<channel::JobState> job_;
    std::unique_ptr<channel::PrinterChannel> parallel_, dosPrinter_;
};

}  // namespace platform
