// The byte rules of the print job and of the redirect, and their fast paths.
#include "print/byte_rules.h"

#include <algorithm>
#include <bit>
#include <cstring>
// The byte rules take sixteen bytes at a time where the machine has the
// vector registers for it (every x86-64 has SSE2); QM_PORTABLE_BYTES builds
// the plain C++ path that other machines take.
#if defined(__SSE2__) && !defined(QM_PORTABLE_BYTES)
#define QM_SSE2 1
#include <emmintrin.h>
#else
#define QM_SSE2 0
#endif

#include "platform/machine.h"
#include "platform/variant.h"
#include "print/box.h"
#include "print/header.h"
#include "settings/settings.h"

namespace print {

namespace {

constexpr uint8_t blankRunLimitMode2 = 2, blankRunLimitMode3 = 1;

// The rules a byte passes, each in this one place: the paper's rules and the
// text's rules below apply them byte by byte, and the fast paths' masks
// (plainSpan, blockMasks) pick out the same bytes sixteen at a time.

// Box graphics become the user's characters; bytes below 7Fh stay as they are.
[[gnu::always_inline]] inline uint8_t translated(uint8_t b, bool box) {
    return box && b >= 0x7F ? boxTranslate(b) : b;
}
// Pages are made by counting only: a form feed of the file never reaches
// the printer, nor a copy of the text.
[[gnu::always_inline]] inline bool isFormFeed(uint8_t b) {
    return b == 0x0C;
}
// The filter drops the control characters but tab, LF and CR.
[[gnu::always_inline]] inline bool filteredOut(uint8_t b, bool filter) {
    return filter && b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D;
}
// Blanks, CRs and LFs leave a run of empty lines open; any other byte ends it.
[[gnu::always_inline]] inline bool endsBlankRun(uint8_t b) {
    return b != 0x0D && b != 0x0A && b != ' ';
}
// One more empty line in the run (print modes 2 and 3): false when it is
// past the mode's limit and goes. The count is held at its top so that a
// very long run of empty lines stays one run.
template <class Count>
[[gnu::always_inline]] inline bool blankLineKept(Count& run, uint8_t limit) {
    if (run < 0xFF) ++run;
    return run <= limit;
}

}  // namespace

ByteRules currentRules(const RunMode& mode) {
    const settings::SettingsRecord& r = settings::record;
    return {r.userBoxGraphicsOn != 0,
            r.filterOn != 0,
            r.printMode == 2 || r.printMode == 3,
            mode.numbered && r.lineNumbersOn != 0,
            mode.send,
            r.printMode == 2 ? blankRunLimitMode2 : blankRunLimitMode3,
            mode.pageEnd};
}

Counters takeCounters() {
    return {job.columnCount, job.blankRunCount, job.pageLineCount, sendRoute()};
}
void putCounters(const Counters& c) {
    job.columnCount = c.columnCount;
    job.blankRunCount = c.blankRunCount;
    job.pageLineCount = c.pageLineCount;
}

namespace {

// What became of a byte.
constexpr uint8_t keptLineFeed = 1,  // an LF of the file that was kept: a line number follows
    numberedAtPageEnd = 2,           // the page end printed the next line's number itself
    rangeComplete = 4;               // the last page of the range is done

[[gnu::always_inline]] inline uint8_t byteRules(Counters& c, const ByteRules& r, uint8_t b) {
    // Most bytes of a text are plain characters, which only end a blank run.
    if (b > ' ' && b < 0x7F) {
        if (r.squeeze) c.blankRunCount = 0;
    } else {
        b = translated(b, r.box);
        if (isFormFeed(b) || filteredOut(b, r.filter)) return 0;
        // On paper an empty line is counted at its LF; a control character
        // the filter dropped left the run open.
        if (r.squeeze) {
            if (b == 0x0A) {
                c.columnCount = 0;
                if (!blankLineKept(c.blankRunCount, r.blankRunLimit)) return 0;
            } else if (endsBlankRun(b)) {
                c.blankRunCount = 0;
            }
        }
    }
    // A CR at the start of a line is counted but not sent.
    if (r.send && !(c.columnCount == 0 && b == 0x0D)) {
        // The line has a byte: its number goes first.
        if (job.numberOwed) [[unlikely]]
            payLineNumber();
        Sink(c.route, true).put(b);
    }
    bool lineEnd = b == 0x0A;
    // The printer wraps a line past 80 columns by itself; that wrap is a line.
    if (++c.columnCount > printerWidth) lineEnd = true;
    uint8_t outcome = b == 0x0A ? keptLineFeed : 0;
    if (lineEnd) {
        c.columnCount = 0;
        if (++c.pageLineCount >= pageLength) {
            c.pageLineCount = 0;
            putCounters(c);
            job.numberPrinted = 0;
            job.pageEndedAtLineEnd = b == 0x0A;
            r.pageEnd();
            c = takeCounters();
            if (job.numberPrinted) outcome |= numberedAtPageEnd;
            job.numberPrinted = 0;
            if (job.rangeDone) return rangeComplete;
        }
    }
    return outcome;
}

// A byte the rules pass as it is: sent, counted as a column, ending a blank
// run unless it is a blank. Every byte from 20h up (but from 7Fh up when
// boxes are translated) and the tab. Line ends, form feeds and the other
// control characters take the full rules.
[[gnu::always_inline]] inline bool passesPlain(uint8_t b, bool box) {
    return b >= 0x20 ? (!box || b < 0x7F) : b == 0x09;
}

// The run of bytes that pass as they are at `p`: at most `most` (at least
// one, at most a line's 80) of them, looking at no byte past `avail` (at
// least `most`). `nonBlank` is set when one of them is not a blank (looked
// at only when blank runs are squeezed). With `out`, each block of sixteen
// looked at is stored there whole as it is looked at, so `out` must have
// room for `most` and fifteen more, and for 80.
template <bool Box, bool Squeeze>
[[gnu::always_inline]] inline uint32_t plainSpan(const uint8_t* p, uint32_t most, uint32_t avail,
                                                 bool& nonBlank, uint8_t* out) {
    uint32_t n = 0;
#if QM_SSE2
    const __m128i tab = _mm_set1_epi8(0x09), blank = _mm_set1_epi8(' '), low = _mm_set1_epi8(0x1F),
                  space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    // The bytes of a block that need a rule, as bits.
    auto specials = [&](__m128i v) {
        // Below 20h; with boxes, signed below 20h (80h-FFh too) or 7Fh.
        const __m128i controls =
            Box ? _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del))
                : _mm_cmpeq_epi8(_mm_min_epu8(v, low), v);
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, tab), controls)));
    };
    auto blanks = [&](__m128i v) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    };
    // Blanks in every place of every whole block taken so far.
    bool allBlank = true;
    if (avail >= printerWidth) {
        // A run ends within a line's 80 bytes: those are looked at in one
        // step, the bits of the first 64 in one word and of the last 16 in
        // another, so that where the run ends costs no branch.
        static_assert(printerWidth == 80);
        uint64_t special = 0, blank = 0;
        unsigned lastSpecial = 0, lastBlank = 0;
        for (unsigned k = 0; k < 5; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            if (out) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v);
            if (k < 4) {
                special |= uint64_t{specials(v)} << 16 * k;
                if (Squeeze) blank |= uint64_t{blanks(v)} << 16 * k;
            } else {
                lastSpecial = specials(v);
                if (Squeeze) lastBlank = blanks(v);
            }
        }
        // No byte at or past `most` is taken.
        if (most < 64) special |= ~uint64_t{0} << most;
        lastSpecial |= 0xFFFFu << (most > 64 ? most - 64 : 0);
        const uint32_t take = special != 0
                                  ? static_cast<uint32_t>(std::countr_zero(special))
                                  : 64 + static_cast<uint32_t>(std::countr_zero(lastSpecial));
        if (Squeeze) {
            const uint64_t taken = take >= 64 ? ~uint64_t{0} : (uint64_t{1} << take) - 1;
            const unsigned lastTaken = take > 64 ? (1u << (take - 64)) - 1 : 0;
            nonBlank = (~blank & taken) != 0 || (~lastBlank & lastTaken) != 0;
        }
        return take;
    }
    while (avail - n >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
        if (out) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
        const unsigned special = specials(v);
        const uint32_t left = most - n;
        if (special == 0 && left > 16) {
            if (Squeeze) allBlank = allBlank && blanks(v) == 0xFFFF;
            n += 16;
            continue;
        }
        const uint32_t take =
            std::min(static_cast<uint32_t>(__builtin_ctz(special | 0x10000u)), left);
        if (Squeeze) nonBlank = (~blanks(v) & ((1u << take) - 1)) != 0 || !allBlank;
        return n + take;
    }
    if (Squeeze) nonBlank = !allBlank;
