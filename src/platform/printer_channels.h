// The terminal machine's printers: the first parallel port (QUILLMARK_LPT:
// an lp/usblp device read with LPGETSTATUS, a file or FIFO appended to, or
// nothing) and the DOS printer device (QUILLMARK_PRN: a device or file path,
// or a CUPS queue as "cups:QUEUE", "cups:" for the default destination).
#pragma once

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

    uint8_t parallelStatus();
    void parallelWrite(uint8_t byte);
    void dosPrinterWrite(uint8_t byte);
    // Ends a burst of DOS printer output (one CUPS job); returns the
    // spooler's reason when it refused the job, else empty.
    std::string endBurst();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace platform
