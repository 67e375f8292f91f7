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

class ScriptMachine : public Machine {
  public:
    ScriptMachine();
    ~ScriptMachine() override;
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    // Takes the ending signals, so that what the printer was handed goes
    // out when a signal ends the run.
    void start();

    void pollInput(uint64_t waitMicros) override;
    void discardInput() override {}
    void present() override {}
    uint64_t monotonicMicros() override;
    DateTime localTime() override;
    void sleepMicros(uint64_t micros) override;
    void bell() override {}
    bool mouseSupported() override { return false; }
    uint8_t parallelStatus() override;
    void parallelWrite(uint8_t byte) override;
    GatheringPort* parallelGathering() override;
    void dosPrinterWrite(uint8_t byte) override;
    std::string endPrinterBurst() override;
    std::string endPrinters() override;
    std::string parallelFault() override;
    void beginPrintJob() override;
    void namePrintJob(const std::string& printed) override;
    std::string endPrintJob() override;
    std::string abandonPrintJob() override;
    bool printsInto(const std::string& hostPath) override;

  private:
    std::unique_ptr<PrinterChannels> printers_;
    uint64_t clock_ = 0;
    uint32_t looks_ = 0;
};

}  // namespace platform