#else
    static_cast<void>(avail);
#endif
    while (n < most && passesPlain(p[n], Box)) {
        if (out) out[n] = p[n];
        if (Squeeze) nonBlank |= p[n] != ' ';
        ++n;
    }
    return n;
}

// What a line number prints: CR, the number in five places with leading
// zeros as blanks, and a blank. Past 99,999 the number takes the places it
// needs, and the text moves right by as many columns.
constexpr uint32_t numberTextSize = 7, widestNumberTextSize = 12;
constexpr uint32_t widestFivePlaceNumber = 99999;
uint32_t numberTextOf(uint32_t number, uint8_t* out) {
    uint8_t digits[10];
    uint32_t n = 0;
    for (uint32_t v = number; v != 0; v /= 10) digits[n++] = static_cast<uint8_t>('0' + v % 10);
    uint32_t at = 0;
    out[at++] = 0x0D;
    for (uint32_t pad = n; pad < 5; ++pad) out[at++] = ' ';
    while (n > 0) out[at++] = digits[--n];
    out[at++] = ' ';
    return at;
}

// Lines are numbered one after another: the text of the last number is
// kept and counted on, a digit carried into a leading blank making it 1.
// The text is held in a word, byte k of the text in bits 8k to 8k+7, so
// that counting on and writing it out stay in a register.
struct NumberText {
    uint32_t last = 0;
    uint64_t word = 0;
} numberText;
// Numbers past five places: their text (CR, the digits, a blank) kept and
// counted on in place, as the word is for the shorter ones.
struct WideNumberText {
    uint32_t last = 0;
    uint32_t size = 0;
    uint8_t text[24]{};  // room to be copied sixteen bytes at a time from its second
} wideNumberText;
platform::StateReset resetNumberText([] {
    numberText = NumberText{};
    wideNumberText = WideNumberText{};
});
// For numbers up to widestFivePlaceNumber, whose text fills the word's
// seven bytes.
[[gnu::always_inline]] inline uint64_t numberWord(uint32_t number) {
    uint64_t w = numberText.word;
    if (numberText.last != 0 && number == numberText.last + 1) {
        unsigned shift = 40;
        while ((w >> shift & 0xFF) == '9') {
            w ^= uint64_t{'9' ^ '0'} << shift;
            shift -= 8;
        }
        const uint64_t digit = w >> shift & 0xFF;
        w += (digit == ' ' ? uint64_t{'1' - ' '} : 1) << shift;
    } else {
        uint8_t text[numberTextSize];
        numberTextOf(number, text);
        w = 0;
        for (unsigned k = 0; k < numberTextSize; ++k) w |= uint64_t{text[k]} << 8 * k;
    }
    numberText.last = number;
    numberText.word = w;
    return w;
}
// The bytes of a number's text from `From` on; `out` has room for eight.
template <unsigned From>
[[gnu::always_inline]] inline uint8_t* putNumberWord(uint64_t w, uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        // One store; the byte past the text is overwritten by what follows.
        const uint64_t from = w >> 8 * From;
        std::memcpy(out, &from, sizeof from);
        return out + numberTextSize - From;
    }
    for (unsigned k = From; k < numberTextSize; ++k) *out++ = static_cast<uint8_t>(w >> 8 * k);
    return out;
}
// The text of a number past widestFivePlaceNumber, `size` bytes of it.
[[gnu::always_inline]] inline const uint8_t* wideNumber(uint32_t number, uint32_t& size) {
    WideNumberText& t = wideNumberText;
    bool counted = false;
    if (t.last != 0 && number == t.last + 1) {
        for (uint32_t k = t.size - 2; k >= 1; --k) {
            if (t.text[k] != '9') {
                ++t.text[k];
                counted = true;
                break;
            }
            t.text[k] = '0';
        }
    }
    // A first number, or one a place longer than the last.
    if (!counted) t.size = numberTextOf(number, t.text);
    t.last = number;
    size = t.size;
    return t.text;
}
// The text of any number; its length.
[[gnu::always_inline]] inline uint32_t writeNumberText(uint32_t number, uint8_t* out) {
    if (number > widestFivePlaceNumber) [[unlikely]] {
        uint32_t size = 0;
        std::memcpy(out, wideNumber(number, size), widestNumberTextSize);
        return size;
    }
    const uint64_t w = numberWord(number);
    for (unsigned k = 0; k < numberTextSize; ++k) out[k] = static_cast<uint8_t>(w >> 8 * k);
    return numberTextSize;
}

