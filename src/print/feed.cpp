// The feed loop of the print job, the companion and the page count.
#include "print/feed.h"

#include <algorithm>

#include "print/printer.h"
#include "ui/keyboard.h"

namespace print {

namespace {

uint32_t lookMaskFor(const Feed& feed, const ByteRules& rules, const Counters& counters) {
    return (Sink(counters.route, rules.send).cheap() ? gatheredLookBytes : feed.lookBytes) - 1;
}

}  // namespace

FeedEnd feedFile(dos::Handle handle, const Feed& feed) {
    uint8_t* const buffer = platform::fileBuffer;
    for (;;) {
        uint32_t count = 0;
        if (dos::readFile(handle, buffer, feed.chunkSize, count) != dos::ok)
            return FeedEnd::readFailed;
        if (count == 0) return FeedEnd::endOfFile;
        const ByteRules rules = currentRules(feed.mode);
        Counters counters = takeCounters();
        const uint32_t lookMask = lookMaskFor(feed, rules, counters);
        // The machine is asked for input after the byte at this index (or
        // after the plain run that reaches past it).
        uint32_t nextLook = 0;
        for (uint32_t i = 0; i < count;) {
            // Bytes that are all dropped, or pages being skipped, send
            // nothing, yet the feed is busy, not waiting for the user.
            platform::noteBusy();
            const RunEnd run =
                runRules(counters, rules, buffer + i, std::min(count, nextLook + 1) - i, feed.stop);
            i += run.done;
            FeedEnd end = FeedEnd::endOfFile;
            if (run.rangeComplete)
                end = FeedEnd::rangeDone;
            else if (printer.printerStatus != statusAccepted)
                end = FeedEnd::printer;
            else if (feed.stop && *feed.stop)
                end = FeedEnd::stopped;
            if (end != FeedEnd::endOfFile) {
                putCounters(counters);
                return end;
            }
            // A key reaches the type-ahead buffer only through the machine,
            // and the run stops after the byte that brought one. Asking the
            // machine for new input (which it fetches from the terminal at
            // most once a millisecond anyway) is left to every few dozen or
            // thousand bytes (lookMask). An empty buffer needs no emptying,
            // and keys not yet decoded (a lone Esc waiting to be told from a
            // sequence) must survive to the next look.
            if (i <= nextLook) {
                if (platform::keysWaiting() == 0) continue;
            } else {
                nextLook = ((i - 1) | lookMask) + 1;
            }
            platform::Key key = 0;
            if (!ui::peekKey(key)) continue;
            putCounters(counters);
            switch (feed.onKey(key)) {
                case KeyReaction::stopFile:
                    return FeedEnd::stopped;
                case KeyReaction::stopJob:
                    return FeedEnd::stoppedJob;
                case KeyReaction::goOn:
                    break;
            }
            counters = takeCounters();
        }
        putCounters(counters);
        if (count < feed.chunkSize) return FeedEnd::endOfFile;
    }
}

}  // namespace print
