// The test machine: the machine interface with a screen read back as text,
// scripted keys and mouse events, a virtual clock, counted delays and beeps,
// and printer ports whose bytes are captured and whose status is scripted.
//
// The script is played one event per wait: each time the program waits for
// the user (the machine is polled with a wait), the next event is delivered.
// When the program waits and the script is empty, ScriptEnded is thrown, so
// no test can hang on a screen that waits for ever.
//
// The program counts as waiting once a poll finds nothing 2 ms (virtual)
// after the last real work: a printer byte, a file read or write, a key or a
// click. A busy loop that peeks after every printer byte therefore never
// consumes the script (use keyAtLptByte for a key pressed while printing),
// but a peek before any work does. Keys can also be put straight into the
// type-ahead buffer with platform::pushKey, for type-ahead already waiting.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace qmtest {

using platform::Key;

// The program waited with nothing left in the script.
struct ScriptEnded {};
// The program was killed inside a host file call (killAtFileCall).
struct ProgramKilled {};
// The program ended through platform::exitProgram.
struct ProgramExited {
    int status;
};

class TestMachine : public platform::Machine {
  public:
    // ---- Script (each call appends; each event takes one wait) ----------
    TestMachine& pushKey(Key key);
    // One key per character, as typed on a US keyboard.
    TestMachine& type(std::string_view text);
    TestMachine& keys(std::initializer_list<Key> list);
    // Mouse: the pointer to the cell (col, row) with these buttons down
    // (1 left, 2 right, 4 middle).
    TestMachine& press(int col, int row, uint8_t buttons = 1);
    // All buttons up, the pointer where it is.
    TestMachine& release();
    // The pointer to the cell, the buttons as they are.
    TestMachine& move(int col, int row);
    // Press now, release at the next wait.
    TestMachine& click(int col, int row, uint8_t buttons = 1);
    // The wheel turned with the pointer on the cell: notches down positive.
    TestMachine& wheel(int col, int row, int notches);
    // Runs at a wait, with the screen as the program left it; may extend
    // the script.
    TestMachine& then(std::function<void()> step);
    size_t pendingEvents() const { return script_.size(); }
    // Waits the program has gone through (polls with a wait).
    int waits = 0;

    // ---- Clock, delays, sound --------------------------------------------
    uint64_t micros = 1'000'000;
    platform::DateTime clock{1991, 3, 7, 13, 5, 0};
    int beeps = 0;
    std::vector<uint64_t> sleeps;  // every delay, in microseconds
    uint64_t sleptMicros = 0;      // their sum
    // Runs at each delay, with the screen as it is then: what a notice
    // held up for a moment shows.
    std::function<void()> atSleep;
    int presents = 0;
    // Runs at every presentation, with the screen as it reaches the terminal.
    std::function<void()> onPresent;

    // ---- Mouse -----------------------------------------------------------
    // Whether the machine can report a mouse (read by the driver reset).
    bool hasMouse = true;

    // ---- Printers --------------------------------------------------------
    std::vector<uint8_t> lptBytes;  // parallel port
    std::vector<uint8_t> prnBytes;  // DOS printer device
    // Each burst of DOS printer output, ended when the program waits.
    std::vector<std::vector<uint8_t>> prnJobs;
    // Parallel-port status register before the next byte, given the bytes
    // written so far. Ready by default: no error (bit 3), paper present.
    std::function<uint8_t(size_t bytesSoFar)> lptStatus = [](size_t) { return uint8_t{0x98}; };
    // Puts a key into the type-ahead buffer as the parallel-port byte with
    // this index (from 0) is written: a key pressed while printing.
    void keyAtLptByte(size_t index, Key key);
    // The spooler refuses the next burst of DOS printer output with this
    // reason (reported once, then cleared).
    std::string refuseNextPrnJob;
    // The host file the printer output is appended to, as a real port file
    // would be; empty for none.
    std::string printerOutputFile;