// The line number after an LF of the file, unless the page end owes it.
[[gnu::always_inline]] inline void numberAfter(uint8_t outcome, const ByteRules& r) {
    if (outcome != keptLineFeed || !r.numbers) return;
    oweLineNumber();
}

// Room a gathering port's block must have for a plain run to be stored
// into it sixteen bytes at a time.
constexpr size_t vectorRoom = printerWidth + 16;

// The rules over `count` bytes. Bytes that pass as they are, and CRs and
// LFs that end no page, need no call to the machine where they go into a
// gathering port's block with room (`Gathers`), or nowhere (a count, pages
// being skipped): a run of them goes with one copy, the counters held in
// registers, the port's status read once. Every other byte takes the full
// rules. Stops after the byte after which the printer is in trouble, a key
// waits, the range is complete, the route changes or `stop` is set; the
// stop flag is looked at after every run, not inside one.
template <bool Gathers, bool Box, bool Squeeze>
RunEnd plainRun(Counters& c, const ByteRules& r, const uint8_t* bytes, uint32_t count,
                const volatile std::sig_atomic_t* stop, Sink sink) {
    // The DOS printer device is sent to without a status read.
    const bool statusRead = c.route != SendRoute::dosDevice;
    uint32_t column = c.columnCount, blankRun = c.blankRunCount, pageLine = c.pageLineCount;
    uint8_t* out = Gathers ? sink.at() : nullptr;
    // Below this the block has room for anything one step of the run puts
    // into it (a run of 80 with the fifteen its last store runs past, or a
    // CR, an LF and a line number); the last few bytes before a block is
    // full take the full rules. A byte through the machine may change the
    // room (a printer that holds a block back has none), so it is worked
    // out again after each.
    auto safeEnd = [&sink]() -> uint8_t* {
        if (!Gathers) return nullptr;
        return sink.room() >= vectorRoom ? sink.at() + (sink.room() - vectorRoom) : sink.at();
    };
    uint8_t* outSafe = safeEnd();
    // The last byte went into the block without a status read: the status
    // it would have left is set on the way out.
    bool lastGathered = false;
    RunEnd end{0, false};
    uint32_t i = 0;
    const SendRoute route = c.route;
    auto putBack = [&] {
        c.columnCount = static_cast<uint8_t>(column);
        c.blankRunCount = static_cast<uint8_t>(blankRun);
        c.pageLineCount = static_cast<uint16_t>(pageLine);
        if (Gathers) sink.commit(out);
        if (lastGathered) {
            printer.printerStatus = statusAccepted;
            if (statusRead) printer.printerState = stateReady;
            platform::noteBusy();
            lastGathered = false;
        }
    };
    auto takeBack = [&] {
        column = c.columnCount;
        blankRun = c.blankRunCount;
        pageLine = c.pageLineCount;
        if (Gathers) {
            out = sink.at();
            outSafe = safeEnd();
        }
    };
    // A number owed, put into the block as printLineNumber would put it
    // (the other build sends no CR before the digits); false where it must
    // take the full path: no block, pages being skipped, or a number of
    // more than five places. The margin has room for it with the CR and LF
    // around it and the next line's number.
    auto numberIntoBlock = [&]() {
        if (!Gathers || job.outputSuppressed == 1) return false;
        if (job.lineNumber > widestFivePlaceNumber) [[unlikely]] {
            // Up to twelve bytes: put in only where the block has room for
            // them beyond the margin.
            if (sink.end() - out < static_cast<ptrdiff_t>(vectorRoom + 16)) return false;
            uint32_t size = 0;
            const uint8_t* text = wideNumber(job.lineNumber++, size);
            const uint32_t from = statusRead ? 0 : 1;
            // Sixteen bytes at once (two stores); what follows overwrites
            // those past the text.
            std::memcpy(out, text + from, 16);
            out += size - from;
            job.numberOwed = 0;
            lastGathered = true;
            return true;
        }
        job.numberOwed = 0;
        const uint64_t w = numberWord(job.lineNumber++);
        out = statusRead ? putNumberWord<0>(w, out) : putNumberWord<1>(w, out);
        lastGathered = true;
        return true;
    };
    auto payOwedNumber = [&]() {
        if (numberIntoBlock()) return;
        putBack();
        payLineNumber();
        takeBack();
    };
    // An LF inside a page, taken: true when the run must stop after it.
    auto lineFeed = [&] {
        column = 0;
        if (Squeeze) {
            if (!blankLineKept(blankRun, r.blankRunLimit)) return false;
        }
        if (job.numberOwed) [[unlikely]] {
            // An empty line that is kept: it has its number too.
            payOwedNumber();
        }
        if (Gathers) {
            *out++ = 0x0A;
            lastGathered = true;
        }
        ++pageLine;
        if (r.numbers) {
            // The number of the next line, owed until a byte of it follows
            // (as numberAfter owes it): put into the block at once when one
            // does in this run.
            if (job.outputSuppressed == 1) {
                ++job.lineNumber;
            } else {
                job.numberOwed = 1;
                if (Gathers && i < count && passesPlain(bytes[i], Box)) numberIntoBlock();
            }
        }
        return stop && *stop;
    };
    // A CR before column 80, taken, and the LF that most often follows it:
    // true when the run must stop after them.
    auto carriageReturn = [&]() {
        // A CR at the start of a line is counted but not sent.
        if (Gathers && column != 0) {
            if (job.numberOwed) [[unlikely]]
                payOwedNumber();
            *out++ = 0x0D;
            lastGathered = true;
        }
        ++column;
        ++i;
        if (i < count && bytes[i] == 0x0A && pageLine + 1 < pageLength) {
            ++i;
            return lineFeed();
        }
        return false;
    };
    while (i < count) {
        const uint8_t b = bytes[i];
        if (!Gathers || out < outSafe) {
            if (column < printerWidth) {
                if (passesPlain(b, Box)) {
                    if (job.numberOwed) [[unlikely]] {
                        // The line's first byte: its number goes first.
                        if (!numberIntoBlock()) {
                            putBack();
                            payLineNumber();
                            takeBack();
                            if (printer.printerStatus != statusAccepted ||
                                platform::keysWaiting() > 0)
                                break;
                            continue;
                        }
                    }
                    const uint32_t most = std::min<uint32_t>(count - i, printerWidth - column);
                    bool nonBlank = false;
                    const uint32_t n = plainSpan<Box, Squeeze>(bytes + i, most, count - i, nonBlank,
                                                               Gathers ? out : nullptr);
                    if (Gathers) {
                        out += n;
                        lastGathered = true;
                    }
                    column += n;
                    if (Squeeze && nonBlank) blankRun = 0;
                    i += n;
                    if (stop && *stop) break;
                    // Most often the line ends here. The margin has room for
                    // its CR, LF and number after the run.
                    if (i < count && bytes[i] == 0x0D && column < printerWidth && carriageReturn())
                        break;
                    continue;
                }
                if (b == 0x0D) {
                    if (carriageReturn()) break;
                    continue;
                }
            } else if ((passesPlain(b, Box) || b == 0x0D) && pageLine + 1 < pageLength) {
                // The byte past column 80: the printer wraps the line, which
                // counts as one.
                if (Gathers) {
                    *out++ = b;
                    lastGathered = true;
                }
                if (Squeeze && endsBlankRun(b)) blankRun = 0;
                column = 0;
                ++pageLine;
                ++i;
                continue;
            }
            if (b == 0x0A && pageLine + 1 < pageLength) {
                ++i;
                if (lineFeed()) break;
                continue;
            }
        }
        putBack();
        const uint8_t outcome = byteRules(c, r, b);
        ++i;
        if (outcome & rangeComplete) {
            end.rangeComplete = true;
            end.done = i;
            return end;
        }
        numberAfter(outcome, r);
        takeBack();
        // A page end may have ended the pages being skipped.
        if (printer.printerStatus != statusAccepted || platform::keysWaiting() > 0 ||
            (stop && *stop) || c.route != route)
            break;
    }
    putBack();
    end.done = i;
    return end;
}

