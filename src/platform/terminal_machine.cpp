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
    char restore[512];
    size_t restoreLength = 0;
    termios saved;
    int wakeRead = -1, wakeWrite = -1;
    // While a print job is open, a stop from outside (SIGTERM, SIGHUP,
    // SIGINT) is held until the program next looks at its input, where the
    // job's spooler job is closed with what was sent before the signal goes
    // on; a second one goes on at once.
    volatile sig_atomic_t jobOpen = 0;
    volatile sig_atomic_t heldSignal = 0;
};
SignalState sig;

// The signals that end the program; after the terminal is given back each
// goes on to what it would have done without us (the default, or a handler
// installed before ours, such as a sanitizer's report).
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[NSIG];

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

extern "C" void onEndingSignal(int signo) {
    int savedErrno = errno;
    if (sig.jobOpen && !sig.heldSignal &&
        (signo == SIGTERM || signo == SIGHUP || signo == SIGINT)) {
        sig.heldSignal = signo;
        if (sig.wakeWrite >= 0) {
            char b = 1;
            ssize_t n = ::write(sig.wakeWrite, &b, 1);
            (void)n;
        }
        errno = savedErrno;
        return;
    }
    giveBackFromSignal();
    ::sigaction(signo, &previousActions[signo], nullptr);
    errno = savedErrno;
    // Delivered when this handler returns (a fault repeats its instruction).
    ::raise(signo);
}

extern "C" void onResize(int) {
    int savedErrno = errno;
    sig.resized = 1;
    if (sig.wakeWrite >= 0) {
        char b = 1;
        ssize_t n = ::write(sig.wakeWrite, &b, 1);
        (void)n;
    }
    errno = savedErrno;
}

void installHandlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onEndingSignal;
    for (int s : endingSignals) {
        struct sigaction old {};
        ::sigaction(s, nullptr, &old);
        // A signal the shell told us to ignore (a background start) stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        previousActions[s] = old;
        ::sigaction(s, &sa, nullptr);
    }
    struct sigaction winch {};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = onResize;
    winch.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &winch, nullptr);
}

ColorDepth chooseDepth(int colors) {
    const char* noColor = std::getenv("NO_COLOR");
    if ((noColor && *noColor) || colors < 8) return ColorDepth::mono;
    const char* colorTerm = std::getenv("COLORTERM");
    if (colorTerm &&
        (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
        return ColorDepth::truecolor;
    if (colors >= 256) return ColorDepth::indexed256;
    if (colors >= 16) return ColorDepth::ansi16;
    return ColorDepth::ansi8;
}

// Every mouse event, buttons and motion, in the SGR form.
constexpr char mouseOnText[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char mouseOffText[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

}  // namespace

TerminalMachine::TerminalMachine() = default;

TerminalMachine::~TerminalMachine() {
    restore();
    if (sig.wakeRead >= 0) {
        ::close(sig.wakeRead);
        ::close(sig.wakeWrite);
        sig.wakeRead = sig.wakeWrite = -1;
    }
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
    look.depth = chooseDepth(caps.colors);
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

    if (sig.wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            sig.wakeRead = fds[0];
            sig.wakeWrite = fds[1];
        }
    }
    installHandlers();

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
    taken_ = true;
    sig.taken = 1;
    writeOut(take);

    decoder_ = KeyDecoder(utf8);
    renderer_ = std::make_unique<ScreenRenderer>(look);
    printers_ = std::make_unique<PrinterChannels>();
    querySize();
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

void TerminalMachine::handleSignals() {
    if (sig.heldSignal) endForHeldSignal();
    if (!sig.resized) return;
    sig.resized = 0;
    char drain[64];
    while (sig.wakeRead >= 0 && ::read(sig.wakeRead, drain, sizeof drain) > 0) {
    }
    querySize();
    if (renderer_) renderer_->forget();
}

// A stop came while a print job was open: the job's spooler job and
// printout are closed with what was sent, then the signal goes on as it
// would have (the terminal given back first).
void TerminalMachine::endForHeldSignal() {
    const int signo = sig.heldSignal;
    sig.jobOpen = 0;
    if (printers_) {
        printers_->endBurst();
        printers_->endJob();
    }
    giveBackFromSignal();
    ::sigaction(signo, &previousActions[signo], nullptr);
    ::raise(signo);
}

void TerminalMachine::present() {
    handleSignals();
    if (!taken_) return;
    if (!largeEnough()) waitUntilLargeEnough();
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

// The program cannot be shown: say so on one line and wait for a resize,
// still taking the keys that arrive meanwhile.
void TerminalMachine::waitUntilLargeEnough() {
    int shownRows = -1, shownCols = -1;
    while (!largeEnough()) {
        if (rows_ != shownRows || cols_ != shownCols) {
            shownRows = rows_;
            shownCols = cols_;
            std::string line = "Please make this terminal at least 80 x 25; it is " +
                               std::to_string(cols_) + " x " + std::to_string(rows_) + ".";
            if (static_cast<int>(line.size()) >= cols_)
                line.resize(static_cast<size_t>(std::max(cols_ - 1, 0)));
            writeOut("\x1b[0m\x1b[H\x1b[2J" + line + renderer_->look().hideCursor);
        }
        // A resize wakes the poll and takes the new size.
        pollInput(decoder_.pending() ? KeyDecoder::escWaitMicros : 1000000);
    }
    renderer_->forget();
}

// ---- Input -------------------------------------------------------------------

void TerminalMachine::readInput() {
    char buffer[4096];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        decoder_.feed(std::string_view(buffer, static_cast<size_t>(n)), monotonicMicros(), events_);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal hung up: end as a hang-up does.
        ::raise(SIGHUP);
    }
}

void TerminalMachine::deliver() {
    for (const InputEvent& e : events_) {
        if (e.kind == InputEvent::key)
            pushKey(e.keyPair);
        else if (mouseOn_)
            mouseEvent(e.col, e.row, e.buttons);
    }
    events_.clear();
}

void TerminalMachine::pollInput(uint64_t waitMicros) {
    handleSignals();
    uint64_t t = monotonicMicros();
    lastPoll_ = t;
    if (decoder_.pending()) {
        uint64_t deadline = decoder_.deadline();
        waitMicros = std::min(waitMicros, deadline > t ? deadline - t : 0);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sig.wakeRead, POLLIN, 0}};
    timespec timeout{static_cast<time_t>(waitMicros / 1000000),
                     static_cast<long>(waitMicros % 1000000 * 1000)};
    int ready = ::ppoll(fds, sig.wakeRead >= 0 ? 2 : 1, &timeout, nullptr);
    if (ready > 0) {
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
        if (fds[1].revents & POLLIN) handleSignals();
    }
    decoder_.expire(monotonicMicros(), events_);
    deliver();
}

void TerminalMachine::discardInput() {
    // A half-received sequence stays in the decoder: dropping its start
    // would turn its rest into typed characters.
    events_.clear();
    uint64_t t = monotonicMicros();
    if (t - lastPoll_ < unreadAfterMicros) return;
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
    sig.jobOpen = 1;
}
void TerminalMachine::namePrintJob(const std::string& printed) {
    if (printers_) printers_->nameJob(printed);
}
std::string TerminalMachine::endPrintJob() {
    std::string fault = printers_ ? printers_->endJob() : "";
    sig.jobOpen = 0;
    if (sig.heldSignal) endForHeldSignal();
    return fault;
}

}  // namespace platform
