// The machine under the program: video memory, BIOS keyboard buffer, mouse
// driver, clock, speaker and printer ports. Everything outside src/platform/
// reaches the hardware only through this header and dos.h.
//
// Two machines implement it: the terminal machine (a Linux terminal, used by
// the programs) and the test machine (tests/support/, a scripted one). The
// parts that are the same on both (the cell array, the type-ahead buffer, the
// mouse driver model, the pacing of waits and presentation) live here as plain
// functions over one state; only what differs is virtual.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr int screenRows = 25;
constexpr int screenCols = 80;
constexpr int screenCells = screenRows * screenCols;

// One text cell as the adapter stores it: code-page-437 character, PC attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// Video memory and the hardware cursor. What is in `cells` is the screen:
// the program writes and reads it directly, reading back is exact.
struct Video {
    std::array<Cell, screenCells> cells{};
    int cursorRow = 0;
    int cursorCol = 0;
    bool cursorVisible = false;
    // Colour adapter (segment B800h) or monochrome (B000h); fixed at start-up.
    bool color = true;
};
extern Video video;

// How a monochrome screen shows an attribute, as a monochrome PC does: the
// intensity bit bold, foreground 1 underlined, a light background (one with
// green in it: green, cyan, brown, light grey) in reverse video, bit 7
// blinking; black on black shows nothing. Two attributes with the same value
// look the same there.
namespace mono {
constexpr uint8_t bold = 1, underline = 2, reverse = 4, blink = 8, invisible = 16;
}
constexpr uint8_t monoLook(uint8_t attr) {
    if ((attr & 0x77) == 0)
        return static_cast<uint8_t>(mono::invisible | (attr & 0x80 ? mono::blink : 0));
    uint8_t look = 0;
    if (attr & 0x08) look |= mono::bold;
    if ((attr & 0x07) == 1) look |= mono::underline;
    if (attr & 0x20) look |= mono::reverse;
    if (attr & 0x80) look |= mono::blink;
    return look;
}

inline Cell& cellAt(int row, int col) {
    return video.cells[(row * screenCols + col) % screenCells];
}

// A BIOS key pair: character code in the low byte, scan code in the high byte.
using Key = uint16_t;
constexpr Key makeKey(uint8_t ch, uint8_t scan) {
    return static_cast<Key>(scan << 8 | ch);
}
constexpr uint8_t keyChar(Key k) {
    return static_cast<uint8_t>(k & 0xFF);
}
constexpr uint8_t keyScan(Key k) {
    return static_cast<uint8_t>(k >> 8);
}

namespace keys {
constexpr Key enter = 0x1C0D, esc = 0x011B, backspace = 0x0E08, tab = 0x0F09, space = 0x3920;
constexpr Key home = 0x4700, up = 0x4800, pageUp = 0x4900, left = 0x4B00, right = 0x4D00,
              end = 0x4F00, down = 0x5000, pageDown = 0x5100, ins = 0x5200, del = 0x5300;
constexpr Key f1 = 0x3B00, f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00, f6 = 0x4000,
              f7 = 0x4100, f8 = 0x4200, f9 = 0x4300, f10 = 0x4400;
// BIOS scan codes of the letter keys, A to Z.
constexpr uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr Key alt(char letter) {
    return makeKey(0, letterScan[(letter | 0x20) - 'a']);
}
constexpr Key ctrl(char letter) {
    return makeKey(static_cast<uint8_t>((letter | 0x20) - 'a' + 1),
                   letterScan[(letter | 0x20) - 'a']);
}
}  // namespace keys

// The BIOS key pair of an ASCII character typed on a US keyboard.
Key asciiKey(uint8_t ch);

// ---- Type-ahead buffer (15 keys, like the BIOS's) --------------------------

constexpr int typeAheadSize = 15;
struct TypeAhead {
    Key keys[typeAheadSize]{};
    int head = 0;
    int count = 0;
};
extern TypeAhead typeAhead;