template <bool Gathers>
RunEnd plainRunFor(Counters& c, const ByteRules& r, const uint8_t* bytes, uint32_t count,
                   const volatile std::sig_atomic_t* stop, Sink sink) {
    if (r.box)
        return r.squeeze ? plainRun<Gathers, true, true>(c, r, bytes, count, stop, sink)
                         : plainRun<Gathers, true, false>(c, r, bytes, count, stop, sink);
    return r.squeeze ? plainRun<Gathers, false, true>(c, r, bytes, count, stop, sink)
                     : plainRun<Gathers, false, false>(c, r, bytes, count, stop, sink);
}

// The rules over `count` bytes with every byte through the printer's send;
// stops as plainRun does.
RunEnd byteByByteRun(Counters& c, const ByteRules& r, const uint8_t* bytes, uint32_t count,
                     const volatile std::sig_atomic_t* stop) {
    const SendRoute route = c.route;
    RunEnd end{0, false};
    while (end.done < count) {
        const uint8_t outcome = byteRules(c, r, bytes[end.done++]);
        if (outcome & rangeComplete) {
            end.rangeComplete = true;
            break;
        }
        numberAfter(outcome, r);
        if (printer.printerStatus != statusAccepted || platform::keysWaiting() > 0 ||
            (stop && *stop) || c.route != route)
            break;
    }
    return end;
}
}  // namespace

