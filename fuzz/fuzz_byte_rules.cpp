// The byte rules: the run engine over a gathering port sends exactly what
// the byte-by-byte rules send to a port read before every byte, stream for
// stream, for any text and any settings; counting only (the page count), it
// leaves the same counters and page ends, read by read; and the redirect's
// text rules give the same bytes a block or a byte at a time.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "print/byte_rules.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "settings/settings.h"

namespace {

// The test machine with a parallel port that gathers into a small block, so
// that the block fills in the middle of runs and lines.
class GatheringMachine : public qmtest::TestMachine {
  public:
    GatheringMachine() {
        port_.data = block_;
        port_.room = sizeof block_;
        port_.ready = true;
        port_.readyStatus = 0x98;
    }
    platform::GatheringPort* parallelGathering() override { return &port_; }
    void parallelWrite(uint8_t byte) override {
        flush();
        TestMachine::parallelWrite(byte);
    }
    void flush() {
        for (size_t i = 0; i < port_.used; ++i) TestMachine::parallelWrite(block_[i]);
        port_.used = 0;
    }

  private:
    uint8_t block_[37];
    platform::GatheringPort port_;
};

void useSettings(const uint8_t* s) {
    settings::SettingsRecord& r = settings::record;
    r.printMode = static_cast<uint8_t>(1 + s[0] % 3);
    r.filterOn = s[0] >> 2 & 1;
    r.userBoxGraphicsOn = s[0] >> 3 & 1;
    r.headerOff = 1;
    r.imitateOn = s[0] >> 4 & 1;
    r.lineNumbersOn = 0;
}

uint32_t pageEnds = 0;

// Count only: the page ends and the counters, after every read of `read`
// bytes, are the stream. Else the print job's pages.
print::RunMode countOnly(const uint8_t* s) {
    if (!(s[0] & 0x20)) return {};
    pageEnds = 0;
    if (s[0] & 0x40) print::job.pageLineCount = 5;
    return {[] { ++pageEnds; }, false};
}
void noteCounters(const uint8_t* s, std::vector<uint8_t>& out) {
    if (!(s[0] & 0x20)) return;
    const print::JobState& j = print::job;
    for (uint32_t v :
         {pageEnds, uint32_t{j.pageLineCount}, uint32_t{j.columnCount}, uint32_t{j.blankRunCount}})
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> 8 * k));
}
uint32_t readSize(const uint8_t* s) {
    return 1 + s[0] % 7 * 97u;
}

std::vector<uint8_t> byRuns(const uint8_t* s, const uint8_t* text, size_t n) {
    GatheringMachine machine;
    qmfuzz::Installed installed(machine);
    useSettings(s);
    const print::RunMode mode = countOnly(s);
    volatile std::sig_atomic_t stop = 0;
    std::vector<uint8_t> counters;
    for (size_t at = 0; at < n;) {
        const uint32_t read = static_cast<uint32_t>(std::min<size_t>(n - at, readSize(s)));
        for (uint32_t done = 0; done < read;)
            done += print::printByteRulesRun(text + at + done, read - done, stop, mode);
        at += read;
        noteCounters(s, counters);
    }
    machine.flush();
    machine.lptBytes.insert(machine.lptBytes.end(), counters.begin(), counters.end());
    return machine.lptBytes;
}

std::vector<uint8_t> byBytes(const uint8_t* s, const uint8_t* text, size_t n) {
    qmtest::TestMachine m;
    qmfuzz::Installed installed(m);
    useSettings(s);
    const print::RunMode mode = countOnly(s);
    std::vector<uint8_t> counters;
    for (size_t at = 0; at < n;) {
        const size_t read = std::min<size_t>(n - at, readSize(s));
        for (size_t i = 0; i < read; ++i) print::printByteRules(text[at + i], mode);
        at += read;
        noteCounters(s, counters);
    }
    m.lptBytes.insert(m.lptBytes.end(), counters.begin(), counters.end());
    return m.lptBytes;
}

}  // namespace

// The redirect's text rules over the whole text at once, and a byte at a
// time (too few bytes for a block: the rules byte by byte).
void textRulesAgree(const uint8_t* s, const uint8_t* text, size_t n) {
    qmtest::TestMachine m;
    qmfuzz::Installed installed(m);
    useSettings(s);
    std::vector<uint8_t> whole(n), single(n);
    print::TextRun a, b;
    whole.resize(print::textRulesRun(text, static_cast<uint32_t>(n), whole.data(), a));
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        kept += print::textRulesRun(text + i, 1, single.data() + kept, b);
    single.resize(kept);
    if (whole != single || a.blankRunCount != b.blankRunCount)
        qmfuzz::broken("text rules: blocks and bytes differ",
                       std::to_string(whole.size()) + " against " + std::to_string(single.size()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 20000) return 0;
    textRulesAgree(data, data + 1, size - 1);
    std::vector<uint8_t> runs = byRuns(data, data + 1, size - 1);
    std::vector<uint8_t> bytes = byBytes(data, data + 1, size - 1);
    if (runs != bytes)
        qmfuzz::broken("runs and bytes differ",
                       std::to_string(runs.size()) + " against " + std::to_string(bytes.size()));
    return 0;
}
