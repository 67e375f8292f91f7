#include "viewer/view_lines.h"

#include <bit>
#include <cstring>
// The count takes 64 bytes at a time: where the machine has the vector
// registers (every x86-64 has SSE2) the LFs of a block are found with four
// compares; QM_PORTABLE_BYTES builds the plain C++ path of other machines.
#if defined(__SSE2__) && !defined(QM_PORTABLE_BYTES)
#define QM_SSE2 1
#include <immintrin.h>
#else
#define QM_SSE2 0
#endif

#include "platform/dos.h"
#include "platform/machine.h"

namespace viewer {

namespace {

// The window over the file for what the screen shows: the shared file buffer.
struct Window {
    dos::Handle handle = -1;
    uint64_t end = 0;
    uint64_t start = 0;   // offset of fileBuffer[0]
    uint32_t length = 0;  // bytes of the file in it
};
Window window;

// The long buffer of the count and the search, on a handle of its own so
// that its reads follow one another without a seek. Room is kept in front
// of it for the last bytes of one read, so that a match or a line that
// runs over the end of a read is seen whole after the next one.
constexpr uint32_t longSize = 256 * 1024;
constexpr uint32_t longKeep = 4096;
uint8_t longBuffer[longKeep + longSize];
struct LongRead {
    dos::Handle handle = -1;
    uint64_t start = 0;    // offset of `data[0]`
    uint32_t length = 0;   // bytes of the file at `data`
    uint64_t filePos = 0;  // where the handle reads next
    uint8_t* data = longBuffer + longKeep;
};
LongRead longRead;

// Known view-line starts, in order, the first always line 1 at offset 0.
// An entry is kept for the first line start at least `stride` bytes past
// the one before it; when the table is full every second entry goes and
// the stride doubles, so the table stays this size for any file.
constexpr uint32_t indexCapacity = 65536;
constexpr uint64_t firstStride = 64 * 1024;
struct LineIndex {
    LinePlace entries[indexCapacity];
    uint32_t room = indexCapacity;
    uint32_t count = 1;
    uint64_t stride = firstStride;
    // The furthest line start counted so far, and whether it is the end.
    LinePlace furthest;
    bool furthestIsEnd = false;
};
LineIndex index;

// A walk forward over the file by the rule: `segStart` is a line start
// (numbered `segLine`) with no LF from it up to `pos`, the next byte to be
// looked at; the lines after it in that stretch start every 132 bytes.
struct Walk {
    uint64_t pos = 0;
    uint64_t segStart = 0;
    uint64_t segLine = 1;
};

// The count goes on from where it stopped, one slice at a time.
constexpr uint64_t firstSlice = 4 * longSize;
struct Counting {
    Walk walk;
    bool going = false;
    uint64_t slice = firstSlice;
};
Counting counting;

void resetIndex() {
    index.count = 1;
    index.entries[0] = LinePlace{};
    index.stride = firstStride;
    index.furthest = LinePlace{};
    index.furthestIsEnd = false;
    counting.going = false;
}

platform::StateReset resetViewLines([] {
    window = Window{};
    longRead = LongRead{};
    resetIndex();
    index.room = indexCapacity;
    counting = Counting{};
});

void note(const LinePlace& p) {
    const LinePlace& last = index.entries[index.count - 1];
    if (p.offset < last.offset + index.stride) return;
    if (index.count >= index.room) {
        for (uint32_t i = 1; i < index.room / 2; ++i) index.entries[i] = index.entries[2 * i];
        index.count = index.room / 2;
        index.stride *= 2;
        if (p.offset < index.entries[index.count - 1].offset + index.stride) return;
    }
    index.entries[index.count++] = p;
}

uint64_t nextWanted() {
    return index.entries[index.count - 1].offset + index.stride;
}

// The file ends sooner than it did: nothing past the new end is shown,
// indexed or counted.
void shrinkTo(uint64_t end) {
    window.end = end;
    if (window.start + window.length > end)
        window.length = window.start < end ? static_cast<uint32_t>(end - window.start) : 0;
    if (longRead.start + longRead.length > end)
        longRead.length = longRead.start < end ? static_cast<uint32_t>(end - longRead.start) : 0;
    while (index.count > 1 && index.entries[index.count - 1].offset > end) --index.count;
    if (index.furthest.offset > end || index.furthestIsEnd) {
        index.furthest = index.entries[index.count - 1];
        index.furthestIsEnd = false;
    }
    counting.going = false;
}

// The LFs of 64 bytes as bits, byte 0 in bit 0.
inline uint64_t lfMask(const uint8_t* p) {
#if QM_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
             << (16 * k);
    }
    return m;
#else
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(p[i] == '\n') << i;
    return m;
#endif
}

inline uint64_t lfMaskShort(const uint8_t* p, uint32_t n) {
    uint64_t m = 0;
    for (uint32_t i = 0; i < n; ++i) m |= static_cast<uint64_t>(p[i] == '\n') << i;
    return m;
}

// The place of the last line start at or before w.pos.
LinePlace lastStart(const Walk& w) {
    const uint64_t k = (w.pos - w.segStart) / viewLineBytes;
    return {w.segStart + k * viewLineBytes, w.segLine + k};
}

// The count alone (no line looked for) over the whole blocks of 64 bytes
// at w.pos: each LF ends one line, and the first of a block also ends the
// 132-byte lines of the stretch before it. Returns the bytes walked over.
#if QM_SSE2 && (defined(__GNUC__) || defined(__clang__))
#define QM_AVX2_COUNT 1
__attribute__((target("avx2,popcnt"))) uint32_t countBlocksAvx2(Walk& w, const uint8_t* data,
                                                                uint32_t n) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const uint64_t base = w.pos;
    uint64_t segStart = w.segStart, segLine = w.segLine, want = nextWanted();
    uint32_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const uint64_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf))) |
                           static_cast<uint64_t>(static_cast<uint32_t>(
                               _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf))))
                               << 32;
        // Without a branch on whether the block has an LF at all: which
        // blocks do is as good as random in text, and a guess that fails
        // costs more than the sums. With none, the sums add nothing.
        const uint64_t at = base + i;
        const uint64_t any = m != 0, keep = any - 1;  // keep: all ones without an LF
        // (The first and last LF of an empty block are never used.)
        const uint64_t first = static_cast<uint64_t>(__builtin_ctzll(m | uint64_t{1} << 63));
        const uint64_t last = static_cast<uint64_t>(63 - __builtin_clzll(m | 1));
        const uint64_t stretch = at + first - segStart;
        segLine += (stretch / viewLineBytes) * any + static_cast<uint64_t>(_mm_popcnt_u64(m));
        segStart = ((at + last + 1) & ~keep) | (segStart & keep);
        if (segStart >= want) {
            note({segStart, segLine});
            want = nextWanted();
        }
    }
    w.pos = base + i;
    w.segStart = segStart;
    w.segLine = segLine;
    return i;
}
const bool haveAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
#define QM_AVX2_COUNT 0
#endif

