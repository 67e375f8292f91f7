// The terminal machine: takes the terminal at start, gives it back on every
// way out, and between the two presents the cells and decodes the input.
#include "platform/terminal_machine.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/host_clock.h"
#include "platform/printer_channels.h"

namespace platform {

namespace {

// What a signal handler needs to give the terminal back: prepared before the
// terminal is taken, read only with async-signal-safe calls.
struct SignalState {
    volatile sig_atomic_t taken = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t stopAsked = 0;
    volatile sig_atomic_t continued = 0;
    char restore[512];
    size_t restoreLength = 0;
    termios saved;
};
SignalState sig;

// A poll that found no input for this long means nobody is reading the
// terminal at the moment, so what sits there now was typed before a flush.
constexpr uint64_t unreadAfterMicros = 5000;

void writeAllRaw(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            return;  // the terminal is gone
        }
    }
}

void giveBackFromSignal() {
    if (!sig.taken) return;
    sig.taken = 0;
    writeAllRaw(sig.restore, sig.restoreLength);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sig.saved);
}

// Every mouse event, buttons and motion, in the SGR form.
constexpr char mouseOnText[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char mouseOffText[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

}  // namespace

namespace {

// Terminals whose entry gives 8 colours but which take the bright
// foregrounds 90-97 all the same (the console, xterm and its kin, the
// terminal multiplexers).
bool takesBrightCodes(const char* term) {
    if (!term) return false;
    static constexpr const char* families[] = {"xterm", "linux", "screen",  "tmux", "rxvt",
                                               "vte",   "gnome", "konsole", "putty"};
    for (const char* family : families) {
        size_t n = std::strlen(family);
        if (std::strncmp(term, family, n) == 0 && (term[n] == 0 || term[n] == '-')) return true;
    }
    return false;
}

}  // namespace

ColorDepth colorDepthFor(int colors, const char* term, const char* colorTerm, const char* noColor) {
    if ((noColor && *noColor) || colors < 8) return ColorDepth::mono;
    if (colorTerm &&
        (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
        return ColorDepth::truecolor;
    if (colors >= 256) return ColorDepth::indexed256;
    if (colors >= 16) return ColorDepth::ansi16;
    // Bold is bright only where the terminal makes it so; elsewhere the
    // cursor bar (yellow on brown) would read as brown on brown.
    return takesBrightCodes(term) ? ColorDepth::ansi16 : ColorDepth::ansi8;
}

TerminalMachine::TerminalMachine() = default;

TerminalMachine::~TerminalMachine() {
    restore();
}

bool TerminalMachine::start(std::string& error) {
    std::setlocale(LC_CTYPE, "");
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    TerminalCapabilities caps;
    if (!readTerminfo(caps, error)) return false;
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
        error = "standard input is not a terminal";
        return false;
    }

    TerminalLook look;
    look.depth = colorDepthFor(caps.colors, std::getenv("TERM"), std::getenv("COLORTERM"),
                               std::getenv("NO_COLOR"));
    look.utf8 = utf8;
    if (!caps.hideCursor.empty()) look.hideCursor = caps.hideCursor;
    if (!caps.showCursor.empty()) look.showCursor = caps.showCursor;
    video.color = look.depth != ColorDepth::mono;

    const char* mouseSetting = std::getenv("QUILLMARK_MOUSE");
    mouseOn_ = caps.mouse && !(mouseSetting && std::strcmp(mouseSetting, "0") == 0);
    bool wrapOff = !caps.lastColumnSafe && !caps.wrapOff.empty() && !caps.wrapOn.empty();

    // The keypad only together with the way back from it.
    bool keypad = !caps.keypadOn.empty() && !caps.keypadOff.empty();
    std::string take = caps.enterScreen + look.hideCursor;
    if (keypad) take += caps.keypadOn;
    if (wrapOff) take += caps.wrapOff;
    if (mouseOn_) take += mouseOnText;

    std::string back;
    if (mouseOn_) back += mouseOffText;
    back += "\x1b[0m";
    if (wrapOff) back += caps.wrapOn;
    if (keypad) back += caps.keypadOff;
    // Without an alternate screen, at least leave no picture of ours behind.
    back += caps.leaveScreen.empty() ? std::string("\x1b[H\x1b[2J") : caps.leaveScreen;
    back += look.showCursor;
    if (back.size() > sizeof sig.restore) back.resize(sizeof sig.restore);
    std::memcpy(sig.restore, back.data(), back.size());
    sig.restoreLength = back.size();
    sig.saved = saved_;

    installEndingSignals(giveBackFromSignal);
    installResizeSignal(&sig.resized);
    installJobControlSignals(&sig.stopAsked, &sig.continued);
    suspendChar_ =
        saved_.c_cc[VSUSP] != _POSIX_VDISABLE ? static_cast<char>(saved_.c_cc[VSUSP]) : 0;

    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        error = "the terminal's modes cannot be set";
        return false;
    }
    raw_ = raw;
    take_ = take;
    taken_ = true;
    sig.taken = 1;
    writeOut(take);

    decoder_ = KeyDecoder(utf8);
    renderer_ = std::make_unique<ScreenRenderer>(look);
    printers_ = std::make_unique<PrinterChannels>();
    querySize();
    printers_->setInputFd(largeEnough() ? STDIN_FILENO : -1);
    lastPoll_ = monotonicMicros();
    return true;
}

void TerminalMachine::restore() {
    if (!taken_) return;
    taken_ = false;
    // The handler's copy of the same steps, so both give back the same.
    giveBackFromSignal();
}

void TerminalMachine::shutdown(int status) {
    (void)status;
    restore();
}

// ---- Output ------------------------------------------------------------------

void TerminalMachine::writeOut(std::string_view bytes) {
    writeAllRaw(bytes.data(), bytes.size());
}

void TerminalMachine::querySize() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows_ = ws.ws_row;
        cols_ = ws.ws_col;
    } else {
        rows_ = screenRows;
        cols_ = screenCols;
    }
}

