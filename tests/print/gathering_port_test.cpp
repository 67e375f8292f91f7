// A parallel port that gathers into a block (a file or a FIFO) is written by
// the print job and the companion without a call through the machine. What
// reaches such a port must be exactly what a port read byte by byte gets,
// whatever the settings, and keys and stop signals must end a print after
// the same byte.
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "browser/cells.h"
#include "companion/companion.h"
#include "platform/variant.h"
#include "print/byte_rules.h"
#include "print/preview.h"
#include "print/print_job.h"
#include "print/print_support.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace qmtest {
namespace {

using namespace printing;
using platform::keys::esc;

// The test machine with a port that gathers into a small block, so that the
// block fills often and in the middle of lines. A full block goes out with
// the byte that found it full, through the test machine's own port (keys
// scripted at that byte arrive then); `afterSlowByte` runs after it.
class GatheringMachine : public TestMachine {
  public:
    explicit GatheringMachine(size_t blockSize) : block_(blockSize) {
        port_.data = block_.data();
        port_.room = blockSize;
        port_.ready = true;
        port_.readyStatus = 0x98;
    }
    platform::GatheringPort* parallelGathering() override { return &port_; }
    void parallelWrite(uint8_t byte) override {
        flush();
        TestMachine::parallelWrite(byte);
        ++slowBytes;
        if (afterSlowByte) afterSlowByte(lptBytes.size() - 1);
        // A printer that holds a block back: the block has no room for the
        // next bytes, each goes through the machine.
        if (holdBytes != 0) {
            if (heldLeft != 0 && --heldLeft == 0) port_.room = block_.size();
            if (heldLeft == 0 && slowBytes % 3 == 0) {
                heldLeft = holdBytes;
                port_.room = 0;
            }
        }
    }
    std::string endPrinterBurst() override {
        flush();
        return TestMachine::endPrinterBurst();
    }
    void flush() {
        if (port_.room == 0 && port_.used != 0) gatheredWithoutRoom = true;
        for (size_t i = 0; i < port_.used; ++i) TestMachine::parallelWrite(block_[i]);
        port_.used = 0;
    }

    size_t slowBytes = 0;
    std::function<void(size_t index)> afterSlowByte;
    // Every third byte through the machine holds the block back for this
    // many bytes; bytes gathered while it had no room are a fault.
    size_t holdBytes = 0, heldLeft = 0;
    bool gatheredWithoutRoom = false;

  private:
    std::vector<uint8_t> block_;
    platform::GatheringPort port_;
};

// The same for the DOS printer device of the other build.
class DosGatheringMachine : public TestMachine {
  public:
    explicit DosGatheringMachine(size_t blockSize) : block_(blockSize) {
        port_.data = block_.data();
        port_.room = blockSize;
    }
    platform::GatheringPort* dosPrinterGathering() override { return &port_; }
    void dosPrinterWrite(uint8_t byte) override {
        flush();
        TestMachine::dosPrinterWrite(byte);
        ++slowBytes;
    }
    std::string endPrinterBurst() override {
        flush();
        return TestMachine::endPrinterBurst();
    }
    void flush() {
        for (size_t i = 0; i < port_.used; ++i) TestMachine::dosPrinterWrite(block_[i]);
        port_.used = 0;
    }

    size_t slowBytes = 0;