// Walks over `n` bytes at w.pos. True when line `target` starts among them
// (`found` is its place; the walk is then left where it was). With `noting`
// the line starts the index wants are offered to it.
bool walkBytes(Walk& w, const uint8_t* data, uint32_t n, uint64_t target, bool noting,
               LinePlace& found) {
#if QM_AVX2_COUNT
    if (haveAvx2 && target == UINT64_MAX && noting) {
        const uint32_t done = countBlocksAvx2(w, data, n);
        data += done;
        n -= done;
    }
#endif
    const uint64_t base = w.pos;
    uint64_t want = noting ? nextWanted() : UINT64_MAX;
    for (uint32_t i = 0; i < n;) {
        const uint32_t width = n - i >= 64 ? 64 : n - i;
        uint64_t m = width == 64 ? lfMask(data + i) : lfMaskShort(data + i, width);
        const uint64_t at = base + i;
        i += width;
        if (m == 0) continue;
        // The first LF ends the stretch that began before this block: its
        // lines start every 132 bytes, the last one holds the LF.
        const uint64_t lf = at + static_cast<uint64_t>(std::countr_zero(m));
        const uint64_t q = (lf - w.segStart) / viewLineBytes;
        if (target - w.segLine <= q) {
            found = {w.segStart + (target - w.segLine) * viewLineBytes, target};
            return true;
        }
        w.segLine += q + 1;
        w.segStart = lf + 1;
        m &= m - 1;
        if (m != 0) {
            // Every other LF of the block ends a line shorter than 64 bytes.
            const uint64_t c = static_cast<uint64_t>(std::popcount(m));
            if (target - w.segLine < c) {
                for (;; m &= m - 1) {
                    if (target == w.segLine) {
                        found = {w.segStart, target};
                        return true;
                    }
                    ++w.segLine;
                    w.segStart = at + static_cast<uint64_t>(std::countr_zero(m)) + 1;
                }
            }
            w.segLine += c;
            w.segStart = at + static_cast<uint64_t>(63 - std::countl_zero(m)) + 1;
        }
        if (w.segStart >= want) {
            note({w.segStart, w.segLine});
            want = nextWanted();
        }
    }
    w.pos = base + n;
    return false;
}

