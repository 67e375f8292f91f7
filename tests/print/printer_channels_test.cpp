// The terminal machine's printers on real files, FIFOs and devices.
#include "platform/printer_channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_machine.h"

namespace qmtest {
namespace {

using platform::PrinterChannels;

// The printer variables for one test.
class Environment {
  public:
    // A null argument unsets its variable, so a test that passes nullptr does not pick up a
    // printer from the shell that runs it.
    Environment(const char* lpt, const char* prn) {
        keep("QUILLMARK_LPT", lpt);
        keep("QUILLMARK_PRN", prn);
    }
    ~Environment() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void keep(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string before setenv or unsetenv runs, because the
        // pointer from getenv need not survive a change to the environment.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

  private:
    // An empty optional means the variable was not set, which differs from set to an empty string:
    // the destructor unsets the first and writes back the second.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string everyByte() {
    std::string s;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// Bit 3 must be set and bit 5 clear: 0x98 passes, 0x90 fails on bit 3 and 0xB8 fails on bit 5.
bool ready(uint8_t status) {
    return (status & 0x08) && !(status & 0x20);
}

class PrinterChannelsTest : public ::testing::Test {
  protected:
    TempTree tree;
};

TEST_F(PrinterChannelsTest, ParallelPortFileIsAppendedToByteForByte) {
    tree.file("lpt.out", "printed before\n");
    Environment env(tree.path("lpt.out").c_str(), nullptr);
    // 256 + 200000 + 256 = 200512 bytes. NUL, CR, LF and 1Ah stand at both ends, so a translated,
    // dropped or reordered byte shows in the comparison.
    const std::string bytes = everyByte() + std::string(200000, 'x') + everyByte();
    {
        // The inner scope makes the channels close before the last read of the file; the '!' is
        // written after endBurst, so closing has to deliver it.
        PrinterChannels channels;
        for (char c : bytes) {
            ASSERT_TRUE(ready(channels.parallelStatus()));
            channels.parallelWrite(static_cast<uint8_t>(c));
        }
        EXPECT_EQ(channels.endBurst(), "");
        EXPECT_EQ(tree.read("lpt.out"), "printed before\n" + bytes);
        channels.parallelWrite('!');
    }
    // What is still gathered goes out when the channels close.
    EXPECT_EQ(tree.read("lpt.out"), "printed before\n" + bytes + "!");
}

TEST_F(PrinterChannelsTest, MissingParallelPortIsNotReady) {
    Environment env(tree.path("no-such-port").c_str(), nullptr);
    PrinterChannels channels;
    uint8_t status = channels.parallelStatus();
    EXPECT_EQ(status & 0x08, 0);  // error line active
    EXPECT_EQ(status & 0x20, 0);  // no paper end
    channels.parallelWrite('x');
    EXPECT_EQ(channels.endBurst(), "");
    // A missing port is not created, unlike the QUILLMARK_PRN file below, which the first burst
    // makes.
    EXPECT_FALSE(tree.exists("no-such-port"));
}

TEST_F(PrinterChannelsTest, FifoIsReadyOnlyWithAReader) {
    const std::string fifo = tree.path("lpt.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Environment env(fifo.c_str(), nullptr);
    PrinterChannels channels;
    // Nobody reads the FIFO yet. An ordinary blocking open for writing would wait here for a
    // reader, so the status has to come back without waiting.
    EXPECT_FALSE(ready(channels.parallelStatus()));

    // O_NONBLOCK lets the read end open with no writer present; without it this single thread
    // could block before it reached the next status query.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(ready(channels.parallelStatus()));
    for (char c : std::string("through the pipe")) channels.parallelWrite(static_cast<uint8_t>(c));
    EXPECT_EQ(channels.endBurst(), "");
    // The text is 16 bytes and the buffer 64 zeroed ones, so what was read stays terminated for
    // the string comparison.
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 16);
    EXPECT_EQ(std::string(got), "through the pipe");

    // The reader goes away: the next block cannot go out; the port reads
    // off line (and the program lives on, without SIGPIPE).
    ::close(reader);
    for (int i = 0; i < 70000; ++i) channels.parallelWrite('y');
    EXPECT_FALSE(ready(channels.parallelStatus()));
    EXPECT_NE(channels.endBurst(), "");
}

TEST_F(PrinterChannelsTest, WriteFailureReadsOffLineAndIsReported) {
    // /dev/full opens like a working device but fails each write with ENOSPC, so the port looks
    // ready until bytes really go out.
    Environment env("/dev/full", nullptr);
    PrinterChannels channels;
    ASSERT_TRUE(ready(channels.parallelStatus()));
    // Enough bytes that some are written out before endBurst; the failure can then already be seen
    // in the status that follows, not just in the burst's result.
    for (int i = 0; i < 70000; ++i) channels.parallelWrite('z');
    EXPECT_FALSE(ready(channels.parallelStatus()));
    std::string fault = channels.endBurst();
    EXPECT_NE(fault.find("/dev/full"), std::string::npos) << fault;
    EXPECT_NE(fault.find("not printed"), std::string::npos) << fault;
    // Given up once reported: the next burst starts clean.
    EXPECT_TRUE(ready(channels.parallelStatus()));
    EXPECT_EQ(channels.endBurst(), "");
}

TEST_F(PrinterChannelsTest, DosPrinterFileIsMadeAndAppendedPerBurst) {
    Environment env(nullptr, tree.path("prn.out").c_str());
    PrinterChannels channels;
    for (char c : std::string("one")) channels.dosPrinterWrite(static_cast<uint8_t>(c));
    EXPECT_EQ(channels.endBurst(), "");
    EXPECT_EQ(tree.read("prn.out"), "one");
    // The second burst must extend the file and not replace it: 3 bytes from "one", then 256 more.
    for (char c : everyByte()) channels.dosPrinterWrite(static_cast<uint8_t>(c));
    EXPECT_EQ(channels.endBurst(), "");
    EXPECT_EQ(tree.read("prn.out"), "one" + everyByte());
}

TEST_F(PrinterChannelsTest, DosPrinterThatCannotBeOpenedIsReported) {
    // The parent directories do not exist, so the file cannot be made on demand as in the test
    // above.
    Environment env(nullptr, tree.path("no/such/dir/prn.out").c_str());
    PrinterChannels channels;
    channels.dosPrinterWrite('a');
    EXPECT_NE(channels.endBurst(), "");
    EXPECT_EQ(channels.endBurst(), "");  // nothing new: nothing to report
}

TEST_F(PrinterChannelsTest, SpoolerThatCannotBeReachedIsReported) {
    // A port where no spooler listens.
    Environment env(nullptr, "cups:nosuchqueue");
    // Calling keep directly puts a third variable under the same restore, so the CUPS setting does
    // not reach later tests.
    env.keep("CUPS_SERVER", "127.0.0.1:9");
    PrinterChannels channels;
    EXPECT_EQ(channels.endBurst(), "");  // no output, no job
    channels.dosPrinterWrite('a');
    std::string fault = channels.endBurst();
    // rfind with position 0 can match at the very start only, which makes this a prefix test; the
    // rest of the message is left open.
    EXPECT_EQ(fault.rfind("CUPS nosuchqueue: ", 0), 0u) << fault;
}

}  // namespace
}  // namespace qmtest
