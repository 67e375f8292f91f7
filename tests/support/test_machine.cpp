/*
 * Stands in for the user, the clock and the printers while the program runs inside the test
 * process. The script methods append events to script_, and pollInput takes them from the front
 * and passes them on to the platform layer as keys, mouse reports or test steps. Polls and delays
 * move the virtual time in micros, so nothing really sleeps. Printer bytes collect in vectors and
 * are cut into jobs by a start mark, file faults go in through the hook of the dos layer, and the
 * screen helpers turn the platform's cells into text to compare.
 */
#include "support/test_machine.h"

#include <filesystem>

#include "charset/cp437.h"
#include "ui/mouse.h"

namespace qmtest {

// ---- Script -------------------------------------------------------------------

TestMachine& TestMachine::pushKey(Key key) {
    Event e;
    e.keyValue = key;
    script_.push_back(e);
    return *this;
}

TestMachine& TestMachine::type(std::string_view text) {
    // The cast keeps a character above 0x7F in the range 128 to 255 where char is signed.
    for (char c : text) pushKey(platform::asciiKey(static_cast<uint8_t>(c)));
    return *this;
}

TestMachine& TestMachine::keys(std::initializer_list<Key> list) {
    for (Key k : list) pushKey(k);
    return *this;
}

TestMachine& TestMachine::press(int col, int row, uint8_t buttons) {
    Event e;
    e.kind = Event::mouse;
    e.col = col;
    e.row = row;
    e.buttons = buttons;
    script_.push_back(e);
    return *this;
}

TestMachine& TestMachine::release() {
    Event e;
    e.kind = Event::mouse;
    e.col = -1;  // where the pointer is
    script_.push_back(e);
    return *this;
}

TestMachine& TestMachine::move(int col, int row) {
    Event e;
    e.kind = Event::mouse;
    e.col = col;
    e.row = row;
    e.buttons = 0xFF;  // as they are
    script_.push_back(e);
    return *this;
}

TestMachine& TestMachine::click(int col, int row, uint8_t buttons) {
    press(col, row, buttons);
    // Marks the press just appended; pollInput makes the release when it plays it, so until then
    // the click counts as one pending event.
    script_.back().releaseNext = true;
    return *this;
}

TestMachine& TestMachine::wheel(int col, int row, int notches) {
    Event e;
    e.kind = Event::mouse;
    e.col = col;
    e.row = row;
    e.buttons = 0xFF;  // as they are
    e.wheel = notches;
    script_.push_back(e);
    return *this;
}

TestMachine& TestMachine::then(std::function<void()> step) {
    Event e;
    e.kind = Event::step;
    e.fn = std::move(step);
    script_.push_back(std::move(e));
    return *this;
}

void TestMachine::pollInput(uint64_t waitMicros) {
    // Each poll costs 50 virtual microseconds, so a program that only polls still sees time pass:
    // 40 polls make 2 ms.
    micros += 50;
    // A stop signal ends the program at its next look for input, as on a
    // terminal: here shutdown throws ProgramExited with 128 + the signal.
    if (const int signo = platform::endSignal; signo != 0) {
        // Cleared before the call, which leaves by an exception; left set, it would end the next
        // poll too.
        platform::endSignal = 0;
        platform::endBySignal(signo);
    }
    // A poll without a wait is a mere peek: time has moved on, but the script stays as it is.
    if (waitMicros == 0) return;
    ++waits;
    if (script_.empty()) throw ScriptEnded{};
    // Taken off the script before it is played, so a step may append events or throw without being
    // played again.
    Event e = std::move(script_.front());
    script_.pop_front();
    switch (e.kind) {
        case Event::key:
            platform::pushKey(e.keyValue);
            break;
        case Event::step:
            e.fn();
            break;
        case Event::mouse:
            // A release carries column -1 and so happens where the last event left the pointer.
            if (e.col >= 0) {
                mouseCol_ = e.col;
                mouseRow_ = e.row;
            }
            // After press(10, 5), move(12, 5) keeps button 1 and is reported as a drag to column
            // 12.
            if (e.buttons != 0xFF) mouseButtons_ = e.buttons;
            if (e.wheel != 0) {
                platform::mouseWheel(mouseCol_, mouseRow_, e.wheel);
                break;
            }
            platform::mouseEvent(mouseCol_, mouseRow_, mouseButtons_);
            // The release goes to the front, ahead of whatever was scripted after the click, and
            // takes the next wait.
            if (e.releaseNext) {
                Event up;
                up.kind = Event::mouse;
                up.col = -1;
                script_.push_front(up);
            }
            break;
    }
}

// ---- Clock and printers ---------------------------------------------------------

void TestMachine::sleepMicros(uint64_t us) {
    // Time moves before atSleep runs, so the callback sees the clock as it is after the delay.
    micros += us;
    sleeps.push_back(us);
    sleptMicros += us;
    if (atSleep) atSleep();
}

// The hook gives err for this kind of call and 0 for others. It holds copies, since it outlives
// this function.
void TestMachine::failFileCall(dos::HostCall call, int err) {
    dos::setFaultHook(
        [call, err](dos::HostCall c, const std::string&) { return c == call ? err : 0; });
}

void TestMachine::killAtFileCall(dos::HostCall call) {
    dos::setFaultHook([call](dos::HostCall c, const std::string&) -> int {
        if (c == call) throw ProgramKilled{};
        return 0;
    });
}

// Several keys may share an index; the multimap hands them out in the order they were added.
void TestMachine::keyAtLptByte(size_t index, Key key) {
    lptKeys_.emplace(index, key);
}

void TestMachine::parallelWrite(uint8_t byte) {
    // Taken before the byte is stored, so the first byte has index 0.
    size_t index = lptBytes.size();
    lptBytes.push_back(byte);
    auto [first, last] = lptKeys_.equal_range(index);
    for (auto it = first; it != last; ++it) platform::pushKey(it->second);
}

void TestMachine::dosPrinterWrite(uint8_t byte) {
    prnBytes.push_back(byte);
}

bool TestMachine::printsInto(const std::string& hostPath) {
    if (printerOutputFile.empty() || hostPath.empty()) return false;
    std::error_code ec;
    // Compares the files themselves, not the spelling of the paths, so a link matches. With the
    // error code a missing file gives false instead of an exception.
    return std::filesystem::equivalent(hostPath, printerOutputFile, ec);
}

std::string TestMachine::endPrinterBurst() {
    // Without new bytes there is no job, and a scripted refusal is kept for a later burst. After
    // bursts of 3 and 2 bytes the mark goes from 0 to 3 to 5.
    if (prnBytes.size() == prnBurstStart_) return {};
    prnJobs.emplace_back(prnBytes.begin() + static_cast<std::ptrdiff_t>(prnBurstStart_),
                         prnBytes.end());
    prnBurstStart_ = prnBytes.size();
    std::string reason;
    // The swap hands the reason over and empties the field, so one burst is refused; its bytes are
    // in prnJobs all the same.
    reason.swap(refuseNextPrnJob);
    return reason;
}

// ---- The screen as text -----------------------------------------------------------

std::string screenText(int row, int col, int rows, int cols) {
    // A glyph may take several bytes, so a byte offset in the result is not a column.
    std::string out;
    for (int r = row; r < row + rows; ++r) {
        if (r > row) out += '\n';
        for (int c = col; c < col + cols; ++c)
            charset::appendUtf8(out, charset::cp437ToUnicode[platform::cellAt(r, c).ch]);
    }
    return out;
}

std::string rowText(int row) {
    return screenText(row, 0, 1, platform::screenCols);
}

uint8_t attrAt(int row, int col) {
    return platform::cellAt(row, col).attr;
}

std::string attrsText(int row, int col, int rows, int cols, const std::map<uint8_t, char>& legend) {
    std::string out;
    for (int r = row; r < row + rows; ++r) {
        if (r > row) out += '\n';
        for (int c = col; c < col + cols; ++c) {
            auto it = legend.find(platform::cellAt(r, c).attr);
            // With a legend of 0x07 to '.' and 0x70 to '#', the attributes 07 70 1F read ".#?".
            out += it == legend.end() ? '?' : it->second;
        }
    }
    return out;
}

void fillScreen(uint8_t ch, uint8_t attr) {
    for (auto& cell : platform::video.cells) cell = {ch, attr};
}

// ---- Fixture without drives ------------------------------------------------------

void BareMachineTest::SetUp() {
    // Set before the reset, so that anything the reset asks of the machine reaches m.
    platform::setMachine(&m);
    platform::resetAllState();
}

void BareMachineTest::TearDown() {
    // m goes away with the fixture, and the platform must not keep a pointer to it.
    platform::setMachine(nullptr);
}

void MouseMachineTest::SetUp() {
    BareMachineTest::SetUp();
    ui::resetMouse();
    ui::mouseFullRange();
}

// Goes past the script: the report is made and read at once, and no wait is used up.
void MouseMachineTest::pointAt(int col, int row, uint8_t buttons) {
    platform::mouseEvent(col, row, buttons);
    ui::readMouse();
}

}  // namespace qmtest