// The walk has come to the end of the file: the last stretch, without an
// LF, in lines of 132 bytes. True when line `target` is one of them;
// otherwise `found` is the place at the end.
bool finishWalk(const Walk& w, uint64_t target, LinePlace& found) {
    const uint64_t lines = (window.end - w.segStart + viewLineBytes - 1) / viewLineBytes;
    if (target - w.segLine < lines) {
        found = {w.segStart + (target - w.segLine) * viewLineBytes, target};
        return true;
    }
    found = {window.end, w.segLine + lines};
    return false;
}

Walk walkFrom(const LinePlace& p) {
    return Walk{p.offset, p.offset, p.line};
}

// Walks from `w` through the long buffer until line `target` or the end.
bool walkTo(Walk w, uint64_t target, bool noting, LinePlace& found) {
    for (;;) {
        uint32_t n = 0;
        const uint8_t* bytes = readAhead(w.pos, 1, n);
        if (n == 0) return finishWalk(w, target, found);
        if (walkBytes(w, bytes, n, target, noting, found)) return true;
    }
}

// The count's next `bytes`, or less at the end of the file.
bool countOn(uint64_t bytes) {
    if (index.furthestIsEnd) return true;
    if (!counting.going || counting.walk.pos < index.furthest.offset) {
        counting.walk = walkFrom(index.furthest);
        counting.going = true;
    }
    Walk& w = counting.walk;
    LinePlace unused;
    for (uint64_t done = 0; done < bytes;) {
        uint32_t n = 0;
        const uint8_t* data = readAhead(w.pos, 1, n);
        if (n == 0) {
            finishWalk(w, UINT64_MAX, index.furthest);
            index.furthestIsEnd = true;
            counting.going = false;
            return true;
        }
        if (n > bytes - done) n = static_cast<uint32_t>(bytes - done);
        walkBytes(w, data, n, UINT64_MAX, true, unused);
        const LinePlace p = lastStart(w);
        if (p.offset > index.furthest.offset && p.offset < window.end) index.furthest = p;
        done += n;
    }
    return false;
}

// The known line start nearest before `offset`.
LinePlace knownBefore(uint64_t offset) {
    if (index.furthest.offset <= offset) return index.furthest;
    uint32_t lo = 0, hi = index.count;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (index.entries[mid].offset <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return index.entries[lo];
}

// Where the stretch that holds the byte at `pos` begins: after the last LF
// before it, or at the start of the file.
uint64_t stretchStart(uint64_t pos) {
    while (pos > 0) {
        uint32_t n = 0;
        const uint8_t* bytes = readBehind(pos, 1, n);
        if (n == 0) return 0;
        const void* hit = memrchr(bytes, '\n', n);
        if (hit)
            return pos - n + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes) + 1;
        pos -= n;
    }
    return 0;
}

}  // namespace

void limitViewIndex(uint32_t entries) {
    index.room = entries < 4 ? 4 : entries > indexCapacity ? indexCapacity : entries;
}

void limitCountSlice(uint32_t bytes) {
    counting.slice = bytes < 64 ? 64 : bytes;
}

namespace {

// Opens the viewed file through `open` (which opens it once more for each
// handle asked for).
template <typename Open>
bool takeViewFile(Open open, uint64_t& size) {
    window = Window{};
    longRead = LongRead{};
    resetIndex();
    if (open(window.handle) != dos::ok) {
        window.handle = -1;
        return false;
    }
    uint64_t at = 0;
    if (dos::seekFile(window.handle, 0, 2, at) != dos::ok) {
        closeViewFile();
        return false;
    }
    window.end = size = at;
    // The long reads go on a handle of their own; without one they share
    // the window's, and seek as they go.
    if (open(longRead.handle) != dos::ok) longRead.handle = -1;
    longRead.filePos = UINT64_MAX;
    return true;
}

}  // namespace