void TerminalMachine::suspend() {
    if (!taken_) return;
    out_.clear();
    restore();
    stopProcess();
    // Continued: the shell may have changed the modes meanwhile; those are
    // the ones to give back next time.
    takeAgain();
}

void TerminalMachine::takeAgain() {
    sig.stopAsked = 0;
    sig.continued = 0;
    termios now{};
    if (::tcgetattr(STDIN_FILENO, &now) == 0) {
        saved_ = now;
        sig.saved = now;
    }
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_) != 0) return;
    taken_ = true;
    sig.taken = 1;
    writeOut(take_);
    querySize();
    if (renderer_) renderer_->forget();
    present();
}

void TerminalMachine::handleSignals() {
    if (endSignal != 0 && taken_) endBySignal(endSignal);
    if (sig.stopAsked) suspend();
    // Continued after a stop that was not ours (SIGSTOP): the terminal may
    // have been set back to its own modes, so take it again and redraw.
    if (sig.continued) {
        sig.continued = 0;
        if (taken_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_);
            writeOut(take_);
            if (renderer_) renderer_->forget();
        } else {
            takeAgain();
        }
    }
    if (!sig.resized) return;
    sig.resized = 0;
    drainWake();
    const bool wasLargeEnough = largeEnough();
    querySize();
    if (!renderer_ || !taken_) return;
    renderer_->forget();
    // Keys wait in the terminal while it is too small: they must not cut
    // short a wait for the printer either.
    if (printers_) printers_->setInputFd(largeEnough() ? STDIN_FILENO : -1);
    if (largeEnough() && !wasLargeEnough) {
        // What was typed at the line asking for a larger terminal was typed
        // blind: it is dropped, and the program goes on where it was.
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        tooSmallShownRows_ = tooSmallShownCols_ = -1;
    }
    // Shown at once, whatever the program is doing: the whole screen, or
    // the line for the new size.
    present();
}