  private:
    std::vector<uint8_t> block_;
    platform::GatheringPort port_;
};

constexpr size_t blockSize = 61;
// The tenth byte that finds the block full (each takes the block's place),
// past the header box, in the text.
constexpr size_t slowByte = 10 * (blockSize + 1) - 1;

// Text that touches every rule: words and runs of blanks, lines past 80
// columns, empty lines and lines of blanks in runs, lone CRs and LFs, tabs,
// controls, form feeds, 7Fh and box graphics; every byte value; plain runs
// of every length up to a line of 80, each ended by each kind of
// byte that takes a rule; longer than two reads of the file, with a CR LF
// cut by the end of the first read, so runs also meet the end of a read.
Bytes hostileText() {
    static const char* pieces[] = {
        "printer", " ",    "  ",   "page", "\r\n", "\r\n\r\n\r\n", "\n",       "\r",
        "\t",      "\x1B", "\x01", "\x0C", "\x7F", "\xC9\xCD\xBB", "\xB3\x82", "    \r\n",
    };
    Bytes out;
    for (int b = 0; b < 256; ++b) out += static_cast<char>(b);
    out += "\r\n";
    static const char* enders[] = {"\r\n", "\x0C", "\x1B", "\n", "\r", "\x80", "\x7F", "\t"};
    for (size_t length = 1; length <= 80; ++length)
        for (const char* ender : enders) out += Bytes(length, length % 5 ? 'q' : ' ') + ender;
    // Lines that wrap once or twice, ending just before, at and after the
    // wrap, of letters and of blanks alone.
    for (size_t length : {79, 80, 81, 82, 159, 160, 161, 162, 241})
        for (char fill : {'w', ' '}) out += Bytes(length, fill) + "\r\n";
    // Lines of blanks but for one letter, on either side of a block's edge,
    // between runs of empty lines.
    for (size_t blanks : {15, 16, 17, 31, 47, 63, 64, 65, 79})
        out += Bytes(blanks, ' ') + "q\r\n\r\n\r\n\r\n";
    uint32_t seed = 7;
    while (out.size() < 120000) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = seed >> 16;
        if (r % 23 == 0)
            out += Bytes(81 + r % 150, static_cast<char>('a' + r % 26)) + "\r\n";
        else
            out += pieces[r % 16];
    }
    out.replace(print::printChunkSize - 1, 2, "\r\n");
    return out;
}

struct Settings {
    std::string what;
    uint8_t mode, filter, box, numbers, headerOff, imitate;
};

// Every print mode with the filter, box translation, line numbers and the
// header each on and off.
std::vector<Settings> everySetting() {
    std::vector<Settings> all;
    for (uint8_t mode = 1; mode <= 3; ++mode)
        for (uint8_t bits = 0; bits < 16; ++bits) {
            Settings s{"mode " + std::to_string(mode),
                       mode,
                       static_cast<uint8_t>(bits & 1),
                       static_cast<uint8_t>(bits >> 1 & 1),
                       static_cast<uint8_t>(bits >> 2 & 1),
                       static_cast<uint8_t>(bits >> 3 & 1),
                       static_cast<uint8_t>((bits + mode) % 3 == 0)};
            for (auto [on, name] : {std::pair{s.filter, ", filter"},
                                    {s.box, ", box"},
                                    {s.numbers, ", line numbers"},
                                    {!s.headerOff, ", header"},
                                    {s.imitate, ", imitate"}})
                if (on) s.what += name;
            all.push_back(s);
        }
    return all;
}
const std::vector<Settings> table = everySetting();

class GatheringPortTest : public MachineTest {
  protected:
    void TearDown() override {
        variant::dosDeviceBuild = false;
        MachineTest::TearDown();
    }
    void use(const Settings& s) {
        settings::SettingsRecord& r = settings::record;
        r.printMode = s.mode;
        r.filterOn = s.filter;
        r.userBoxGraphicsOn = s.box;
        r.lineNumbersOn = s.numbers;
        r.headerOff = s.headerOff;
        r.imitateOn = s.imitate;
    }

    // One print job of A.TXT on `machine`, from fresh state; the bytes sent.
    Bytes printJobOn(TestMachine& machine, const Settings& s) {
        platform::setMachine(&machine);
        freshState();
        use(s);
        putFileCell(0, "A.TXT", browser::statusMarked);
        cursorOnCell(0);
        print::printJob();
        platform::setMachine(&m);
        if (auto* g = dynamic_cast<DosGatheringMachine*>(&machine)) g->flush();
        return bytesOf(variant::dosDeviceBuild ? machine.prnBytes : machine.lptBytes);
    }

    // One companion run for A.TXT on `machine` with these settings saved.
    Bytes companionOn(TestMachine& machine, const Settings& s, int& status) {
        platform::setMachine(&machine);
        freshState();
        use(s);
        tree.file("quil5.dat", std::string_view(reinterpret_cast<const char*>(&settings::record),
                                                sizeof settings::record));
        companion::state.givenName = companion::state.dosName = "A.TXT";
        status = companion::companionMain();
        if (auto* g = dynamic_cast<GatheringMachine*>(&machine)) g->flush();
        platform::setMachine(&m);
        return bytesOf(machine.lptBytes);
    }
};

// A block that fills in the middle of lines, and one with room for the
// engine's whole blocks of 64.
constexpr size_t blockSizes[] = {blockSize, 4096};

