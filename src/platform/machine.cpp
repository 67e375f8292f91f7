// The parts of the machine that are the same on the terminal and in the
// tests: the type-ahead buffer, the mouse driver model, and the pacing of
// waits and presentation.
#include "platform/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos.h"

namespace platform {

Video video;
MouseDriver mouse;
uint8_t fileBuffer[fileBufferSize];
TypeAhead typeAhead;
bool busyMarked = false;
uint64_t inputUndecodedUntil = 0;

namespace {

Machine* current = nullptr;

// The port of a machine without a gathering block: never ready, no room, so
// every status read and byte goes to the machine.
GatheringPort neverGathering;

struct Pacing {
    uint64_t lastInputCheck = 0;
    uint64_t lastBusy = 0;
    uint64_t lastPresent = 0;
    bool presentedOnce = false;
    bool waiting = false;
    // Input was just taken: the screen it changes is shown at the next empty
    // poll, without waiting for the pause that marks the program as idle.
    bool presentSoon = false;
    std::string printerFault;
};
Pacing pacing;
std::string exitText;

// A poll that finds nothing this long after the last real work means the
// program is waiting for the user.
constexpr uint64_t waitAfterMicros = 2000;
constexpr uint64_t busyPresentMicros = 30000;
constexpr uint64_t inputCheckMicros = 1000;
// Input wakes the machine at once, so a long sleep costs no response; a held
// button repeats its action on every pass, so then the sleep is short.
constexpr uint64_t idleSleepMicros = 50000;
constexpr uint64_t heldButtonSleepMicros = 5000;

// Filled once as the program's files register their resets at start, and
// never emptied: the list of what to reset is not itself state to reset.
std::vector<void (*)()>& resetHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

void refillInput() {
    uint64_t t = current->monotonicMicros();
    if (inputLookDue || endSignal != 0 || t - pacing.lastInputCheck >= inputCheckMicros ||
        pacing.lastInputCheck == 0) {
        inputLookDue = false;
        pacing.lastInputCheck = t;
        current->pollInput(0);
    }
}

void clampPointer() {
    if (mouse.x < mouse.xMin) mouse.x = mouse.xMin;
    if (mouse.x > mouse.xMax) mouse.x = mouse.xMax;
    if (mouse.y < mouse.yMin) mouse.y = mouse.yMin;
    if (mouse.y > mouse.yMax) mouse.y = mouse.yMax;
}

}  // namespace

bool inputLookDue = false;
GatheringPort* gatheringPort = &neverGathering;
GatheringPort* dosGatheringPort = &neverGathering;

Machine& machine() {
    return *current;
}
void setMachine(Machine* m) {
    current = m;
    GatheringPort* port = m ? m->parallelGathering() : nullptr;
    gatheringPort = port ? port : &neverGathering;
    GatheringPort* dos = m ? m->dosPrinterGathering() : nullptr;
    dosGatheringPort = dos ? dos : &neverGathering;
}

Key asciiKey(uint8_t ch) {
    static constexpr uint8_t digitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                              0x06, 0x07, 0x08, 0x09, 0x0A};
    uint8_t scan = 0;
    uint8_t lower = static_cast<uint8_t>(ch | 0x20);
    if (lower >= 'a' && lower <= 'z') {
        scan = keys::letterScan[lower - 'a'];
    } else if (ch >= '0' && ch <= '9') {
        scan = digitScan[ch - '0'];
    } else {
        switch (ch) {
            case 0x0D:
                return keys::enter;
            case 0x1B:
                return keys::esc;
            case 0x08:
                return keys::backspace;
            case 0x09:
                return keys::tab;
            case ' ':
                return keys::space;
            case '!':
                scan = 0x02;
                break;
            case '@':
                scan = 0x03;
                break;
            case '#':
                scan = 0x04;
                break;
            case '$':
                scan = 0x05;
                break;
            case '%':
                scan = 0x06;
                break;
            case '^':
                scan = 0x07;
                break;
            case '&':
                scan = 0x08;
                break;
            case '*':
                scan = 0x09;
                break;
            case '(':
                scan = 0x0A;
                break;
            case ')':
                scan = 0x0B;
                break;
            case '-':
            case '_':
                scan = 0x0C;
                break;
            case '=':
            case '+':
                scan = 0x0D;
                break;
            case '[':
            case '{':
                scan = 0x1A;
                break;
            case ']':
            case '}':
                scan = 0x1B;
                break;
            case ';':
            case ':':
                scan = 0x27;
                break;
            case '\'':
            case '"':
                scan = 0x28;
                break;
            case '`':
            case '~':
                scan = 0x29;
                break;
            case '\\':
            case '|':
                scan = 0x2B;
                break;
            case ',':
            case '<':
                scan = 0x33;
                break;
            case '.':
            case '>':
                scan = 0x34;
                break;
            case '/':
            case '?':
                scan = 0x35;
                break;
            default:
                scan = 0;
                break;
        }
    }
    return makeKey(ch, scan);
}

