// The ending signals and the wake pipe: a handler notes the signal and wakes
// the waits, and the program ends from its own flow, where the printer's last
// bytes can be written and the terminal given back with ordinary calls.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/machine.h"
#include "printout/pdf_output.h"

namespace platform {

volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t waitsCut = 0;

namespace {

int wakePipe[2] = {-1, -1};
void (*giveBackInHandler)() = nullptr;
volatile std::sig_atomic_t* resizeFlag = nullptr;
volatile std::sig_atomic_t* stopFlag = nullptr;
volatile std::sig_atomic_t* continueFlag = nullptr;

// Signals that ask the program to end, and faults that end it at once.
constexpr int stopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int faultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[NSIG];
bool previousKept[NSIG];

// A program that has not ended this long after a stop signal is stuck
// somewhere that does not look for input: it ends from the handler.
constexpr unsigned guardSeconds = 4;

void openWakePipe() {
    if (wakePipe[0] >= 0) return;
    if (::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void wakeFromHandler() {
    if (wakePipe[1] < 0) return;
    char b = 1;
    ssize_t n = ::write(wakePipe[1], &b, 1);
    (void)n;
}

[[noreturn]] void endNowFromHandler(int signo) {
    // No part of a file or a printout being written is left behind.
    dos::removePartialFiles();
    printout::removeUnfinishedPrintouts();
    if (giveBackInHandler) giveBackInHandler();
    endProcessBySignal(signo);
}

bool isStopSignal(int signo) {
    for (int s : stopSignals)
        if (s == signo) return true;
    return false;
}

extern "C" void onEndingSignal(int signo) {
    int savedErrno = errno;
    if (isStopSignal(signo) && endSignal == 0) {
        endSignal = signo;
        wakeFromHandler();
        ::alarm(guardSeconds);
        errno = savedErrno;
        return;
    }
    if (isStopSignal(signo)) endNowFromHandler(signo);
    // A fault: given back here, then the handler found at start (or the
    // default) takes it when this one returns, as the faulting instruction
    // runs again; a raised one is delivered when the handler returns.
    dos::removePartialFiles();
    printout::removeUnfinishedPrintouts();
    if (giveBackInHandler) giveBackInHandler();
    ::sigaction(signo, &previousActions[signo], nullptr);
    ::raise(signo);
    errno = savedErrno;
}

extern "C" void onGuardAlarm(int) {
    endNowFromHandler(endSignal != 0 ? endSignal : SIGTERM);
}

extern "C" void onResize(int) {
    int savedErrno = errno;
    if (resizeFlag) *resizeFlag = 1;
    wakeFromHandler();
    errno = savedErrno;
}

extern "C" void onJobControl(int signo) {
    int savedErrno = errno;
    volatile std::sig_atomic_t* flag = signo == SIGTSTP ? stopFlag : continueFlag;
    if (flag) *flag = 1;
    wakeFromHandler();
    errno = savedErrno;
}

void install(int signo, void (*handler)(int), int flags) {
    struct sigaction old {};
    ::sigaction(signo, nullptr, &old);
    // A signal the shell told us to ignore (a background start) stays ignored.
    if (old.sa_handler == SIG_IGN) return;
    if (!previousKept[signo]) {
        previousActions[signo] = old;
        previousKept[signo] = true;
    }
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    ::sigaction(signo, &sa, nullptr);
}

}  // namespace

void wakeWaits() {
    waitsCut = 1;
    wakeFromHandler();
}

int wakeFd() {
    return wakePipe[0];
}

void drainWake() {
    char drain[64];
    while (wakePipe[0] >= 0 && ::read(wakePipe[0], drain, sizeof drain) > 0) {
    }
}

void installEndingSignals(void (*giveBack)()) {
    openWakePipe();
    giveBackInHandler = giveBack;
    for (int s : stopSignals) install(s, onEndingSignal, 0);
    for (int s : faultSignals) install(s, onEndingSignal, 0);
    install(SIGALRM, onGuardAlarm, 0);
}

void installResizeSignal(volatile std::sig_atomic_t* flag) {
    openWakePipe();
    resizeFlag = flag;
    install(SIGWINCH, onResize, SA_RESTART);
}

void installJobControlSignals(volatile std::sig_atomic_t* stop, volatile std::sig_atomic_t* cont) {
    openWakePipe();
    stopFlag = stop;
    continueFlag = cont;
    install(SIGTSTP, onJobControl, SA_RESTART);
    install(SIGCONT, onJobControl, SA_RESTART);
}

void stopProcess() {
    // SIGSTOP, unlike SIGTSTP, is not caught by the handler of ours; the
    // shell sees the program stopped as after a suspend from the terminal.
    ::raise(SIGSTOP);
}

bool signalsPending() {
    return (resizeFlag && *resizeFlag) || (stopFlag && *stopFlag) ||
           (continueFlag && *continueFlag);
}

void endProcessBySignal(int signo) {
    struct sigaction sa {};
    if (previousKept[signo] && previousActions[signo].sa_handler != SIG_IGN)
        sa = previousActions[signo];
    else
        sa.sa_handler = SIG_DFL;
    ::sigaction(signo, &sa, nullptr);
    // Inside a handler the signal is blocked until it returns.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signo);
    ::_exit(128 + signo);
}

}  // namespace platform
