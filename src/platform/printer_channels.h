// The terminal machine's printers: the first parallel port (QUILLMARK_LPT:
// an lp/usblp device read with LPGETSTATUS, a file or FIFO appended to, or
// nothing) and the DOS printer device (QUILLMARK_PRN: a device or file path,
// or a CUPS queue as "cups:QUEUE", "cups:" for the default destination).
//
// A print job asks for the port's status and hands over one byte at a time,
// tens of millions of times for a large file; so the common case (a port that
// gathers into a block with room left) is answered here, inline, and only a
// full block, a device or a fault goes to the channel's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class PrinterChannels {
  public:
    // Reads QUILLMARK_LPT and QUILLMARK_PRN; nothing is opened until used.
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

    // Bytes gathered for one channel before they are written.
    struct Gather {
        uint8_t* data = nullptr;
        size_t used = 0;
        size_t room = 0;     // 0 while every byte must go to the channel's own code
        bool ready = false;  // the port is open, gathers, and holds no unwritten block
        uint8_t readyStatus = 0;
    };

  private:
    uint8_t slowParallelStatus();
    void slowParallelWrite(uint8_t byte);
    void slowDosPrinterWrite(uint8_t byte);

    Gather lpt_, prn_;
    struct Impl;
    Impl* impl_;
};

}  // namespace platform