// The fast path where it may go, byte by byte where it may not.
RunEnd runRules(Counters& c, const ByteRules& r, const uint8_t* bytes, uint32_t count,
                const volatile std::sig_atomic_t* stop) {
    RunEnd end{0, false};
    while (end.done < count && !end.rangeComplete) {
        const uint8_t* const at = bytes + end.done;
        // A key already waiting: one byte, then the caller looks.
        const bool keyWaits = platform::keysWaiting() > 0;
        const uint32_t left = keyWaits ? 1 : count - end.done;
        const Sink sink(c.route, r.send);
        const SendRoute route = c.route;
        RunEnd part;
        if (keyWaits)
            part = byteByByteRun(c, r, at, left, stop);
        else if (!sink.sends())
            part = plainRunFor<false>(c, r, at, left, stop, sink);
        else if (sink.gathers())
            part = plainRunFor<true>(c, r, at, left, stop, sink);
        else
            part = byteByByteRun(c, r, at, left, stop);
        end.done += part.done;
        end.rangeComplete = part.rangeComplete;
        // Only a change of route goes on with the next part.
        if (keyWaits || c.route == route) break;
    }
    return end;
}

bool printByteRules(uint8_t b, const RunMode& mode) {
    Counters counters = takeCounters();
    uint8_t outcome = byteRules(counters, currentRules(mode), b);
    putCounters(counters);
    return outcome == keptLineFeed;
}

