// Bytes to the printer and the printer-trouble dialogs.
#include "print/printer.h"

#include <string>

#include "platform/machine.h"
#include "platform/variant.h"
#include "print/print_job.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace print {

// Shared by the send functions, which set the status, and the dialogs, which choose their wording
// by it.
PrinterState printer;

namespace {

// Puts back the whole struct, so companion returns to 0 along with the status fields.
platform::StateReset resetPrinter([] { printer = PrinterState{}; });

// The page-number field: the label at column 27 and room for the digits.
constexpr int fieldCol = 27, fieldCells = 20;

}  // namespace

void printerSendFormFeed() {
    printerSendByte(0x0C);
}

void printerSendNewLine() {
    // Each send sets printerStatus afresh, so afterwards it holds the result of the LF.
    printerSendByte(0x0D);
    printerSendByte(0x0A);
}

void printerNotReadyNotice() {
    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.cursorColor;
    ui::setWindow(10, 20, 12, 60);
    ui::saveWindow();
    ui::gotoRC(11, 21);
    // Any status other than 2 gets the general wording.
    ui::writeText(printer.printerStatus == 2 ? "PRINTER OUT OF PAPER!"
                                             : "PRINTER NOT READY or Serial Printer.");
    ui::waitKeyOrClick();
    // A click must not act again on the screen below.
    ui::waitButtonsUp();
    ui::restoreWindow();
}

PageAnswer pageNumberField(int row, const char* label, uint16_t& value) {
    // One blank separates label and input: "Start at page:" has 14 characters, so typing begins at
    // column 27 + 14 + 1 = 42.
    const int inputCol = fieldCol + static_cast<int>(std::char_traits<char>::length(label)) + 1;
    for (;;) {
        ui::gotoRC(row, fieldCol);
        ui::writeText(label);
        ui::gotoRC(row, inputCol);
        ui::numberBuffer.capacity = 3;
        ui::showCursor();
        ui::readLine(ui::numberBuffer);
        ui::hideCursor();
        // A count of 255 marks a cancelled input, not a length, so it is tested before the count
        // is used. The caller should use value only when the answer is number.
        if (ui::numberBuffer.count == 255) return PageAnswer::cancelled;
        if (ui::numberBuffer.count == 0) return PageAnswer::empty;
        if (ui::parseNumber(value)) return PageAnswer::number;
        // parseNumber has beeped; blank the field and ask again.
        ui::gotoRC(row, fieldCol);
        // Twenty blanks cover columns 27 to 46, which takes in the label and three digits typed
        // from column 42.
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
    ui::writeText(printer.printerStatus == 2 ? "Out of Paper! Continue?  (y/n)"
                                             : "OFF Line!     Continue?  (y/n)");
    ui::beep();

    // Remembers whether the page window was opened, so that exactly the saved windows are restored
    // at the end.
    bool secondWindow = false;
    for (;;) {
        // Mouse presses are ignored; the question needs a key. Keys other than Y, N and Esc go
        // round the loop again.
        uint8_t ch = ui::waitInput({ui::Press::ignored}).letter();
        if (ch == 'N' || ch == 0x1B) {
            printer.printerStatus = 5;
            break;
        }
        if (ch != 'Y') continue;

        // Cleared before the page question, so that a non-zero status after it can only mean the
        // question was cancelled.
        printer.printerStatus = 0;
        ui::screen.textAttr = r.hiliteColor;
        ui::setWindow(10, 25, 15, 55);
        ui::saveWindow();
        ui::drawFrame();
        secondWindow = true;
        uint16_t page = 0;
        switch (pageNumberField(11, "Start at page:", page)) {
            case PageAnswer::cancelled:
                printer.printerStatus = 5;
                break;
            case PageAnswer::empty:
                // Just Enter restarts from the first page.
                job.startPage = 1;
                break;
            case PageAnswer::number:
                job.startPage = page;
                break;
        }
        if (printer.printerStatus == 0) {
            job.rangeDone = 0;
            // The file is run again from its start with output held back: for start page 3, pages
            // 1 and 2 pass through the rules but are not sent. A cancelled question leaves these
            // job fields alone.
            job.outputSuppressed = 1;
        }
        break;
    }

    // The windows are nested, so the page window is restored before the one beneath it.
    if (secondWindow) ui::restoreWindow();
    ui::restoreWindow();
}

bool showPrinterFault() {
    std::string fault = platform::takePrinterFault();
    if (fault.empty()) return false;
    // Only plain characters of the report are shown, cut to the box.
    constexpr size_t room = 66;
    std::string shown;
    for (char c : fault) {
        // Tested before adding, so the text never exceeds 66 characters. From column 7 it ends at
        // column 72 at the latest, inside the frame at column 74.
        if (shown.size() == room) break;
        // Control characters would act on the screen instead of showing, as 0x01 and CR do in menu
        // text. Bytes from 0x80 fail one of the two tests whether char is signed or not, and
        // become '?' as well.
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    }

    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.cursorColor;
    ui::setWindow(9, 5, 14, 74);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(10, 7);
    ui::writeText("PRINTER ERROR!  The printout was NOT printed:");
    ui::gotoRC(11, 7);
    ui::writeText(shown.c_str());
    ui::gotoRC(13, 7);
    ui::writeText("Press a key");
    ui::beep();
    // A button still held from earlier must not dismiss the message at once; the second wait keeps
    // the dismissing click from acting on the screen below.
    ui::waitButtonsUp();
    ui::waitKeyOrClick();
    ui::waitButtonsUp();
    ui::restoreWindow();
    return true;
}

}  // namespace print
