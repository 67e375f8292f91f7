// The one loop that feeds a file through the byte rules: reads into the
// shared file buffer, runs of the rules between looks at the input, and the
// ends a run can come to. The print job, the companion and the page count
// each say only how big a read is, how often to look, and what a key does.
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/dos.h"
#include "platform/machine.h"
#include "print/byte_rules.h"

namespace print {

// What a key taken from the type-ahead buffer does to the feed.
enum class KeyReaction : uint8_t { goOn, stopFile, stopJob };

struct Feed {
    RunMode mode;
    uint32_t chunkSize;  // one read, at most the file buffer
    // The machine is asked for input after every lookBytes-th byte that
    // goes through it (a power of two). Bytes that only go into a gathering
    // block, or nowhere, cost a nanosecond or so each, not a system call:
    // for those it is every gatheredLookBytes-th (some microseconds apart;
    // each look reads the clock).
    uint32_t lookBytes;
    const volatile std::sig_atomic_t* stop;  // a stop signal, or null
    // A key was taken: the counters are in the job state while it runs.
    KeyReaction (*onKey)(platform::Key key);
};
constexpr uint32_t gatheredLookBytes = 16384;

enum class FeedEnd : uint8_t {
    endOfFile,   // every byte went through the rules
    readFailed,  // a read of the file failed
    printer,     // the printer refused a byte: printerStatus says how
    rangeDone,   // the last page of the range is complete
    stopped,     // the stop signal, or a key that stopped this file
    stoppedJob,  // a key that stopped the whole job
};

// Feeds the rest of the open file through the rules. The counters are the
// job state's before and after, and whenever onKey runs.
FeedEnd feedFile(dos::Handle handle, const Feed& feed);

}  // namespace print
