// The only way bytes leave for the printer: the first parallel port (status
// polled before every byte) in the parallel-port build, the DOS printer device
// in the other, and the two printer-trouble dialogs of the interactive program.
#pragma once

#include <cstdint>

namespace print {

struct PrinterState {
    // Result of the last printer operation: 0 accepted (or held back while
    // output is suppressed), 1 not ready, 2 out of paper, 3 off line (a byte
    // refused without paper end), 5 the user gave up at the trouble prompt.
    uint8_t printerStatus = 0;
    // Outcome of the last status query: 0 ready, 1 not ready, 2 out of paper.
    uint8_t printerState = 0;
    // The command-line companion's rules: always the parallel port, no
    // suppression test, a refused byte keeps status 1, and the digits of the
    // header's dates and times go through the DOS printer device.
    uint8_t companion = 0;
};
extern PrinterState printer;

// Parallel-port status bits that matter: the error line (1 = no error) and
// paper end (1 = out of paper).
constexpr uint8_t statusNoError = 0x08, statusPaperEnd = 0x20;

void printerQueryStatus();
void printerSendByte(uint8_t byte);
// The DOS printer device, in both builds, without status or suppression: the
// digits of printed line numbers. In the parallel-port build the DOS printer
// is that same first port.
void printerSendByteViaDos(uint8_t byte);
void printerSendFormFeed();
void printerSendNewLine();

// Why a job did not start; returns after a key or a click.
void printerNotReadyNotice();
// After a refused byte: printerStatus 0 (continue: startPage, rangeDone = 0
// and outputSuppressed = 1 set for the restart of the file) or 5 (give up).
void printerErrorPrompt();

enum class PageAnswer : uint8_t { cancelled, empty, number };
// The page-number question at (row, 27): at most three digits; a non-digit
// beeps and the question is asked again in the same place.
PageAnswer pageNumberField(int row, const char* label, uint16_t& value);

// A printout that the spooler refused (or that could not be written) must
// not be lost in silence: when the machine has such a report, shows it in a
// message box until a key or a click. Returns true when one was shown.
bool showPrinterFault();

}  // namespace print
