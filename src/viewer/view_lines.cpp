#include "viewer/view_lines.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/machine.h"

namespace viewer {

namespace {

// The window over the file is the shared file buffer.
struct Window {
    dos::Handle handle = -1;
    uint64_t end = 0;
    uint64_t start = 0;   // offset of fileBuffer[0]
    uint32_t length = 0;  // bytes of the file in it
};
Window window;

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

void resetIndex() {
    index.count = 1;
    index.entries[0] = LinePlace{};
    index.stride = firstStride;
    index.furthest = LinePlace{};
    index.furthestIsEnd = false;
}

platform::StateReset resetViewLines([] {
    window = Window{};
    resetIndex();
    index.room = indexCapacity;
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

// Moves p over `count` view lines: the j-th of them (j < count) starts at
// p.offset + 132 j, and the line after them at `next`. Stops at line
// `target`. Every line start passed beyond the furthest known one is
// offered to the index.
void advance(LinePlace& p, uint64_t count, uint64_t next, uint64_t target) {
    const uint64_t base = p.offset, first = p.line;
    const bool cut = target - first < count;
    const uint64_t steps = cut ? target - first : count;
    // The 132-byte line starts inside the run that the index wants: each
    // pass adds one, or doubles the stride when the table is full.
    for (;;) {
        const uint64_t want = index.entries[index.count - 1].offset + index.stride;
        const uint64_t j = want <= base ? 1 : (want - base + viewLineBytes - 1) / viewLineBytes;
        if (j >= count || j > steps) break;
        note({base + j * viewLineBytes, first + j});
    }
    if (cut) {
        p.offset = base + steps * viewLineBytes;
        p.line = target;
    } else {
        p.offset = next;
        p.line = first + count;
        note(p);
    }
}

// Counts view lines from the line start `from` until line `target` or the
// end. Reached false at the end.
LinePlace scan(LinePlace p, uint64_t target, bool& reached) {
    uint64_t searchFrom = p.offset;  // no LF in [p.offset, searchFrom)
    while (p.line < target) {
        if (p.offset >= window.end) {
            reached = false;
            return p;
        }
        uint32_t n = 0;
        const uint8_t* bytes = viewBytes(searchFrom, n);
        if (n == 0) {
            // The last line, without its LF, in lines of 132 bytes.
            const uint64_t left = window.end - p.offset;
            advance(p, (left + viewLineBytes - 1) / viewLineBytes, window.end, target);
            continue;
        }
        // Lines that end in an LF within 132 bytes and start nowhere the
        // index wants a line start: one step each.
        uint64_t want = index.entries[index.count - 1].offset + index.stride;
        const uint8_t* from = bytes;
        const uint8_t* const stop = bytes + n;
        while (p.line < target) {
            const void* hit = std::memchr(from, '\n', static_cast<size_t>(stop - from));
            if (!hit) break;
            const uint8_t* lf = static_cast<const uint8_t*>(hit);
            const uint64_t at = searchFrom + static_cast<uint64_t>(lf - bytes);
            from = lf + 1;
            if (at - p.offset < viewLineBytes && at + 1 < want) {
                p.offset = at + 1;
                ++p.line;
                continue;
            }
            advance(p, (at - p.offset) / viewLineBytes + 1, at + 1, target);
            want = index.entries[index.count - 1].offset + index.stride;
        }
        if (p.line >= target) break;
        // No LF from p.offset to the end of the window: its 132-byte lines.
        const uint64_t whole = (searchFrom + n - p.offset) / viewLineBytes;
        advance(p, whole, p.offset + whole * viewLineBytes, target);
        searchFrom += n;
        if (searchFrom < p.offset) searchFrom = p.offset;
    }
    reached = true;
    return p;
}

}  // namespace

void limitViewIndex(uint32_t entries) {
    index.room = entries < 4 ? 4 : entries > indexCapacity ? indexCapacity : entries;
}

namespace {

bool takeViewFile(uint16_t opened, uint64_t& size) {
    if (opened != dos::ok) {
        window.handle = -1;
        return false;
    }
    uint64_t at = 0;
    if (dos::seekFile(window.handle, 0, 2, at) != dos::ok) {
        closeViewFile();
        return false;
    }
    window.end = size = at;
    return true;
}

}  // namespace

bool openViewFile(const char* name, uint64_t& size) {
    window = Window{};
    resetIndex();
    return takeViewFile(dos::openFile(name, dos::openRead, window.handle), size);
}

bool openViewFile(const dos::EntryRef& entry, uint64_t& size) {
    window = Window{};
    resetIndex();
    return takeViewFile(dos::openEntry(entry, dos::openRead, window.handle), size);
}

void closeViewFile() {
    if (window.handle >= 0) dos::closeFile(window.handle);
    window.handle = -1;
}

uint64_t viewEnd() {
    return window.end;
}

void checkViewFile() {
    uint64_t size = 0;
    if (window.handle < 0 || dos::seekFile(window.handle, 0, 2, size) != dos::ok) return;
    if (size >= window.end) return;
    window.end = size;
    window.length = 0;
    // Line starts past the new end are gone; the rest still hold.
    while (index.count > 1 && index.entries[index.count - 1].offset > size) --index.count;
    if (index.furthest.offset > size || index.furthestIsEnd) {
        index.furthest = index.entries[index.count - 1];
        index.furthestIsEnd = false;
    }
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
        platform::noteBusy();
        window.length = got;
        // Fewer bytes than the file had: it shrank, or the read failed.
        // What could not be read is not shown.
        if (got < want) {
            window.end = window.start + got;
            while (index.count > 1 && index.entries[index.count - 1].offset > window.end)
                --index.count;
            if (index.furthest.offset > window.end) {
                index.furthest = index.entries[index.count - 1];
                index.furthestIsEnd = false;
            }
            if (pos >= window.end) return platform::fileBuffer;
        }
    }
    const uint32_t from = static_cast<uint32_t>(pos - window.start);
    count = window.length - from;
    return platform::fileBuffer + from;
}

LinePlace findViewLine(uint64_t n, bool& reached) {
    if (n < 1) n = 1;
    // The furthest known start at or before line n.
    LinePlace from = index.entries[0];
    if (index.furthest.line <= n) {
        from = index.furthest;
        if (index.furthestIsEnd && from.line < n) {
            reached = false;
            return from;
        }
    } else {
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
    const LinePlace p = scan(from, n, reached);
    if (p.line > index.furthest.line) {
        index.furthest = p;
        index.furthestIsEnd = !reached;
    } else if (!reached) {
        index.furthestIsEnd = true;
    }
    return p;
}

}  // namespace viewer
