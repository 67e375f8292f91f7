#include "viewer/view_search.h"

#include <array>
#include <bit>
#include <cstring>
// Candidates are found sixteen bytes at a time where the machine has SSE2;
// QM_PORTABLE_BYTES builds the plain C++ path of other machines.
#if defined(__SSE2__) && !defined(QM_PORTABLE_BYTES)
#define QM_SSE2 1
#include <emmintrin.h>
#else
#define QM_SSE2 0
#endif

#include "platform/machine.h"
#include "viewer/view_lines.h"

namespace viewer {

namespace {

// Each byte of code page 437 in lower case: A-Z, and the accented capitals
// that have a small letter beside them.
constexpr std::array<uint8_t, 256> lowerCase = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<uint8_t>(c + 32);
    constexpr uint8_t pairs[][2] = {{0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84},
                                    {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
    for (const auto& p : pairs) t[p[0]] = p[1];
    return t;
}();

// The capital of a small letter, or the byte itself.
uint8_t capitalOf(uint8_t b) {
    for (int i = 0; i < 256; ++i)
        if (lowerCase[i] == b && i != b) return static_cast<uint8_t>(i);
    return b;
}

// How rare a byte is in text, to pick the one the scan looks for: letters
// by their frequency in English, the blank the commonest of all.
int rarity(uint8_t b) {
    static const char byFrequency[] = "etaoinshrdlcumwfgypbvkjxqz";
    if (b == ' ') return -1;
    if (const char* p = std::strchr(byFrequency, b); p && b)
        return static_cast<int>(p - byFrequency);
    return 20;
}

// The text as the scan uses it: the byte it looks for (at `key` in the
// text), in both cases when case does not count.
struct Scan {
    const SearchText& text;
    uint32_t key = 0;
    uint8_t first = 0, second = 0;

    explicit Scan(const SearchText& t) : text(t) {
        int best = -2;
        for (uint32_t i = 0; i < t.length; ++i) {
            const int r = rarity(t.bytes[i]);
            if (r >= best) {
                best = r;
                key = i;
            }
        }
        first = t.bytes[key];
        second = t.anyCase ? capitalOf(first) : first;
    }

    bool matchesAt(const uint8_t* p) const {
        if (!text.anyCase) return std::memcmp(p, text.bytes, text.length) == 0;
        for (uint32_t i = 0; i < text.length; ++i)
            if (lowerCase[p[i]] != text.bytes[i]) return false;
        return true;
    }

    bool candidate(uint8_t b) const { return b == first || b == second; }

    // The first match wholly inside the n bytes at d, or -1.
    int64_t firstIn(const uint8_t* d, uint32_t n) const {
        if (n < text.length) return -1;
        const uint32_t starts = n - text.length + 1;
        const uint8_t* keys = d + key;
        uint32_t i = 0;
#if QM_SSE2
        const __m128i a = _mm_set1_epi8(static_cast<char>(first)),
                      b = _mm_set1_epi8(static_cast<char>(second));
        for (; i + 16 <= starts; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + i));
            unsigned m = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
            for (; m != 0; m &= m - 1) {
                const uint32_t at = i + static_cast<uint32_t>(std::countr_zero(m));
                if (matchesAt(d + at)) return at;
            }
        }
#endif
        for (; i < starts; ++i)
            if (candidate(keys[i]) && matchesAt(d + i)) return i;
        return -1;
    }

    // The last match wholly inside the n bytes at d, or -1.
    int64_t lastIn(const uint8_t* d, uint32_t n) const {
        if (n < text.length) return -1;
        uint32_t i = n - text.length + 1;  // starts below i are left
        const uint8_t* keys = d + key;
#if QM_SSE2
        const __m128i a = _mm_set1_epi8(static_cast<char>(first)),
                      b = _mm_set1_epi8(static_cast<char>(second));
        for (; i >= 16; i -= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + i - 16));
            unsigned m = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
            for (; m != 0; m &= ~(1u << (31 - std::countl_zero(m)))) {
                const uint32_t at = i - 16 + static_cast<uint32_t>(31 - std::countl_zero(m));
                if (matchesAt(d + at)) return at;
            }
        }
#endif
        while (i > 0) {
            --i;
            if (candidate(keys[i]) && matchesAt(d + i)) return i;
        }
        return -1;
    }
};

// Esc on the way stops the search; other keys wait until it is over.
bool stopAsked() {
    platform::Key key = 0;
    if (!platform::peekKey(key) || key != platform::keys::esc) return false;
    platform::flushKeys();
    return true;
}

}  // namespace

SearchText searchText(const char* typed, int length) {
    SearchText t;
    if (length > searchCapacity) length = searchCapacity;
    t.length = static_cast<uint8_t>(length < 0 ? 0 : length);
    for (int i = 0; i < t.length; ++i) {
        const uint8_t b = static_cast<uint8_t>(typed[i]);
        t.bytes[i] = b;
        if (lowerCase[b] != b) t.anyCase = false;
    }
    return t;
}

Found findForward(const SearchText& text, uint64_t from, uint64_t& at) {
    if (text.length == 0) return Found::none;
    const Scan scan(text);
    for (uint64_t pos = from;;) {
        uint32_t n = 0;
        const uint8_t* bytes = readAhead(pos, text.length, n);
        if (n < text.length) return Found::none;
        const int64_t i = scan.firstIn(bytes, n);
        if (i >= 0) {
            at = pos + static_cast<uint64_t>(i);
            return Found::match;
        }
        // A match may begin in the last length - 1 bytes.
        pos += n - text.length + 1;
        if (stopAsked()) return Found::stopped;
    }
}

Found findBackward(const SearchText& text, uint64_t before, uint64_t& at) {
    if (text.length == 0 || before == 0) return Found::none;
    const Scan scan(text);
    // The bytes up to here hold every match that starts before `before`.
    uint64_t pos = before + text.length - 1;
    if (pos > viewEnd()) pos = viewEnd();
    for (;;) {
        uint32_t n = 0;
        const uint8_t* bytes = readBehind(pos, text.length, n);
        if (n < text.length) return Found::none;
        const int64_t i = scan.lastIn(bytes, n);
        if (i >= 0) {
            at = pos - n + static_cast<uint64_t>(i);
            return Found::match;
        }
        if (pos == n) return Found::none;
        pos = pos - n + text.length - 1;
        if (stopAsked()) return Found::stopped;
    }
}

}  // namespace viewer
