// The machine of a companion run without a terminal (from a script, a pipe,
// a scheduler): no screen to show, no keyboard, the local clock, and the
// printers of the terminal machine. Its boxes never wait, so nothing here
// ever has to wake a waiting program but a stop signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace platform {
class PrinterChannels;
}

namespace companion {

class ScriptMachine : public platform::Machine {
  public:
    ScriptMachine();
    ~ScriptMachine() override;
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    void pollInput(uint64_t waitMicros) override;
    void discardInput() override {}
    void present() override {}
    uint64_t monotonicMicros() override;
    platform::DateTime localTime() override;
    void sleepMicros(uint64_t micros) override;
    void bell() override {}
    bool mouseSupported() override { return false; }
    uint8_t parallelStatus() override;
    void parallelWrite(uint8_t byte) override;
    platform::GatheringPort* parallelGathering() override;
    void dosPrinterWrite(uint8_t byte) override;
    std::string endPrinterBurst() override;
    void beginPrintJob() override;
    void namePrintJob(const std::string& printed) override;
    std::string endPrintJob() override;
    bool printsInto(const std::string& hostPath) override;

  private:
    std::unique_ptr<platform::PrinterChannels> printers_;
    uint64_t clock_ = 0;
    uint32_t looks_ = 0;
};

}  // namespace companion