uint32_t printByteRulesRun(const uint8_t* bytes, uint32_t count,
                           const volatile std::sig_atomic_t& stop, const RunMode& mode) {
    const ByteRules rules = currentRules(mode);
    Counters counters = takeCounters();
    const uint32_t done = runRules(counters, rules, bytes, count, &stop).done;
    putCounters(counters);
    return done;
}

namespace {

// The text rules for one byte: `i` is moved past it (and past an LF that
// goes with a dropped CR).
[[gnu::always_inline]] inline void textRuleByte(const ByteRules& r, const uint8_t* in,
                                                uint32_t count, uint32_t& i, uint8_t*& o,
                                                TextRun& run) {
    const uint8_t b = translated(in[i++], r.box);
    if (isFormFeed(b)) return;
    if (r.squeeze) {
        if (b == 0x0D) {
            if (!blankLineKept(run.blankRunCount, r.blankRunLimit)) {
                if (i == count)
                    run.dropLineFeed = true;
                else if (in[i] == 0x0A)
                    ++i;
                return;
            }
        } else if (endsBlankRun(b)) {
            // Before the filter: a control character it drops still ends
            // the run.
            run.blankRunCount = 0;
        }
    }
    if (filteredOut(b, r.filter)) return;
    *o++ = b;
}

#if QM_SSE2
// The high bits of a compare, sixteen bits.
[[gnu::always_inline]] inline uint64_t bits16(__m128i m) {
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
}

// What the text rules need to know of a block of 64 bytes, a bit a byte:
// the bytes dropped whatever comes before them (form feeds, and with the
// filter the other control characters but tabs, CRs and LFs), the CRs, the
// bytes that end a run of empty lines (all but blanks, CRs, LFs and form
// feeds), and the bytes from 7Fh up.
struct BlockMasks {
    uint64_t drop = 0, cr = 0, ends = 0, high = 0;
};

template <bool Filter, bool Squeeze>
[[gnu::always_inline]] inline BlockMasks blockMasks(const uint8_t* p, bool box) {
    BlockMasks k;
    uint64_t notEnds = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const int at = 16 * part;
        const __m128i isCr = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)),
                      isLf = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A)),
                      isFf = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0C));
        __m128i drop = isFf;
        if (Filter)
            drop = _mm_andnot_si128(
                _mm_or_si128(_mm_or_si128(isCr, isLf), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x09))),
                _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
        k.drop |= bits16(drop) << at;
        if (Squeeze) {
            k.cr |= bits16(isCr) << at;
            notEnds |=
                bits16(_mm_or_si128(_mm_or_si128(isCr, isLf),
                                    _mm_or_si128(isFf, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))))
                << at;
        }
        if (box) k.high |= bits16(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x7F)), v)) << at;
    }
    k.ends = ~notEnds;
    return k;
}