    // ---- Files -----------------------------------------------------------
    // The file layer's next host calls of this kind (and every later one)
    // fail with `err`, as a full disk or a lost medium would make them.
    void failFileCall(dos::HostCall call, int err);
    // The program stops dead at the next host call of this kind, as a kill
    // or a power loss would stop it: ProgramKilled is thrown from inside
    // the file layer, and whatever it left on disk stays.
    void killAtFileCall(dos::HostCall call);

    // ---- Machine ---------------------------------------------------------
    void pollInput(uint64_t waitMicros) override;
    void discardInput() override {}
    void present() override {
        ++presents;
        if (onPresent) onPresent();
    }
    // Each look at the clock takes a microsecond, so a loop that only
    // watches the clock still sees time pass.
    uint64_t monotonicMicros() override { return micros++; }
    platform::DateTime localTime() override { return clock; }
    void sleepMicros(uint64_t us) override;
    void bell() override { ++beeps; }
    bool mouseSupported() override { return hasMouse; }
    uint8_t parallelStatus() override { return lptStatus(lptBytes.size()); }
    void parallelWrite(uint8_t byte) override;
    void dosPrinterWrite(uint8_t byte) override;
    std::string endPrinterBurst() override;
    bool printsInto(const std::string& hostPath) override;
    [[noreturn]] void shutdown(int status) override { throw ProgramExited{status}; }

  private:
    struct Event {
        enum Kind { key, mouse, step };
        Kind kind = key;
        Key keyValue = 0;
        int col = 0, row = 0;
        uint8_t buttons = 0;
        int wheel = 0;
        bool releaseNext = false;
        std::function<void()> fn;
    };
    std::deque<Event> script_;
    std::multimap<size_t, Key> lptKeys_;
    size_t prnBurstStart_ = 0;
    int mouseCol_ = 40, mouseRow_ = 12;
    uint8_t mouseButtons_ = 0;
};

// ---- The screen as text ------------------------------------------------------

// The region's characters as UTF-8 glyphs of code page 437, rows joined by '\n'.
std::string screenText(int row, int col, int rows, int cols);
// One whole row.
std::string rowText(int row);
uint8_t attrAt(int row, int col);
// The region's attributes, one character per cell from the legend (attribute
// to character); '?' for an attribute not in it. Rows joined by '\n'.
std::string attrsText(int row, int col, int rows, int cols, const std::map<uint8_t, char>& legend);
// Fills the whole screen with one character and attribute (a known background).
void fillScreen(uint8_t ch, uint8_t attr);

// ---- A temporary drive tree ----------------------------------------------------

class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    // The host path of a path relative to the root.
    std::string path(const std::string& rel) const;
    // Writes a file (parent directories made as needed); the modification
    // time in local time when given.
    void file(const std::string& rel, std::string_view contents,
              std::optional<platform::DateTime> mtime = std::nullopt);
    void dir(const std::string& rel);
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    // Makes the tree drive C, with `relDir` its current directory (the
    // process's working directory) and <root>/autoexec.bat its AUTOEXEC.BAT.
    void enter(const std::string& relDir = "");

  private:
    std::string root_;
};

// ---- The fixtures ------------------------------------------------------------

// Fresh program state and a fresh test machine `m`, no drives: for screens
// and keys that touch no file.
class BareMachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    TestMachine m;
};

// A bare machine whose mouse driver is reset, with the full range.
class MouseMachineTest : public BareMachineTest {
  protected:
    void SetUp() override;
    // The pointer on a cell with these raw buttons, as the driver reports
    // it, read by the program.
    static void pointAt(int col, int row, uint8_t buttons = 1);
};

// Fresh program state, a fresh test machine `m`, and a temporary tree `tree`
// entered as drive C.
class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts over inside one test (a table of cases): fresh program state
    // and drive C entered again, at `relDir`. The machine's counters and
    // captured bytes are left to the test.
    void freshState(const std::string& relDir = "");

    TestMachine m;
    TempTree tree;

  private:
    std::string savedCwd_;
};

}  // namespace qmtest