// ---- Type-ahead buffer --------------------------------------------------------

void pushKey(Key key) {
    if (typeAhead.count >= typeAheadSize) return;
    typeAhead.keys[(typeAhead.head + typeAhead.count) % typeAheadSize] = key;
    ++typeAhead.count;
}

bool peekKey(Key& key) {
    if (typeAhead.count == 0) refillInput();
    if (typeAhead.count > 0) {
        key = typeAhead.keys[typeAhead.head];
        pacing.lastBusy = current->monotonicMicros();
        pacing.waiting = false;
        pacing.presentSoon = true;
        return true;
    }
    idlePoll();
    return false;
}

Key readKey() {
    Key key = 0;
    while (!peekKey(key)) {
    }
    typeAhead.head = (typeAhead.head + 1) % typeAheadSize;
    --typeAhead.count;
    return key;
}

void flushKeys() {
    typeAhead.head = 0;
    typeAhead.count = 0;
    current->discardInput();
}

// ---- Mouse driver -------------------------------------------------------------

int mouseDriverReset() {
    bool supported = current->mouseSupported();
    uint8_t buttons = mouse.buttons;
    mouse = MouseDriver{};
    mouse.present = supported;
    mouse.buttons = buttons;
    mouse.x = 320;
    mouse.y = 96;
    return supported ? 2 : 0;
}

void mouseDriverShow() {
    if (mouse.hideCounter < 0) ++mouse.hideCounter;
}
void mouseDriverHide() {
    --mouse.hideCounter;
}

void mouseDriverSetPos(int x, int y) {
    mouse.x = x;
    mouse.y = y;
    clampPointer();
}

void mouseDriverSetRangeX(int min, int max) {
    mouse.xMin = min < max ? min : max;
    mouse.xMax = min < max ? max : min;
    clampPointer();
}

void mouseDriverSetRangeY(int min, int max) {
    mouse.yMin = min < max ? min : max;
    mouse.yMax = min < max ? max : min;
    clampPointer();
}

uint16_t mouseDriverPresses(int button) {
    if (button < 0 || button > 2) return 0;
    refillInput();
    uint16_t n = mouse.presses[button];
    mouse.presses[button] = 0;
    return n;
}

void mouseEvent(int col, int row, uint8_t buttons) {
    if (!mouse.present) return;
    for (int b = 0; b < 3; ++b) {
        uint8_t bit = static_cast<uint8_t>(1 << b);
        if ((buttons & bit) && !(mouse.buttons & bit)) ++mouse.presses[b];
    }
    mouse.buttons = buttons;
    mouse.x = col * 8;
    mouse.y = row * 8;
    clampPointer();
    pacing.presentSoon = true;
    if (buttons) {
        pacing.lastBusy = current->monotonicMicros();
        pacing.waiting = false;
    }
}

void mouseWheel(int col, int row, int notches) {
    if (!mouse.present) return;
    mouse.x = col * 8;
    mouse.y = row * 8;
    clampPointer();
    mouse.wheel += notches;
    pacing.presentSoon = true;
    pacing.lastBusy = current->monotonicMicros();
    pacing.waiting = false;
}

int mouseDriverWheel() {
    const int notches = mouse.wheel;
    mouse.wheel = 0;
    return notches;
}

bool mousePointerVisible() {
    return mouse.present && mouse.textPointer && mouse.hideCounter == 0;
}

// ---- Clock, delays, sound -------------------------------------------------------

DateTime now() {
    return current->localTime();
}

// A delay holds what is on the screen for its whole length (a notice, a
// flash): so what was drawn before it is shown before it begins, however
// recently the screen was presented. Presenting sends only what changed.
void delayMicros(uint64_t micros) {
    present();
    current->sleepMicros(micros);
}

void delayLoops(uint64_t iterations) {
    delayMicros(loopMicros(iterations));
}

uint64_t monotonicMicros() {
    return current->monotonicMicros();
}

void bell() {
    current->bell();
}