void TerminalMachine::present() {
    handleSignals();
    if (!taken_) return;
    if (!largeEnough()) {
        showTooSmall();
        return;
    }
    renderer_->place(rows_, cols_);
    decoder_.setOrigin(renderer_->originRow(), renderer_->originCol());
    frame_ = video.cells;
    if (mousePointerVisible()) {
        int row = std::clamp(mouse.y / 8, 0, screenRows - 1);
        int col = std::clamp(mouse.x / 8, 0, screenCols - 1);
        frame_[row * screenCols + col].attr ^= 0x77;
    }
    out_.clear();
    renderer_->render(frame_, video.cursorRow, video.cursorCol, video.cursorVisible, out_);
    if (!out_.empty()) writeOut(out_);
}

void TerminalMachine::showTooSmall() {
    if (rows_ == tooSmallShownRows_ && cols_ == tooSmallShownCols_) return;
    tooSmallShownRows_ = rows_;
    tooSmallShownCols_ = cols_;
    std::string line = "Please make this terminal at least 80 x 25; it is " +
                       std::to_string(cols_) + " x " + std::to_string(rows_) + ".";
    if (static_cast<int>(line.size()) >= cols_)
        line.resize(static_cast<size_t>(std::max(cols_ - 1, 0)));
    writeOut("\x1b[0m\x1b[H\x1b[2J" + line + renderer_->look().hideCursor);
    renderer_->forget();
}

// ---- Input -------------------------------------------------------------------

void TerminalMachine::readInput() {
    char buffer[4096];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        std::string_view in(buffer, static_cast<size_t>(n));
        // The suspend character stops the program, as the terminal would
        // have done itself outside raw mode.
        size_t at;
        while (suspendChar_ != 0 && (at = in.find(suspendChar_)) != std::string_view::npos) {
            decoder_.feed(in.substr(0, at), monotonicMicros(), events_);
            deliver();
            suspend();
            in.remove_prefix(at + 1);
        }
        decoder_.feed(in, monotonicMicros(), events_);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: end as a hang-up does, also where SIGHUP is
        // ignored (reading on would find the same end at once, for ever).
        endBySignal(SIGHUP);
    }
}

// Keys go into the type-ahead buffer while it has room; what does not fit
// waits here, in order with the mouse reports behind it, and no more is
// read from the terminal until it has gone in: a paste arrives whole. The
// buttons change at most once a poll: a press and its release read together
// would otherwise be over before the program ever looked, and the click
// lost; the release goes in at the next poll.
void TerminalMachine::deliver() {
    size_t taken = 0;
    for (; taken < events_.size(); ++taken) {
        const InputEvent& e = events_[taken];
        if (e.kind == InputEvent::key) {
            if (typeAhead.count >= typeAheadSize) break;
            pushKey(e.keyPair);
        } else if (mouseOn_ && e.wheel != 0) {
            mouseWheel(e.col, e.row, e.wheel);
        } else if (mouseOn_) {
            const bool change = e.buttons != mouse.buttons;
            if (change && buttonsChangedThisPoll_) break;
            buttonsChangedThisPoll_ = buttonsChangedThisPoll_ || change;
            mouseEvent(e.col, e.row, e.buttons);
        }
    }
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(taken));
}

void TerminalMachine::pollInput(uint64_t waitMicros) {
    buttonsChangedThisPoll_ = false;
    handleSignals();
    if (printers_) printers_->inputLooked();
    uint64_t t = monotonicMicros();
    lastPoll_ = t;
    if (decoder_.pending()) {
        uint64_t deadline = decoder_.deadline();
        waitMicros = std::min(waitMicros, deadline > t ? deadline - t : 0);
    }
    // A printer still taking what it was handed is waited on too, so it
    // goes on being fed while the program waits for the user.
    int printerFd = printers_ ? printers_->waitingFd() : -1;
    // While the screen cannot be shown, input is read only for the keys that
    // end the program; the rest is dropped (a hang-up is still seen).
    const bool small = taken_ && !largeEnough();
    if (small) quitKeysWhileTooSmall();
    deliver();
    const bool takeInput = small || events_.empty();
    pollfd fds[3] = {{STDIN_FILENO, static_cast<short>(takeInput ? POLLIN : 0), 0},
                     {wakeFd(), POLLIN, 0},
                     {printerFd, POLLOUT, 0}};
    timespec timeout{static_cast<time_t>(waitMicros / 1000000),
                     static_cast<long>(waitMicros % 1000000 * 1000)};
    int ready = ::ppoll(fds, 3, &timeout, nullptr);
    if (printerFd >= 0) printers_->service();
    if (ready > 0) {
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) &&
            (takeInput || !(fds[0].revents & POLLIN)))
            readInput();
        if (fds[1].revents & POLLIN) {
            drainWake();
            handleSignals();
        }
    }
    handleSignals();
    decoder_.expire(monotonicMicros(), events_);
    if (taken_ && !largeEnough()) quitKeysWhileTooSmall();
    deliver();
    inputUndecodedUntil = decoder_.pending() ? decoder_.deadline() : 0;
}

