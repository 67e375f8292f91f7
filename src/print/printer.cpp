// Bytes to the printer and the printer-trouble dialogs.
#include "print/printer.h"

#include <string>
#include <vector>

#include "charset/cp437.h"
#include "platform/machine.h"
#include "platform/printer_channels.h"
#include "platform/variant.h"
#include "print/print_job.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace print {

// Holds the printer state that the send functions write and the trouble dialogs read. A refused
// byte leaves its reason in printerStatus. printerErrorPrompt words its question from that reason,
// then replaces it with statusGivenUp, or with statusAccepted and restart settings in the shared
// job. The boxes here save the window under them and restore it before returning, so nested boxes
// must be closed in reverse order.
PrinterState printer;

namespace {

// Assigning a fresh PrinterState restores the defaults in the struct, so a field added there needs
// only its initializer.
platform::StateReset resetPrinter([] { printer = PrinterState{}; });

// The page-number field: the label at column 27 and room for the digits.
constexpr int fieldCol = 27, fieldCells = 20;

}  // namespace

void printerSendFormFeed() {
    printerSendByte(0x0C);
}

// Each send sets printerStatus anew, so afterwards it holds the result of the LF.
void printerSendNewLine() {
    printerSendByte(0x0D);
    printerSendByte(0x0A);
}

void printerNotReadyNotice() {
    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.cursorColor;
    ui::setWindow(10, 20, 12, 60);
    ui::saveWindow();
    ui::gotoRC(11, 21);
    ui::writeText(printer.printerStatus == statusOutOfPaper
                      ? "PRINTER OUT OF PAPER!"
                      : "PRINTER NOT READY or Serial Printer.");
    ui::waitKeyOrClick();
    // A click must not act again on the screen below.
    ui::waitButtonsUp();
    ui::restoreWindow();
}

PageAnswer pageNumberField(int row, const char* label, uint16_t& value) {
    // One blank follows the label: "Start at page:" has 14 characters, so input starts at 27 + 14
    // + 1 = column 42.
    const int inputCol = fieldCol + static_cast<int>(std::char_traits<char>::length(label)) + 1;
    for (;;) {
        ui::gotoRC(row, fieldCol);
        ui::writeText(label);
        ui::gotoRC(row, inputCol);
        ui::numberBuffer.capacity = 3;
        ui::showCursor();
        ui::readLine(ui::numberBuffer);
        ui::hideCursor();
        // 255 marks a cancelled entry and is no length, as the capacity is 3.
        if (ui::numberBuffer.count == 255) return PageAnswer::cancelled;
        if (ui::numberBuffer.count == 0) return PageAnswer::empty;
        if (ui::parseNumber(value)) return PageAnswer::number;
        // parseNumber has beeped; blank the field and ask again.
        ui::gotoRC(row, fieldCol);
        // Clears columns 27 to 46, label included, which is why the loop writes the label again.
        for (int i = 0; i < fieldCells; ++i) ui::writeText(" ");
    }
}

void printerErrorPrompt() {
    const settings::SettingsRecord& r = settings::record;
    ui::KeepScreen kept;

    ui::screen.textAttr = r.cursorColor;
    ui::setWindow(1, 0, 5, 79);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(3, 2);
    ui::writeText(printer.printerStatus == statusOutOfPaper ? "Out of Paper! Continue?  (y/n)"
                                                            : "OFF Line!     Continue?  (y/n)");
    ui::beep();

    bool secondWindow = false;
    for (;;) {
        uint8_t ch = ui::waitInput({ui::Press::ignored}).letter();
        if (ch == 'N' || ch == 0x1B) {
            printer.printerStatus = statusGivenUp;
            break;
        }
        if (ch != 'Y') continue;

        // Set before the page question, so that only a cancelled answer, which puts statusGivenUp
        // back, skips the restart settings below.
        printer.printerStatus = statusAccepted;
        ui::screen.textAttr = r.hiliteColor;
        ui::setWindow(10, 25, 15, 55);
        ui::saveWindow();
        ui::drawFrame();
        secondWindow = true;
        uint16_t page = 0;
        switch (pageNumberField(11, "Start at page:", page)) {
            case PageAnswer::cancelled:
                printer.printerStatus = statusGivenUp;
                break;
            case PageAnswer::empty:
                job.startPage = 1;
                break;
            case PageAnswer::number:
                job.startPage = page;
                break;
        }
        if (printer.printerStatus == statusAccepted) {
            job.rangeDone = 0;
            // sendRoute now picks the suppressed route, where a send reports statusAccepted and
            // reaches no device.
            job.outputSuppressed = 1;
        }
        break;
    }

    // The page box lies over the question and goes first; after N or Esc it was never opened.
    if (secondWindow) ui::restoreWindow();
    ui::restoreWindow();
}

bool showPrinterFault() {
    std::string fault = platform::takePrinterFault();
    if (fault.empty()) return false;
    // Only plain characters of the report are shown, over as many rows as
    // it takes: a long path must not hide the count of bytes not printed.
    constexpr size_t room = 66, mostRows = 8;
    std::vector<std::string> rows(1);
    for (char c : fault) {
        // Tested before a character is added, so 66 characters fill one row and the 67th opens a
        // second. Text past 8 * 66 = 528 characters is dropped.
        if (rows.back().size() == room) {
            if (rows.size() == mostRows) break;
            rows.emplace_back();
        }
        // Bytes from 0x80 up become '?' whether char is signed or not.
        rows.back() += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    const int textRows = static_cast<int>(rows.size());

    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.cursorColor;
    // The height follows the text: with 8 rows they take 11 to 18, the key prompt 20 and the
    // frame's bottom 21.
    ui::setWindow(9, 5, 13 + textRows, 74);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(10, 7);
    ui::writeText("PRINTER ERROR!  The printout was NOT printed:");
    for (int i = 0; i < textRows; ++i) {
        ui::gotoRC(11 + i, 7);
        ui::writeText(rows[static_cast<size_t>(i)].c_str());
    }
    ui::gotoRC(12 + textRows, 7);
    ui::writeText("Press a key");
    ui::beep();
    // A button still held from before must not close the box at once.
    ui::waitButtonsUp();
    ui::waitKeyOrClick();
    ui::waitButtonsUp();
    ui::restoreWindow();
    return true;
}

bool showPrintoutNotice() {
    const std::string path = platform::takeFinishedPrintout();
    if (path.empty()) return false;
    // The host's name in code page 437 (a name that is not UTF-8 as it
    // is), on one line, its start cut when it would not fit.
    std::string shown;
    if (!charset::utf8ToCp437(path, shown)) shown = path;
    for (char& c : shown)
        if (static_cast<uint8_t>(c) < 0x20) c = '?';
    constexpr size_t room = 74;
    // An 80-character path keeps its last 71 behind the dots, 74 in all, in columns 3 to 76 inside
    // the frame.
    if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));

    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::setWindow(9, 1, 13, 78);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(10, 3);
    ui::writeText("The printout is in this PDF file:");
    ui::gotoRC(11, 3);
    ui::writeText(shown.c_str());
    ui::gotoRC(12, 3);
    ui::writeText("Press a key");
    ui::waitButtonsUp();
    ui::waitKeyOrClick();
    ui::flushKeys();
    ui::waitButtonsUp();
    ui::restoreWindow();
    return true;
}

}  // namespace print