// Looks without taking. Cheap: the machine is asked for new input at most
// about once a millisecond.
bool peekKey(Key& key);
// Waits for a key and takes it.
Key readKey();
// Empties the buffer, and drops whatever the terminal delivered but was not
// yet decoded.
void flushKeys();
// Machines put decoded keys here; a full buffer drops the key.
void pushKey(Key key);
// The machine holds input it has not decoded yet (a lone Esc waiting to be
// told from a sequence): a key may be on its way, settled at this time of
// the host's monotonic clock (microseconds); 0 when nothing waits.
extern uint64_t inputUndecodedUntil;
// Keys in the buffer now, without asking the machine for new input: a few
// instructions, for a loop that looks after every printer byte.
inline int keysWaiting() {
    return typeAhead.count;
}

// ---- Mouse driver model -----------------------------------------------------

struct MouseDriver {
    bool present = false;   // the machine can report a mouse and reset found it
    int x = 0, y = 0;       // pointer, driver units (8 per column and per row)
    uint8_t buttons = 0;    // raw bits: 1 left, 2 right, 4 middle
    uint16_t presses[3]{};  // presses per button since the last query
    // Wheel notches since the last query, as the wheel drivers of the PC
    // count them: towards the user (scrolling down) positive.
    int wheel = 0;
    int hideCounter = -1;  // pointer shown while 0
    int xMin = 0, xMax = 639, yMin = 0, yMax = 199;
    bool textPointer = false;  // software text pointer selected
};
extern MouseDriver mouse;

// Driver function 00h: returns the number of buttons, 0 when there is no mouse.
int mouseDriverReset();
void mouseDriverShow();
void mouseDriverHide();
void mouseDriverSetPos(int x, int y);
void mouseDriverSetRangeX(int min, int max);
void mouseDriverSetRangeY(int min, int max);
// Driver function 05h: presses of one button since the last call.
uint16_t mouseDriverPresses(int button);
// Machines report the pointer here: cell position and raw button bits.
void mouseEvent(int col, int row, uint8_t buttons);
// The wheel turned by `notches` (down positive) with the pointer on a cell.
void mouseWheel(int col, int row, int notches);
// The notches since the last call.
int mouseDriverWheel();
bool mousePointerVisible();

// ---- Clock, delays, sound ----------------------------------------------------

struct DateTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
DateTime now();
// Pauses, paced by time. One short delay is 50 ms; one iteration of the
// busy loops the program counts is 50 ms / 60,000.
void delayMicros(uint64_t micros);
void delayLoops(uint64_t iterations);
// The microseconds of `iterations` of those loops.
constexpr uint64_t loopMicros(uint64_t iterations) {
    return iterations * 50000 / 60000;
}
// The machine's monotonic clock, in microseconds.
uint64_t monotonicMicros();
void bell();
// The beep: the bell, and the program held up for as long as the PC
// speaker's falling chirp took.
void chirp();

// ---- Waiting and presentation ----------------------------------------------

// Called by every poll that found no input. Presents the screen when the
// program has begun to wait (or every 30 ms while it is busy) and, once polls
// keep finding nothing, sleeps a little in the machine until input arrives.
void idlePoll();
// Marks real work (a printer byte, a file read) so that a busy loop that also
// peeks at the keyboard is not taken for waiting. Only a flag: the time of
// the work is taken at the next empty poll, which looks at the clock anyway.
extern bool busyMarked;
inline void noteBusy() {
    busyMarked = true;
}
// Shows the video memory now.
void present();

// ---- Printer ports ---------------------------------------------------------

// A parallel port that only gathers what it is sent into a block of memory
// (a file or a FIFO: always ready, its bytes written a block at a time). A
// machine with such a port shows its block here, so that the status read and
// the byte of a print job are a few instructions, not two calls through the
// machine: while `ready`, the status is `readyStatus`, and a byte goes into
// `data` while `used < room`. Anything else (a full block, a block held back,
// a device that reports its own status) is the machine's. `room` is 0 while
// the port is not ready, and `readyStatus` always reads ready (no error, no
// paper end): so room left in the block alone says that bytes may go into
// it, as many as there is room for.
struct GatheringPort {
    uint8_t* data = nullptr;
    size_t used = 0;
    size_t room = 0;     // 0 while every byte must go to the machine
    bool ready = false;  // open, gathering, and holding no unwritten block
    uint8_t readyStatus = 0;
};
// The installed machine's gathering port, or one that is never ready.
extern GatheringPort* gatheringPort;
// The same for the DOS printer device: a block with room takes its bytes.
extern GatheringPort* dosGatheringPort;