// Only these keys are looked for, and taken as they are: the screen and the
// quit prompt cannot be shown, and a terminal that stays small must still
// let the user out.
void TerminalMachine::quitKeysWhileTooSmall() {
    bool quit = false;
    for (const InputEvent& e : events_) {
        if (e.kind != InputEvent::key) continue;
        const uint8_t ch = keyChar(e.keyPair);
        if (ch == 0x03 || ch == 0x1B || ch == 'q' || ch == 'Q') quit = true;
    }
    events_.clear();
    if (quit && quitAsked) quitAsked();
}

void TerminalMachine::discardInput() {
    // A half-received sequence stays in the decoder: dropping its start
    // would turn its rest into typed characters.
    events_.clear();
    uint64_t t = monotonicMicros();
    if (t - lastPoll_ < unreadAfterMicros || (taken_ && !largeEnough())) return;
    lastPoll_ = t;
    for (int rounds = 0; rounds < 16; ++rounds) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0 || !(in.revents & POLLIN)) break;
        readInput();
    }
    events_.clear();
}

// ---- Clock, delays, bell ----------------------------------------------------------

uint64_t TerminalMachine::monotonicMicros() {
    return hostMonotonicMicros();
}

DateTime TerminalMachine::localTime() {
    return hostLocalTime();
}

void TerminalMachine::sleepMicros(uint64_t micros) {
    timespec ts{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000 * 1000)};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void TerminalMachine::bell() {
    writeOut("\a");
}

// ---- Printers ---------------------------------------------------------------------

// Without a started machine there is no port: its status reads as not ready.
uint8_t TerminalMachine::parallelStatus() {
    return printers_ ? printers_->parallelStatus() : 0;
}
void TerminalMachine::parallelWrite(uint8_t byte) {
    if (printers_) printers_->parallelWrite(byte);
}
// The printers come with start(), which the programs call before they
// install the machine.
GatheringPort* TerminalMachine::parallelGathering() {
    return printers_ ? printers_->parallelGathering() : nullptr;
}
GatheringPort* TerminalMachine::dosPrinterGathering() {
    return printers_ ? printers_->dosPrinterGathering() : nullptr;
}
void TerminalMachine::dosPrinterWrite(uint8_t byte) {
    if (printers_) printers_->dosPrinterWrite(byte);
}
bool TerminalMachine::printsInto(const std::string& hostPath) {
    return printers_ && printers_->writesInto(hostPath);
}

std::string TerminalMachine::endPrinterBurst() {
    return printers_ ? printers_->endBurst() : "";
}
void TerminalMachine::beginPrintJob() {
    if (printers_) printers_->beginJob();
}
void TerminalMachine::namePrintJob(const std::string& printed) {
    if (printers_) printers_->nameJob(printed);
}
std::string TerminalMachine::endPrintJob() {
    return printers_ ? printers_->endJob() : "";
}
std::string TerminalMachine::abandonPrintJob() {
    return printers_ ? printers_->abandonJob() : "";
}

std::string TerminalMachine::parallelFault() {
    return printers_ ? printers_->parallelFault() : "";
}

std::string TerminalMachine::endPrinters() {
    return printers_ ? printers_->endForExit() : "";
}

}  // namespace platform
