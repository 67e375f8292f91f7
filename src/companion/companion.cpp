// The companion's run: the saved settings, the printer check, the printing
// window, the file in small reads through the print job's byte rules with a
// page end of its own, and the boxes that end it when something is wrong.
#include "companion/companion.h"

#include <signal.h>

#include <algorithm>

#include "platform/dos.h"
#include "platform/machine.h"
#include "print/codes.h"
#include "print/header.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace companion {

CompanionState state;
volatile std::sig_atomic_t stopRequested = 0;

namespace {

platform::StateReset resetCompanion([] {
    state = CompanionState{};
    stopRequested = 0;
});

constexpr int stopSignals[] = {SIGINT, SIGTERM};
struct sigaction previousActions[2];

extern "C" void onStopSignal(int signo) {
    stopRequested = 1;
    // A printer that takes nothing must not keep the stop waiting.
    platform::wakeWaits();
    for (size_t i = 0; i < 2; ++i) {
        if (stopSignals[i] == signo) ::sigaction(signo, &previousActions[i], nullptr);
    }
}

using ui::KeptCursor;
using ui::putCursorBack;

// The inside of the printing window, from the column where its text starts.
constexpr int windowTextCol = 17, windowTextRoom = 48;

void openPrintingWindow() {
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::setWindow(10, 15, 16, 65);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(12, windowTextCol);
    ui::writeText("Quillmark Command Line Companion   Printing...");
    ui::gotoRC(14, windowTextCol);
    // A long path would run over the frame and the screen below it.
    ui::writeText(inCodePage437(state.givenName).substr(0, windowTextRoom).c_str());
    state.printingWindowOpen = true;
}

void closePrintingWindow() {
    if (!state.printingWindowOpen) return;
    ui::restoreWindow();
    state.printingWindowOpen = false;
}

// A box over the bottom left of the screen; on a terminal it waits for a
// key and gives back what it covered, elsewhere it only leaves its line.
int showBox(int top, uint8_t attr, const char* text, std::string line, int status) {
    closePrintingWindow();
    state.message = std::move(line);
    if (!state.waitForKey) return status;
    ui::screen.textAttr = attr;
    ui::setWindow(top, 0, 24, 60);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(top + 1, 2);
    ui::screen.windowLeft = 2;
    ui::writeText(text);
    platform::Key key = 0;
    while (!ui::peekKey(key) && !stopRequested) {
    }
    ui::flushKeys();
    ui::restoreWindow();
    return status;
}

enum class UsageReason : uint8_t { noName, cannotOpen, cannotRead, printerFile };

// A reason for the empty row of a box: plain characters, cut to the box.
std::string boxLine(const std::string& text) {
    constexpr size_t room = 56;
    std::string line = printable(text);
    if (line.size() > room) line.resize(room);
    return line;
}

int usageBox(UsageReason reason) {
    std::string line;
    // Why the file could not be opened or read, in the system's words.
    std::string why;
    switch (reason) {
        case UsageReason::noName:
            line = "Quillmark Command Line Companion.  SYNTAX: QMCL [filename]";
            break;
        case UsageReason::cannotOpen:
            why = dos::extendedErrorText();
            line = "cannot open \"" + printable(state.givenName) + "\": " + why +
                   ".  SYNTAX: QMCL [filename]";
            break;
        case UsageReason::cannotRead:
            why = dos::extendedErrorText();
            // Half a file is not its printout.
            platform::abandonPrintJob();
            line = "cannot read \"" + printable(state.givenName) + "\": " + why +
                   "; printing stopped.";
            break;
        case UsageReason::printerFile:
            line = printable(state.givenName);
            line.insert(0, 1, '"');
            line.append("\" is the printer's own output file; printing it would never end.");
            break;
    }
    std::string text = "Quillmark Command Line Companion.\r" + boxLine(why) +
                       "\rSYNTAX:\rQMCL [filename]\r\rPress a Key";
    return showBox(16, settings::record.hiliteColor, text.c_str(), std::move(line), usage);
}

int printerBox() {
    const bool paper = print::printer.printerStatus == print::statusOutOfPaper;
    // Not ready for a reason the system knows (a full disk, a FIFO whose
    // reader left, no permission): it says which.
    const std::string why = paper ? "" : platform::parallelPortFault();
    // A printout that could not be made whole is not left in part.
    platform::abandonPrintJob();
    if (state.printout && !why.empty()) {
        std::string text = "Quillmark Command Line Companion\r\rCannot write the PDF!\r" +
                           boxLine(why) + "\rPress a Key";
        return showBox(18, settings::record.normalColor, text.c_str(),
                       "cannot write the PDF: " + printable(why), printerTrouble);
    }
    const char* what = paper ? "Printer out of Paper!" : "Printer not ready!";
    std::string text = std::string("Quillmark Command Line Companion\r\r") + what + "\r" +
                       boxLine(why) + "\rPress a Key";
    std::string line = what;
    if (!why.empty()) line += " (" + printable(why) + ")";
    return showBox(18, settings::record.normalColor, text.c_str(), std::move(line), printerTrouble);
}

// With the header on, the box printed at the top of the file is taken to
// stand at the top of every later page too, so those pages hold 54 lines.
void companionPageEnd() {
    ++state.pageNumber;
    if (settings::record.headerOff == 0) print::job.pageLineCount = 6;
    if (settings::record.imitateOn == 1) print::printerSendFormFeed();
}

// The machine looks at the keyboard at most about once a millisecond;
// asking it after every byte would cost more than the byte does. A key that
// reaches the type-ahead buffer is still seen after the very byte it came at.
// Bytes that only go into a gathering port's block cost a nanosecond or so
// each, so there the look is every 16 KiB, some microseconds apart.
constexpr uint32_t keyboardLookBytes = 512, gatheredLookBytes = 16384;

enum class Ending : uint8_t { endOfFile, printer, stop, readFailed };

Ending printChunks(dos::Handle handle) {
    uint8_t* const buffer = platform::fileBuffer;
    for (;;) {
        uint32_t count = 0;
        if (dos::readFile(handle, buffer, companionChunkSize, count) != dos::ok)
            return Ending::readFailed;
        // A chunk of bytes that are all dropped is work too, not waiting.
        platform::noteBusy();
        // The print job's byte rules up to the next look at the keyboard;
        // trouble at the printer, a key or a stop ends a run early.
        const uint32_t look =
            platform::gatheringPort->ready ? gatheredLookBytes : keyboardLookBytes;
        for (uint32_t done = 0; done < count;) {
            done += print::printByteRulesRun(buffer + done, std::min(count - done, look),
                                             stopRequested);
            if (print::printer.printerStatus != print::statusAccepted) return Ending::printer;
            if (stopRequested) return Ending::stop;
            platform::Key key = 0;
            if (!ui::peekKey(key)) continue;
            ui::flushKeys();
            // Esc, and Ctrl-C, which the terminal hands over as a key.
            if (platform::keyScan(key) == 1 || platform::keyChar(key) == 0x03) return Ending::stop;
        }
        if (count < companionChunkSize) return Ending::endOfFile;
    }
}

// The form feed and the end code are sent; did everything reach the printer?
int finish(int status) {
    if (print::printer.printerStatus != print::statusAccepted) return printerBox();
    // The job is over: a printer that keeps it in one piece finishes it now;
    // a stopped job's printout is dropped, so what stood there stays.
    if (status == stopped)
        platform::abandonPrintJob();
    else
        platform::endPrintJob();
    if (state.waitForKey) {
        if (print::showPrinterFault()) status = printerTrouble;
    } else {
        std::string fault = platform::takePrinterFault();
        if (!fault.empty()) {
            state.message = printable(fault);
            status = printerTrouble;
        }
    }
    if (status == stopped && state.message.empty()) state.message = "printing stopped.";
    closePrintingWindow();
    return status;
}

// The file's own name as the file list shows it, its DOS name: the header
// box and a printout's file name say what the full-screen program says of
// the same file, whatever path the command line named it by.
std::string listedName(const std::string& dosName) {
    const size_t cut = dosName.find_last_of("\\/:");
    const std::string dir = cut == std::string::npos ? std::string() : dosName.substr(0, cut + 1);
    std::string host = dos::hostPath(dosName.c_str());
    host = host.substr(host.rfind('/') + 1);
    dos::FindBlock found;
    const std::string mask = dir + "*.*";
    uint16_t rc = dos::findFirst(mask.c_str(), dos::attrHidden | dos::attrSystem, found);
    for (; rc == dos::ok; rc = dos::findNext(found))
        if (found.hostName == host) return found.name;
    return cut == std::string::npos ? dosName : dosName.substr(cut + 1);
}

int run() {
    const settings::SettingsRecord& r = settings::record;
    print::printerQueryStatus();
    if (print::printer.printerState != print::stateReady) return printerBox();

    openPrintingWindow();
    ui::flushKeys();
    print::job.columnCount = 0;
    dos::Handle handle = -1;
    if (state.dosName.empty() ||
        dos::openFile(state.dosName.c_str(), dos::openRead, handle) != dos::ok)
        return usageBox(state.givenName.empty() ? UsageReason::noName : UsageReason::cannotOpen);
    if (platform::printsInto(dos::hostPath(state.dosName.c_str()))) {
        // Read while it grows by what it prints, the file would never end.
        dos::closeFile(handle);
        return usageBox(UsageReason::printerFile);
    }

    if (stopRequested) {
        // Asked to stop before anything was sent: the printer is as it was.
        dos::closeFile(handle);
        return finish(stopped);
    }
    platform::beginPrintJob();
    const std::string shown = listedName(state.dosName);
    platform::namePrintJob(shown);
    print::printerSendSetupCodes();
    print::takeHeaderClock();
    if (r.headerOff == 0) {
        print::printHeader(state.dosName.c_str(), shown.c_str());
        print::job.pageLineCount = 5;
    }
    print::job.pageEnd = companionPageEnd;

    Ending ending = printChunks(handle);
    dos::closeFile(handle);
    switch (ending) {
        case Ending::printer:
            return printerBox();
        case Ending::readFailed:
            return usageBox(UsageReason::cannotRead);
        case Ending::stop:
        case Ending::endOfFile:
            break;
    }
    print::printerSendFormFeed();
    print::printerSendEndCode();
    return finish(ending == Ending::stop ? stopped : printed);
}

}  // namespace

std::string printable(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

void installStopSignals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onStopSignal;
    // No SA_RESTART: a write an lp printer holds up in the driver must end
    // with the signal, not start over.
    sa.sa_flags = 0;
    for (size_t i = 0; i < 2; ++i) {
        ::sigaction(stopSignals[i], nullptr, &previousActions[i]);
        // Started in the background by a shell that asked for them to be
        // ignored: so they stay.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        ::sigaction(stopSignals[i], &sa, nullptr);
    }
}

int companionMain() {
    ui::initVideo();
    settings::dataDir.quiet = true;
    // The parallel port of the quillmark build, with the companion's own
    // reaction to a refused byte.
    print::printer.companion = 1;
    const KeptCursor cursor{ui::screen.cursorRow, ui::screen.cursorCol};
    settings::startUpSettings();
    int status = run();
    putCursorBack(cursor);
    return status;
}

}  // namespace companion