// First parallel port: status register (bit 3 error line, 1 = no error;
// bit 5 paper end) and the BIOS print call.
uint8_t machineParallelStatus();
void machineParallelWrite(uint8_t byte);
inline uint8_t parallelStatus() {
    const GatheringPort& port = *gatheringPort;
    return port.ready ? port.readyStatus : machineParallelStatus();
}
inline void parallelWrite(uint8_t byte) {
    noteBusy();
    GatheringPort& port = *gatheringPort;
    if (port.used < port.room)
        port.data[port.used++] = byte;
    else
        machineParallelWrite(byte);
}
// Why the first parallel port reads not ready now ("/dev/lp0: No such
// file or directory"), or empty when it does not know.
std::string parallelPortFault();
// DOS printer device (function 05h).
void dosPrinterWrite(uint8_t byte);
// A printer fault that the spooler reported after the last burst of DOS
// printer output, or empty. Taking it clears it.
std::string takePrinterFault();
// A print job begins and ends: the printer keeps it in one piece (one
// spooler job, one printout) through every question it asks; what its
// printer could not do with it is kept for takePrinterFault.
void beginPrintJob();
// The name of a file the job prints (the first one names a printout that
// has no path of its own).
void namePrintJob(const std::string& printed);
void endPrintJob();
// A print job was stopped before its end (a stop asked for, a printer that
// failed, a file that could not be read): a printer that keeps a job as one
// piece drops it, so a printout is whole or not there at all; what went to
// a printer or a spooler stays printed.
void abandonPrintJob();
// The printer's output goes into this host file (a port or device file).
bool printsInto(const std::string& hostPath);

// ---- The machine ------------------------------------------------------------

class Machine {
  public:
    virtual ~Machine() = default;
    // Decode pending input into pushKey / mouseEvent. With waitMicros > 0
    // the machine may sleep up to that long for input to arrive.
    virtual void pollInput(uint64_t waitMicros) = 0;
    // Drop input that arrived but was not decoded yet.
    virtual void discardInput() = 0;
    virtual void present() = 0;
    virtual uint64_t monotonicMicros() = 0;
    virtual DateTime localTime() = 0;
    virtual void sleepMicros(uint64_t micros) = 0;
    virtual void bell() = 0;
    virtual bool mouseSupported() = 0;
    virtual uint8_t parallelStatus() = 0;
    virtual void parallelWrite(uint8_t byte) = 0;
    // The parallel port's gathering block, when it has one (see
    // GatheringPort), else null. Asked once, when the machine is installed:
    // the block must stay as long as the machine does. A machine that must
    // see every status read and every byte (the test machine) has none.
    virtual GatheringPort* parallelGathering() { return nullptr; }
    // The same for the DOS printer device.
    virtual GatheringPort* dosPrinterGathering() { return nullptr; }
    virtual void dosPrinterWrite(uint8_t byte) = 0;
    // Why the parallel port reads not ready, in the system's words, or empty.
    virtual std::string parallelFault() { return {}; }
    // The program has started to wait for the user: a burst of DOS printer
    // output is over. Returns a refusal reason, or empty.
    virtual std::string endPrinterBurst() { return {}; }
    // A print job begins (before its setup codes): until it ends, a wait
    // for the user ends no spooler job.
    virtual void beginPrintJob() {}
    // The name of a file the print job prints.
    virtual void namePrintJob(const std::string& printed) { (void)printed; }
    // A print job has ended, from its setup codes to its end code: a
    // printer that keeps a job as one piece (a printout file) finishes it.
    // Returns a refusal reason, or empty.
    virtual std::string endPrintJob() { return {}; }
    // The print job was stopped: a printout under way is dropped.
    virtual std::string abandonPrintJob() { return {}; }
    // Whether the printer output is appended to this host file: printing it
    // would read what it writes and grow without end.
    virtual bool printsInto(const std::string& hostPath) {
        (void)hostPath;
        return false;
    }
    // The program ends: what the printers were handed goes out, waiting a
    // little for a printer that is slow to take it, never for ever.
    // Returns what could not be printed, or empty.
    virtual std::string endPrinters() { return endPrinterBurst(); }
    // The program is about to end with this status: give the terminal back.
    // (The test machine throws here instead, so a test sees the exit.)
    virtual void shutdown(int status) { (void)status; }
};