bool openViewFile(const char* name, uint64_t& size) {
    return takeViewFile([name](dos::Handle& h) { return dos::openFile(name, dos::openRead, h); },
                        size);
}

bool openViewFile(const dos::EntryRef& entry, uint64_t& size) {
    return takeViewFile(
        [&entry](dos::Handle& h) { return dos::openEntry(entry, dos::openRead, h); }, size);
}

void closeViewFile() {
    if (window.handle >= 0) dos::closeFile(window.handle);
    if (longRead.handle >= 0) dos::closeFile(longRead.handle);
    window.handle = -1;
    longRead.handle = -1;
}

uint64_t viewEnd() {
    return window.end;
}

void checkViewFile() {
    uint64_t size = 0;
    if (window.handle < 0 || dos::seekFile(window.handle, 0, 2, size) != dos::ok) return;
    if (size >= window.end) return;
    window.length = 0;
    longRead.length = 0;
    shrinkTo(size);
}

const uint8_t* viewBytes(uint64_t pos, uint32_t& count) {
    count = 0;
    if (pos >= window.end) return platform::fileBuffer;
    if (pos < window.start || pos >= window.start + window.length) {
        // A little before pos too, so that stepping back a line or two
        // needs no new read.
        constexpr uint64_t lookBack = 4096;
        window.start = pos > lookBack ? (pos - lookBack) & ~uint64_t{4095} : 0;
        window.length = 0;
        const uint64_t want64 = window.end - window.start;
        const uint32_t want = want64 < platform::fileBufferSize ? static_cast<uint32_t>(want64)
                                                                : platform::fileBufferSize;
        uint64_t at = 0;
        uint32_t got = 0;
        if (dos::seekFile(window.handle, static_cast<int64_t>(window.start), 0, at) != dos::ok ||
            dos::readFile(window.handle, platform::fileBuffer, want, got) != dos::ok) {
            got = 0;
        }
        if (longRead.handle < 0) longRead.filePos = UINT64_MAX;
        window.length = got;
        // Fewer bytes than the file had: it shrank, or the read failed.
        // What could not be read is not shown.
        if (got < want) {
            shrinkTo(window.start + got);
            if (pos >= window.end) return platform::fileBuffer;
        }
    }
    const uint32_t from = static_cast<uint32_t>(pos - window.start);
    count = window.length - from;
    return platform::fileBuffer + from;
}

const uint8_t* readAhead(uint64_t pos, uint32_t want, uint32_t& count) {
    count = 0;
    LongRead& r = longRead;
    if (pos >= window.end) return r.data;
    const uint64_t held = r.start + r.length;
    if (pos >= r.start && pos < held && (held - pos >= want || held >= window.end)) {
        count = static_cast<uint32_t>(held - pos);
        return r.data + (pos - r.start);
    }
    const dos::Handle h = r.handle >= 0 ? r.handle : window.handle;
    // What is left of the last read stays in front of the next one, when
    // that one follows it in the file.
    uint32_t kept = 0;
    if (pos >= r.start && pos < held && held == r.filePos && held - pos <= longKeep) {
        kept = static_cast<uint32_t>(held - pos);
        std::memmove(longBuffer + longKeep - kept, r.data + (pos - r.start), kept);
    } else if (r.filePos != pos) {
        uint64_t at = 0;
        if (dos::seekFile(h, static_cast<int64_t>(pos), 0, at) != dos::ok) return r.data;
        r.filePos = pos;
    }
    const uint64_t start = pos + kept;
    const uint64_t left = window.end - start;
    const uint32_t ask = left < longSize ? static_cast<uint32_t>(left) : longSize;
    uint32_t got = 0;
    if (dos::readFile(h, longBuffer + longKeep, ask, got) != dos::ok) got = 0;
    r.filePos = start + got;
    r.data = longBuffer + longKeep - kept;
    r.start = pos;
    r.length = kept + got;
    if (h == window.handle) window.length = 0;
    if (got < ask) shrinkTo(start + got);
    count = r.length;
    return r.data;
}