TEST_F(GatheringPortTest, PrintJobAndCompanionSendWhatAByteByBytePortGets) {
    tree.file("A.TXT", hostileText());
    for (const size_t size : blockSizes)
        for (const Settings& s : table) {
            SCOPED_TRACE(s.what + ", block of " + std::to_string(size));
            TestMachine byByte;
            GatheringMachine gathering(size);
            Bytes expected = printJobOn(byByte, s);
            Bytes got = printJobOn(gathering, s);
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected)
                << "print job: first difference at byte "
                << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                       got.begin();
            // The block took the bytes, not the machine.
            EXPECT_LT(gathering.slowBytes, got.size() / (blockSize / 2));

            TestMachine byByteToo;
            GatheringMachine gatheringToo(size);
            int statusByByte = -1, statusGathering = -1;
            expected = companionOn(byByteToo, s, statusByByte);
            got = companionOn(gatheringToo, s, statusGathering);
            EXPECT_EQ(statusGathering, companion::printed);
            EXPECT_EQ(statusByByte, companion::printed);
            EXPECT_TRUE(got == expected)
                << "companion: first difference at byte "
                << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                       got.begin();
        }
}

TEST_F(GatheringPortTest, NumbersOfSixAndSevenPlacesGoIntoTheBlockAsByteByByte) {
    // Past 99,999 the numbers take more places, through every carry up to
    // 1,000,000 and on; kept and dropped empty lines among them.
    Bytes text;
    text.reserve(3'200'000);
    for (int i = 0; i < 1'000'050; ++i)
        text += i % 7 == 3 ? "\r\n" : i % 11 == 5 ? "\r\n\r\n\r\n" : "x\r\n";
    tree.file("A.TXT", text);
    for (const bool dosDevice : {false, true})
        for (const uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
            SCOPED_TRACE(std::string(dosDevice ? "DOS device" : "port") + ", mode " +
                         std::to_string(mode));
            variant::dosDeviceBuild = dosDevice;
            const Settings s{"numbers", mode, 0, 0, 1, 1, 0};
            TestMachine byByte;
            Bytes expected = printJobOn(byByte, s);
            Bytes got;
            if (dosDevice) {
                DosGatheringMachine gathering(4096);
                got = printJobOn(gathering, s);
            } else {
                GatheringMachine gathering(4096);
                got = printJobOn(gathering, s);
                EXPECT_LT(gathering.slowBytes, got.size() / 1000);
            }
            if (mode == 1) {
                EXPECT_NE(expected.find("1000000 x"), Bytes::npos);
            }
            EXPECT_TRUE(got == expected)
                << "first difference at byte "
                << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                       got.begin();
        }
}

TEST_F(GatheringPortTest, KeyOrStopSignalEndsThePrintAfterTheSameByte) {
    tree.file("A.TXT", hostileText());
    const Settings& s = table[16 + 7];  // mode 2, filter, box, line numbers, header
    {
        SCOPED_TRACE("Esc, then Esc at the prompt: the print job ends");
        TestMachine byByte;
        GatheringMachine gathering(blockSize);
        for (TestMachine* machine :
             {static_cast<TestMachine*>(&byByte), static_cast<TestMachine*>(&gathering)}) {
            machine->keyAtLptByte(slowByte, esc);
            machine->pushKey(esc);
        }
        Bytes expected = printJobOn(byByte, s);
        Bytes got = printJobOn(gathering, s);
        EXPECT_EQ(escaped(got), escaped(expected));
        EXPECT_LT(expected.size(), slowByte + 64);
    }
    {
        SCOPED_TRACE("Esc in the companion");
        TestMachine byByte;
        GatheringMachine gathering(blockSize);
        byByte.keyAtLptByte(slowByte, esc);
        gathering.keyAtLptByte(slowByte, esc);
        int statusByByte = -1, statusGathering = -1;
        Bytes expected = companionOn(byByte, s, statusByByte);
        Bytes got = companionOn(gathering, s, statusGathering);
        EXPECT_EQ(statusByByte, companion::stopped);
        EXPECT_EQ(statusGathering, companion::stopped);
        EXPECT_EQ(escaped(got), escaped(expected));
    }
    {
        SCOPED_TRACE("SIGTERM in the companion");
        // The byte-by-byte port sees the signal come after the same byte.
        class SignalAfterByte : public TestMachine {
          public:
            void parallelWrite(uint8_t byte) override {
                TestMachine::parallelWrite(byte);
                if (lptBytes.size() - 1 == slowByte) std::raise(SIGTERM);
            }
        } byByte;
        GatheringMachine gathering(blockSize);
        gathering.afterSlowByte = [](size_t index) {
            if (index == slowByte) std::raise(SIGTERM);
        };
        Bytes expected, got;
        int statusByByte = -1, statusGathering = -1;
        for (TestMachine* machine :
             {static_cast<TestMachine*>(&byByte), static_cast<TestMachine*>(&gathering)}) {
            companion::installStopSignals();
            (machine == &byByte ? expected : got) =
                companionOn(*machine, s, machine == &byByte ? statusByByte : statusGathering);
        }
        EXPECT_EQ(statusByByte, companion::stopped);
        EXPECT_EQ(statusGathering, companion::stopped);
        EXPECT_EQ(escaped(got), escaped(expected));
    }
}