void chirp() {
    // The chirp drove the speaker for 100 cycles, each a high and a low half
    // of d loop iterations, d falling from 500 by 2: that long it held the
    // program up.
    static constexpr uint64_t chirpLoops = [] {
        uint64_t n = 0;
        for (int d = 500; d > 300; d -= 2) n += 2 * static_cast<uint64_t>(d);
        return n;
    }();
    bell();
    delayLoops(chirpLoops);
}

// ---- Waiting and presentation ---------------------------------------------------

void present() {
    pacing.lastPresent = current->monotonicMicros();
    pacing.presentedOnce = true;
    current->present();
}

void idlePoll() {
    if (pacing.presentSoon) {
        pacing.presentSoon = false;
        present();
    }
    uint64_t t = current->monotonicMicros();
    if (busyMarked) {
        // Work since the last poll: the program is not waiting, whatever
        // the last poll found.
        pacing.lastBusy = t;
        pacing.waiting = false;
        busyMarked = false;
    }
    if (!pacing.waiting && t - pacing.lastBusy >= waitAfterMicros) {
        pacing.waiting = true;
        std::string fault = current->endPrinterBurst();
        if (!fault.empty()) pacing.printerFault = fault;
        present();
    }
    if (pacing.waiting) {
        present();
        pacing.lastInputCheck = current->monotonicMicros();
        current->pollInput(mouse.buttons ? heldButtonSleepMicros : idleSleepMicros);
        return;
    }
    if (!pacing.presentedOnce || t - pacing.lastPresent >= busyPresentMicros) present();
}

// ---- Printer ports ----------------------------------------------------------------

uint8_t machineParallelStatus() {
    return current->parallelStatus();
}

void machineParallelWrite(uint8_t byte) {
    current->parallelWrite(byte);
}

void dosPrinterWrite(uint8_t byte) {
    noteBusy();
    GatheringPort& port = *dosGatheringPort;
    if (port.used < port.room)
        port.data[port.used++] = byte;
    else
        current->dosPrinterWrite(byte);
}

std::string parallelPortFault() {
    return current->parallelFault();
}

bool printsInto(const std::string& hostPath) {
    return current->printsInto(hostPath);
}

void beginPrintJob() {
    current->beginPrintJob();
}

void namePrintJob(const std::string& printed) {
    current->namePrintJob(printed);
}

void endPrintJob() {
    std::string fault = current->endPrintJob();
    if (!fault.empty()) pacing.printerFault = fault;
}

void abandonPrintJob() {
    std::string fault = current->abandonPrintJob();
    if (!fault.empty()) pacing.printerFault = fault;
}

std::string takePrinterFault() {
    std::string fault = current->endPrinterBurst();
    if (fault.empty()) fault.swap(pacing.printerFault);
    pacing.printerFault.clear();
    return fault;
}

// ---- Exit and reset -------------------------------------------------------------------

namespace {

// The printers' last bytes, then the terminal; what the printer could not
// take is said on standard error with the other lines kept for the exit.
void endMachine(int status) {
    if (!current) return;
    std::string fault = current->endPrinters();
    current->shutdown(status);
    if (!fault.empty()) addExitMessage(std::string(program_invocation_short_name) + ": " + fault);
}

}  // namespace

void exitProgram(int status) {
    dos::removePartialFiles();
    endMachine(status);
    if (!exitText.empty()) std::fputs(exitText.c_str(), stderr);
    std::exit(status);
}

void (*beforeEndBySignal)() = nullptr;
void (*quitAsked)() = nullptr;

void endBySignal(int signo) {
    // A copy, a redirect or a printout not finished leaves nothing.
    dos::removePartialFiles();
    if (void (*last)() = beforeEndBySignal) {
        beforeEndBySignal = nullptr;
        last();
    }
    endMachine(128 + signo);
    if (!exitText.empty()) std::fputs(exitText.c_str(), stderr);
    std::fflush(stderr);
    endProcessBySignal(signo);
}

void addExitMessage(const std::string& line) {
    exitText += line;
    exitText += '\n';
}

const std::string& exitMessages() {
    return exitText;
}

StateReset::StateReset(void (*fn)()) {
    resetHooks().push_back(fn);
}

void resetAllState() {
    video = Video{};
    mouse = MouseDriver{};
    typeAhead = TypeAhead{};
    busyMarked = false;
    inputUndecodedUntil = 0;
    beforeEndBySignal = nullptr;
    pacing = Pacing{};
    inputLookDue = false;
    exitText.clear();
    for (auto fn : resetHooks()) fn();
}

}  // namespace platform