Machine& machine();
void setMachine(Machine* m);

// ---- Stop requests and ending signals ----------------------------------------

// SIGTERM, SIGHUP, SIGINT and SIGQUIT do not end the program inside their
// handler: the handler only notes the signal here and wakes every wait of
// the machine (the terminal, a printer that takes no bytes), and the
// machine's next look for input ends the program with endBySignal, so that
// the printer gets what it was handed and the terminal is given back from
// the program's own flow. A second such signal, or a program that does not
// look for input within a few seconds, ends at once from the handler.
// Faults (SIGSEGV and the rest) always end at once.
extern volatile std::sig_atomic_t endSignal;
// Set by a signal handler that asks the program to stop its work (the
// companion's SIGINT and SIGTERM): waits of the machine end at once.
extern volatile std::sig_atomic_t waitsCut;
// Async-signal-safe: sets waitsCut and wakes a wait in progress.
void wakeWaits();
// The read end of the pipe that wakeWaits and SIGWINCH write to, for a
// poll() that must wake for them; -1 until installEndingSignals.
int wakeFd();
void drainWake();
// Installs the handlers of the ending signals. `giveBack` runs inside a
// handler before the program ends there (async-signal-safe); may be null.
// Signals ignored at start (a background start) stay ignored.
void installEndingSignals(void (*giveBack)());
// Sets SIGTSTP and SIGCONT to mark their flag and wake the waits: the
// machine gives the terminal back and stops from its own flow, and takes
// the terminal again when continued.
void installJobControlSignals(volatile std::sig_atomic_t* stopFlag,
                              volatile std::sig_atomic_t* continueFlag);
// Stops the process as SIGTSTP does by default; returns once continued.
void stopProcess();
// Sets SIGWINCH to wake the waits and mark `flag`.
void installResizeSignal(volatile std::sig_atomic_t* flag);
// A resize, a stop or a continue is waiting for the machine to act on it.
bool signalsPending();
// Set where something waits on the program's next look for input: a
// printer that lets bytes through only until then, for a key or a stop.
// That look asks the machine for input at once, whatever the pacing.
extern bool inputLookDue;
// Ends the program as the signal does: the printers get what they were
// handed (bounded in time), the machine gives the terminal back, and the
// process ends by the signal (128 + signo, also when it is ignored).
[[noreturn]] void endBySignal(int signo);
// Run once by endBySignal before the printers get their last bytes, when
// set: a print job under way leaves the printer as its end puts it.
extern void (*beforeEndBySignal)();
// How the program ends when the user asks to leave where its screen cannot
// be shown (Ctrl-C, q or Esc at the line asking for a larger terminal): the
// interactive program's quit. Null: such keys are dropped like any other.
extern void (*quitAsked)();
// The last step of it: the signal's own end, with the handler found at
// start where there was one (a sanitizer's), else the default.
[[noreturn]] void endProcessBySignal(int signo);

// Ends the process: the machine gives the terminal back first, then the
// lines kept with addExitMessage go to standard error, where they stay in
// sight on the main screen.
[[noreturn]] void exitProgram(int status);
void addExitMessage(const std::string& line);
// The lines kept for the exit so far.
const std::string& exitMessages();

// ---- The file buffer -------------------------------------------------------------

// One buffer shared by the print job, the page count, the redirect, the viewer
// and the settings lookup; whoever uses it fills it anew.
constexpr uint32_t fileBufferSize = 47100;
extern uint8_t fileBuffer[fileBufferSize];

// ---- Program state reset ----------------------------------------------------

// Every subsystem registers how to put its state back to the start; tests call
// resetAllState() before each case.
struct StateReset {
    explicit StateReset(void (*fn)());
};
void resetAllState();

}  // namespace platform