uint32_t pageEnds = 0;

// The count's counters after each slice of the text, and its page ends.
std::vector<std::string> countSlices(const Bytes& text, const Settings& s, bool byRuns) {
    print::job = print::JobState{};
    pageEnds = 0;
    const print::RunMode counting{[] { ++pageEnds; }, false};
    if (s.headerOff == 0) print::job.pageLineCount = 5;
    const volatile std::sig_atomic_t never = 0;
    std::vector<std::string> states;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();) {
        // Slices of many sizes, so that they end anywhere in a line.
        const uint32_t n = static_cast<uint32_t>(
            std::min<size_t>(text.size() - at, 97 + states.size() * 389 % 1100));
        if (byRuns)
            for (uint32_t done = 0; done < n;)
                done += print::printByteRulesRun(bytes + at + done, n - done, never, counting);
        else
            for (uint32_t i = 0; i < n; ++i) print::printByteRules(bytes[at + i], counting);
        at += n;
        const print::JobState& j = print::job;
        states.push_back(std::to_string(pageEnds) + " " + std::to_string(j.pageLineCount) + " " +
                         std::to_string(j.columnCount) + " " + std::to_string(j.blankRunCount));
    }
    return states;
}

TEST_F(GatheringPortTest, PageCountAgreesWithTheRulesByteByByte) {
    const Bytes text = hostileText();
    tree.file("A.TXT", text);
    for (const Settings& s : table) {
        if (s.numbers) continue;  // the count has no line numbers
        SCOPED_TRACE(s.what);
        freshState();
        use(s);
        const std::vector<std::string> byBytes = countSlices(text, s, false);
        const std::vector<std::string> byRuns = countSlices(text, s, true);
        EXPECT_EQ(byRuns, byBytes);

        // The preview's count of the file is the same.
        putFileCell(0, "A.TXT", browser::statusPlain);
        cursorOnCell(0);
        browser::readCellName();
        bool stopped = true;
        EXPECT_EQ(print::countPages(stopped), 1 + pageEnds);
        EXPECT_FALSE(stopped);
    }
}

TEST_F(GatheringPortTest, TheDosPrinterDevicesBlockGetsWhatItGetsByteByByte) {
    tree.file("A.TXT", hostileText());
    variant::dosDeviceBuild = true;
    for (const Settings& s : table) {
        SCOPED_TRACE(s.what);
        TestMachine byByte;
        DosGatheringMachine gathering(s.mode == 2 ? blockSize : 4096);
        const Bytes expected = printJobOn(byByte, s);
        const Bytes got = printJobOn(gathering, s);
        EXPECT_TRUE(got == expected)
            << "first difference at byte "
            << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                   got.begin();
        EXPECT_LT(gathering.slowBytes, got.size() / (blockSize / 2));
    }
}

TEST_F(GatheringPortTest, ABlockHeldBackTakesNoBytesUntilItHasRoomAgain) {
    tree.file("A.TXT", hostileText());
    const Settings& s = table[16 + 7];  // mode 2, filter, box, line numbers, header
    TestMachine byByte;
    GatheringMachine gathering(4096);
    gathering.holdBytes = 200;
    const Bytes expected = printJobOn(byByte, s);
    const Bytes got = printJobOn(gathering, s);
    EXPECT_TRUE(got == expected);
    EXPECT_FALSE(gathering.gatheredWithoutRoom);
    // The block did take bytes between the holds.
    EXPECT_LT(gathering.slowBytes, got.size() / 4);
}

}  // namespace
}  // namespace qmtest
