#include "platform/script_machine.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/host_clock.h"
#include "platform/printer_channels.h"

namespace platform {

namespace {

// Every look for input, and every poll that finds none, looks at the clock:
// read on every look, the clock would cost more than the bytes printed
// between two looks. It is read afresh once in this many looks and after
// every pause; between two readings the clock stands still for a few
// microseconds of work, which no pacing of the machine minds (its finest
// step is a millisecond).
constexpr uint32_t looksPerReading = 256;

// Nothing waits for a user here; a loop that polls with a wait anyway rests
// this long at most per poll, and a signal ends the rest at once.
constexpr uint64_t longestRestMicros = 5000;

}  // namespace

ScriptMachine::ScriptMachine() : printers_(std::make_unique<PrinterChannels>()) {}
ScriptMachine::~ScriptMachine() = default;

void ScriptMachine::start() {
    platform::installEndingSignals(nullptr);
}

void ScriptMachine::pollInput(uint64_t waitMicros) {
    if (platform::endSignal != 0) platform::endBySignal(platform::endSignal);
    printers_->inputLooked();
    if (waitMicros > 0) sleepMicros(std::min(waitMicros, longestRestMicros));
}

uint64_t ScriptMachine::monotonicMicros() {
    if (looks_++ % looksPerReading == 0) clock_ = hostMonotonicMicros();
    return clock_;
}

DateTime ScriptMachine::localTime() {
    return hostLocalTime();
}

void ScriptMachine::sleepMicros(uint64_t micros) {
    // A signal cuts the pause short: the program then sees its request.
    timespec ts{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000 * 1000)};
    ::nanosleep(&ts, nullptr);
    looks_ = 0;
}

uint8_t ScriptMachine::parallelStatus() {
    return printers_->parallelStatus();
}
void ScriptMachine::parallelWrite(uint8_t byte) {
    printers_->parallelWrite(byte);
}
GatheringPort* ScriptMachine::parallelGathering() {
    return printers_->parallelGathering();
}
void ScriptMachine::dosPrinterWrite(uint8_t byte) {
    printers_->dosPrinterWrite(byte);
}
bool ScriptMachine::printsInto(const std::string& hostPath) {
    return printers_->writesInto(hostPath);
}

std::string ScriptMachine::endPrinterBurst() {
    return printers_->endBurst();
}
std::string ScriptMachine::parallelFault() {
    return printers_->parallelFault();
}
std::string ScriptMachine::endPrinters() {
    return printers_->endForExit();
}
void ScriptMachine::beginPrintJob() {
    printers_->beginJob();
}
void ScriptMachine::namePrintJob(const std::string& printed) {
    printers_->nameJob(printed);
}
std::string ScriptMachine::endPrintJob() {
    return printers_->endJob();
}
std::string ScriptMachine::abandonPrintJob() {
    return printers_->abandonJob();
}

}  // namespace platform