const uint8_t* readBehind(uint64_t pos, uint32_t want, uint32_t& count) {
    count = 0;
    LongRead& r = longRead;
    if (pos > window.end) pos = window.end;
    if (pos == 0) return r.data;
    if (pos > r.start && pos <= r.start + r.length && (pos - r.start >= want || r.start == 0)) {
        count = static_cast<uint32_t>(pos - r.start);
        return r.data;
    }
    // Back through the window while it holds the bytes: a line or a screen
    // above the one shown needs no read at all.
    if (pos > window.start && pos <= window.start + window.length &&
        (pos - window.start >= want || window.start == 0)) {
        count = static_cast<uint32_t>(pos - window.start);
        return platform::fileBuffer;
    }
    const dos::Handle h = r.handle >= 0 ? r.handle : window.handle;
    const uint64_t start = pos > longSize ? pos - longSize : 0;
    uint64_t at = 0;
    uint32_t got = 0;
    if (dos::seekFile(h, static_cast<int64_t>(start), 0, at) != dos::ok ||
        dos::readFile(h, longBuffer + longKeep, static_cast<uint32_t>(pos - start), got) != dos::ok)
        got = 0;
    r.data = longBuffer + longKeep;
    r.start = start;
    r.length = got;
    r.filePos = start + got;
    if (h == window.handle) window.length = 0;
    if (got < pos - start) {
        shrinkTo(start + got);
        return r.data;
    }
    count = got;
    return r.data;
}

LinePlace findViewLine(uint64_t n, bool& reached) {
    if (n < 1) n = 1;
    while (!index.furthestIsEnd && index.furthest.line < n) countOn(longSize);
    if (index.furthestIsEnd && index.furthest.line <= n) {
        reached = false;
        return index.furthest;
    }
    // The furthest known start at or before line n.
    LinePlace from = index.furthest;
    if (from.line > n) {
        uint32_t lo = 0, hi = index.count;
        while (hi - lo > 1) {
            const uint32_t mid = (lo + hi) / 2;
            if (index.entries[mid].line <= n)
                lo = mid;
            else
                hi = mid;
        }
        from = index.entries[lo];
    }
    LinePlace p;
    reached = walkTo(walkFrom(from), n, false, p);
    return p;
}

uint64_t nextViewLine(uint64_t start) {
    uint32_t n = 0;
    const uint8_t* bytes = viewBytes(start, n);
    if (n == 0) return start;
    const uint32_t look = n < viewLineBytes ? n : viewLineBytes;
    const void* lf = std::memchr(bytes, '\n', look);
    if (lf) return start + static_cast<uint64_t>(static_cast<const uint8_t*>(lf) - bytes) + 1;
    const uint64_t next = start + viewLineBytes;
    return next < window.end ? next : window.end;
}

uint64_t viewLinesBetween(uint64_t from, uint64_t to) {
    if (to <= from) return 0;
    Walk w{from, from, 0};
    LinePlace unused;
    while (w.pos < to) {
        uint32_t n = 0;
        const uint8_t* bytes = readAhead(w.pos, 1, n);
        if (n == 0) break;
        if (n > to - w.pos) n = static_cast<uint32_t>(to - w.pos);
        walkBytes(w, bytes, n, UINT64_MAX, false, unused);
    }
    if (to >= window.end && w.pos >= window.end) {
        finishWalk(w, UINT64_MAX, unused);
        return unused.line;
    }
    return lastStart(w).line;
}

uint64_t viewLineAt(uint64_t pos) {
    const uint64_t s = stretchStart(pos);
    return s + (pos - s) / viewLineBytes * viewLineBytes;
}

uint64_t viewLinesBack(uint64_t start, uint64_t count, uint64_t& moved) {
    moved = 0;
    while (count > 0 && start > 0) {
        const uint64_t s = stretchStart(start - 1);
        // The lines of that stretch that start before `start`.
        const uint64_t lines = (start - s + viewLineBytes - 1) / viewLineBytes;
        if (count <= lines) {
            moved += count;
            return s + (lines - count) * viewLineBytes;
        }
        moved += lines;
        count -= lines;
        start = s;
    }
    return start;
}

bool countSlice() {
    return countOn(counting.slice);
}

bool countEndsInOneSlice() {
    if (index.furthestIsEnd) return true;
    const uint64_t at = counting.going ? counting.walk.pos : index.furthest.offset;
    return window.end - at <= counting.slice;
}

uint64_t knownLineNumber(uint64_t start) {
    if (start == 0) return 1;
    if (!index.furthestIsEnd && index.furthest.offset < start) return 0;
    if (index.furthestIsEnd && start >= index.furthest.offset) return index.furthest.line;
    const LinePlace from = knownBefore(start);
    return from.line + viewLinesBetween(from.offset, start);
}

}  // namespace viewer
