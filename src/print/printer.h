// The only way bytes leave for the printer: the first parallel port (status
// polled before every byte) in the parallel-port build, the DOS printer device
// in the other, and the two printer-trouble dialogs of the interactive program.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/variant.h"
#include "print/print_job.h"

namespace print {

// Values of printerStatus, the result of the last printer operation.
constexpr uint8_t statusAccepted = 0;  // or held back while output is suppressed
constexpr uint8_t statusNotReady = 1;
constexpr uint8_t statusOutOfPaper = 2;
constexpr uint8_t statusOffLine = 3;  // a byte refused without paper end
constexpr uint8_t statusGivenUp = 5;  // the user gave up at the trouble prompt
// Values of printerState, the outcome of the last status query.
constexpr uint8_t stateReady = 0, stateNotReady = 1, stateOutOfPaper = 2;

struct PrinterState {
    uint8_t printerStatus = statusAccepted;
    uint8_t printerState = stateReady;
    // The command-line companion's rules: always the parallel port, no
    // suppression test, a refused byte keeps status 1, and the digits of the
    // header's dates and times go through the DOS printer device.
    uint8_t companion = 0;
};
extern PrinterState printer;

// Parallel-port status bits that matter: the error line (1 = no error) and
// paper end (1 = out of paper).
constexpr uint8_t statusNoError = 0x08, statusPaperEnd = 0x20;

// Sets printerState from the port's status register (and printerStatus when
// the printer is not ready).
inline void printerQueryStatus() {
    printer.printerState = stateReady;
    uint8_t status = platform::parallelStatus();
    if (status & statusNoError) return;
    printer.printerState = stateNotReady;
    printer.printerStatus = statusNotReady;
    if (status & statusPaperEnd) {
        printer.printerState = stateOutOfPaper;
        printer.printerStatus = statusOutOfPaper;
    }
}

// The companion's send: a byte the port refuses is not sent, and the status
// the query left stands.
inline void companionSendByte(uint8_t byte) {
    printerQueryStatus();
    if (printer.printerState == stateReady) platform::parallelWrite(byte);
}

// Where a byte goes; it changes only when output suppression does, so the
// print job works it out once per chunk and page rather than per byte.
enum class SendRoute : uint8_t { parallelPort, dosDevice, suppressed, companion };
inline SendRoute sendRoute() {
    if (printer.companion) return SendRoute::companion;
    if (job.outputSuppressed == 1) return SendRoute::suppressed;
    return variant::dosDeviceBuild ? SendRoute::dosDevice : SendRoute::parallelPort;
}

[[gnu::always_inline]] inline void printerSendByteBy(SendRoute route, uint8_t byte) {
    printer.printerStatus = statusAccepted;
    if (route == SendRoute::parallelPort) {
        printerQueryStatus();
        if (printer.printerState == stateReady) {
            platform::parallelWrite(byte);
            return;
        }
        // Not sent: a printer reporting an error without paper end is off line.
        printer.printerStatus =
            printer.printerStatus == statusNotReady ? statusOffLine : statusOutOfPaper;
    } else if (route == SendRoute::dosDevice) {
        platform::dosPrinterWrite(byte);
    } else if (route == SendRoute::companion) {
        companionSendByte(byte);
    }
}

inline void printerSendByte(uint8_t byte) {
    printerSendByteBy(sendRoute(), byte);
}

// The DOS printer device, in both builds, without status or suppression: the
// digits of printed line numbers. In the parallel-port build the DOS printer
// is that same first port, reached without the program's own status check.
inline void printerSendByteViaDos(uint8_t byte) {
    if (variant::dosDeviceBuild)
        platform::dosPrinterWrite(byte);
    else
        platform::parallelWrite(byte);
}
void printerSendFormFeed();
void printerSendNewLine();

// Why a job did not start; returns after a key or a click.
void printerNotReadyNotice();
// After a refused byte: printerStatus statusAccepted (continue: startPage,
// rangeDone = 0 and outputSuppressed = 1 set for the restart of the file) or
// statusGivenUp.
void printerErrorPrompt();

enum class PageAnswer : uint8_t { cancelled, empty, number };
// The page-number question at (row, 27): at most three digits; a non-digit
// beeps and the question is asked again in the same place.
PageAnswer pageNumberField(int row, const char* label, uint16_t& value);

// A printout that the spooler refused (or that could not be written) must
// not be lost in silence: when the machine has such a report, shows it in a
// message box until a key or a click. Returns true when one was shown.
bool showPrinterFault();
// After a print job that went to a PDF (the printer of a machine without
// one, or "pdf:"): one line in a box says where the file is, until a key.
// False when there was none.
bool showPrintoutNotice();

}  // namespace print
