// The rules every file byte passes on its way to the paper (box
// translation, form-feed removal, control-character filter, blank-line
// squeezing, column and line counting, 60-line pages, line numbers), and
// the rules of the text alone that the redirect writes into a file. Each
// is written once byte by byte, with the fast path for runs of plain bytes
// beside it.
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/machine.h"
#include "print/header.h"
#include "print/print_job.h"
#include "print/printer.h"

namespace print {

// What a run of the rules is for; everything else about them is the
// settings'. The print job sends every byte and makes its pages with
// newPage; the companion sends with a page end of its own; the page count
// sends nothing and counts its pages.
struct RunMode {
    void (*pageEnd)() = newPage;  // a page is full
    bool send = true;             // false: count only
    bool numbered = false;        // lines are numbered when the settings say so
};

// The settings that shape the byte stream, and the run's mode; nothing
// changes them while a job runs, so the chunk loop reads them once.
struct ByteRules {
    bool box, filter, squeeze, numbers, send;
    uint8_t blankRunLimit;
    void (*pageEnd)();
};

ByteRules currentRules(const RunMode& mode = {});

// The counters every byte changes, and where its bytes go, held by the
// chunk loop and handed back to the job state around a page end.
struct Counters {
    uint8_t columnCount, blankRunCount;
    uint16_t pageLineCount;
    SendRoute route;
};
Counters takeCounters();
void putCounters(const Counters& c);

// Where the bytes of a run go: the parallel port, the DOS printer device,
// or nowhere (a count, pages being skipped). The one piece of the print
// code that knows the machine's gathering block: while the block has room,
// bytes are stored into it directly (at, room, commit); any other byte goes
// through the printer's send (put), which reads the status first.
class Sink {
  public:
    Sink(SendRoute route, bool send)
        : route_(route),
          counting_(!send),
          block_(route == SendRoute::dosDevice ? platform::dosGatheringPort
                                               : platform::gatheringPort) {}
    // Bytes reach the printer (not a count, no page being skipped).
    bool sends() const { return !counting_ && route_ != SendRoute::suppressed; }
    // The port gathers into a block that takes bytes now.
    bool gathers() const { return block_->room != 0; }
    // A byte costs a nanosecond or so, not a call through the machine: the
    // look at the input may come less often.
    bool cheap() const {
        return counting_ || (route_ == SendRoute::dosDevice ? block_->room != 0 : block_->ready);
    }
    // Where the next byte stored goes, how many may be stored from there,
    // and where the room ends.
    uint8_t* at() const { return block_->data + block_->used; }
    size_t room() const { return block_->room - block_->used; }
    uint8_t* end() const { return block_->data + block_->room; }
    // The bytes stored up to `end` belong to the block.
    void commit(const uint8_t* end) const {
        block_->used = static_cast<size_t>(end - block_->data);
    }
    // One byte through the printer's send.
    void put(uint8_t byte) const { printerSendByteBy(route_, byte); }

  private:
    SendRoute route_;
    bool counting_;
    platform::GatheringPort* block_;
};

struct RunEnd {
    uint32_t done;       // bytes taken
    bool rangeComplete;  // the last of them completed the page range
};

// The rules over `count` bytes, whatever the route: runs of plain bytes by
// the fast path where they go into a gathering block with room or nowhere,
// every other byte one at a time through the printer's send. Stops after the
// byte after which the printer is in trouble, a key waits or the range is
// complete, and after the run during which `stop` was set.
RunEnd runRules(Counters& c, const ByteRules& r, const uint8_t* bytes, uint32_t count,
                const volatile std::sig_atomic_t* stop);

// The rules a file byte passes before line numbering: box translation, form
// feed, filter, squeezing, the CR at the start of a line, column and line
// counting and the page end. Returns true for an LF of the file that was
// kept (the line-number point). The byte-by-byte reference of the runs.
bool printByteRules(uint8_t byte, const RunMode& mode);
// printByteRules over the bytes of a chunk, with the counters and settings
// held through the run: stops after the byte that leaves printerStatus
// non-zero or puts a key in the type-ahead buffer, and after the run of
// plain bytes (or the line end) during which `stop` was set. Returns the
// bytes done. Lines are not numbered. Shared by the companion and the page
// count.
uint32_t printByteRulesRun(const uint8_t* bytes, uint32_t count,
                           const volatile std::sig_atomic_t& stop, const RunMode& mode);
// The rules of the text itself, for a copy of a file in a file (the
// redirect): box translation, form feeds out, the filter, and in print modes
// 2 and 3 the squeezing of blank runs, counted here on carriage returns: a
// CR past the limit goes, and with it the LF that follows it, in this chunk
// or at the start of the next. Nothing that belongs to paper (no column or
// line counting, no CR held back, no pages). The count and the pending LF
// live in `run`, so the result does not depend on where the reads end, nor
// on anything printed before.
struct TextRun {
    uint8_t blankRunCount = 0;
    bool dropLineFeed = false;  // the last chunk ended in a dropped CR
};
// The kept bytes of `count` input bytes go to `out` (room for `count`);
// returns their number.
uint32_t textRulesRun(const uint8_t* in, uint32_t count, uint8_t* out, TextRun& run);
// The line number at the start of a line: its digits through the DOS printer
// device.
void printLineNumber();
// The next line's number: owed until a byte of that line is printed
// (counted on at once while pages are being skipped).
void oweLineNumber();
// Prints the owed number, if one is owed.
inline void payLineNumber() {
    if (job.numberOwed) {
        job.numberOwed = 0;
        printLineNumber();
    }
}
}  // namespace print