// The bits at and below `p`.
[[gnu::always_inline]] inline uint64_t upTo(unsigned p) {
    return p >= 63 ? ~uint64_t{0} : (uint64_t{2} << p) - 1;
}

// The kept bytes of a block of 64 at `in` go to `o`, sixteen at a time:
// the stores may reach fifteen bytes past what is kept, never past what
// was read plus fifteen.
[[gnu::always_inline]] inline uint8_t* keepBytes(const uint8_t* in, uint64_t dropped, uint8_t* o) {
    if (dropped == 0) {
        for (int k = 0; k < 64; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
        return o + 64;
    }
    unsigned from = 0;
    for (;;) {
        const unsigned to = dropped ? static_cast<unsigned>(__builtin_ctzll(dropped)) : 64;
        for (unsigned k = from; k < to; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (k - from)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
        o += to - from;
        if (to == 64) return o;
        from = to + 1;
        dropped &= dropped - 1;
    }
}
#endif

}  // namespace

namespace {

template <bool Filter, bool Squeeze>
uint32_t textRules(const ByteRules& r, const uint8_t* in, uint32_t count, uint8_t* out,
                   TextRun& run) {
    uint8_t* o = out;
    uint32_t i = 0;
    while (i < count) {
        if (run.dropLineFeed) {
            // The CR before this byte was dropped: an LF with it goes too.
            run.dropLineFeed = false;
            if (in[i] == 0x0A) {
                ++i;
                continue;
            }
        }
#if QM_SSE2
        // A block of 64 with sixteen more after it, for the stores that
        // run past what is kept.
        if (count - i >= 80) {
            const BlockMasks k = blockMasks<Filter, Squeeze>(in + i, r.box);
            if (k.high != 0) {
                // Translated boxes may become anything: byte by byte.
                const uint32_t end = i + 64;
                while (i < end) textRuleByte(r, in, count, i, o, run);
                continue;
            }
            uint64_t dropped = k.drop;
            if (Squeeze) {
                // Each CR counts one empty line more, unless a byte since
                // the last one ended the run.
                uint64_t crs = k.cr, seen = 0;
                while (crs) {
                    const unsigned p = static_cast<unsigned>(__builtin_ctzll(crs));
                    if (k.ends & ~seen & (upTo(p) >> 1)) run.blankRunCount = 0;
                    if (!blankLineKept(run.blankRunCount, r.blankRunLimit)) {
                        dropped |= uint64_t{1} << p;
                        if (p == 63)
                            run.dropLineFeed = true;
                        else if (in[i + p + 1] == 0x0A)
                            dropped |= uint64_t{2} << p;
                    }
                    seen = upTo(p);
                    crs &= crs - 1;
                }
                if (k.ends & ~seen) run.blankRunCount = 0;
            }
            o = keepBytes(in + i, dropped, o);
            i += 64;
            continue;
        }
#endif
        textRuleByte(r, in, count, i, o, run);
    }
    return static_cast<uint32_t>(o - out);
}

}  // namespace

uint32_t textRulesRun(const uint8_t* in, uint32_t count, uint8_t* out, TextRun& run) {
    const ByteRules r = currentRules();
    if (r.filter)
        return r.squeeze ? textRules<true, true>(r, in, count, out, run)
                         : textRules<true, false>(r, in, count, out, run);
    return r.squeeze ? textRules<false, true>(r, in, count, out, run)
                     : textRules<false, false>(r, in, count, out, run);
}

void printLineNumber() {
    const SendRoute route = sendRoute();
    const Sink sink(route, true);
    const uint32_t number = job.lineNumber++;
    uint8_t text[widestNumberTextSize];
    if (!variant::dosDeviceBuild && route == SendRoute::parallelPort &&
        number <= widestFivePlaceNumber) {
        // Straight into a gathering port's block that has room for all of
        // it (so the port reads ready): what the sends one by one would leave.
        if (sink.room() >= numberTextSize) {
            writeNumberText(number, sink.at());
            sink.commit(sink.at() + numberTextSize);
            printer.printerStatus = statusAccepted;
            printer.printerState = stateReady;
            platform::noteBusy();
            return;
        }
    }
    const uint32_t size = writeNumberText(number, text);
    // The digits go through the DOS printer device, without a status read.
    if (!variant::dosDeviceBuild) sink.put(text[0]);
    for (uint32_t i = 1; i + 1 < size; ++i) printerSendByteViaDos(text[i]);
    sink.put(text[size - 1]);
}

void oweLineNumber() {
    if (job.outputSuppressed == 1)
        ++job.lineNumber;
    else
        job.numberOwed = 1;
}
}  // namespace print
