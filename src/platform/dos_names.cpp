// DOS names for host entries: valid 8.3 names upper-cased, aliases for the
// rest, directory listings in DOS-name order and the cache that keeps them.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "charset/cp437.h"
#include "platform/dos_internal.h"

namespace dos::detail {

namespace {

// Names are in code page 437 here, upper-cased as DOS does it.
char upper(char c) {
    return static_cast<char>(charset::dosUpper(static_cast<uint8_t>(c)));
}

// Every name of a directory passes through here when it is read. The
// characters of code page 437 from 80h up are allowed in names, as DOS
// allows them (FFh, a blank to look at, is not).
constexpr std::array<bool, 256> allowedTable = [] {
    std::array<bool, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = true;
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) t[static_cast<unsigned char>(*p)] = true;
    for (int c = 0x80; c < 0xFF; ++c) t[c] = true;
    return t;
}();

// An alias is made of ASCII alone: its source is a host name that is not
// code page 437, or one too long for 8.3. The character each byte gives an
// alias, upper-cased, or 0 for none.
constexpr std::array<char, 256> aliasTable = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x80; ++c) {
        if (allowedTable[c]) t[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return t;
}();

}  // namespace

bool allowedChar(unsigned char c) {
    return allowedTable[c];
}

bool shortForm(const char* name, size_t len, char dos[12]) {
    if (len == 0 || len > 12 || name[0] == '.') return false;
    size_t dot = len;
    for (size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c == '.') {
            if (dot != len) return false;
            dot = i;
        } else if (!allowedTable[c]) {
            return false;
        }
        dos[i] = upper(static_cast<char>(c));
    }
    if (dot > 8) return false;
    if (dot < len && (len - dot - 1 == 0 || len - dot - 1 > 3)) return false;
    return true;
}

bool shortFormOfHost(const char* name, size_t len, char dos[12]) {
    if (len <= 12) {
        bool ascii = true;
        for (size_t i = 0; i < len && ascii; ++i)
            ascii = static_cast<unsigned char>(name[i]) < 0x80;
        if (ascii) return shortForm(name, len, dos);
    }
    // In code page 437 a character of UTF-8 is one byte: a name of more than
    // 12 characters (bytes that begin one) is no 8.3 name, whatever they are,
    // and is not converted.
    size_t characters = 0;
    for (size_t i = 0; i < len && characters <= 12; ++i)
        characters += (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
    if (characters > 12) return false;
    std::string inCodePage;
    if (!charset::utf8ToCp437(std::string_view(name, len), inCodePage)) return false;
    return shortForm(inCodePage.data(), inCodePage.size(), dos);
}

std::string dosUpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

bool isShortName(const char* name, size_t len) {
    char dos[12];
    return shortForm(name, len, dos);
}

void toPattern(const char* name, size_t len, char out[11]) {
    std::memset(out, ' ', 11);
    if ((len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.')) {
        std::memcpy(out, name, len);
        return;
    }
    const char* p = name;
    const char* const end = name + len;
    auto field = [&p, end](char* dst, int width) {
        int pos = 0;
        for (; p < end && *p && *p != '.'; ++p) {
            if (*p == '*') {
                while (pos < width) dst[pos++] = '?';
            } else if (pos < width) {
                dst[pos++] = upper(*p);
            }
        }
    };
    field(out, 8);
    if (p < end && *p == '.') {
        ++p;
        field(out + 8, 3);
    }
}

bool patternMatches(const char pattern[11], const char* dosName) {
    // A DOS name kept in an entry has no terminator when it is 12 long.
    char fcb[11];
    toPattern(dosName, strnlen(dosName, 12), fcb);
    for (int i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != fcb[i]) return false;
    }
    return true;
}

void toDosTime(time_t t, uint16_t& date, uint16_t& time) {
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
        date = packDate(1980, 1, 1);
        time = 0;
        return;
    }
    if (tm.tm_year > 207) {  // the date word ends with 2107
        date = packDate(2107, 12, 31);
        time = packTime(23, 59, 58);
        return;
    }
    date = packDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    time = packTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

time_t fromDosTime(uint16_t date, uint16_t time) {
    struct tm tm {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// ---- Listings ---------------------------------------------------------------

namespace {

// When a listing can be trusted while the directory's times stay the same:
// a change made after it was read must get a later time. File systems stamp
// changes with the kernel's coarse clock; those that keep times to the
// nanosecond (their times have digits below the microsecond) stamp a change
// no earlier than that clock read before the listing was. Others round their
// times, to hundredths of a second or to whole seconds (or two), and are
// given that much time to settle.
constexpr int64_t settleFineNanos = 100'000'000;
constexpr int64_t settleCoarseNanos = 2'100'000'000;
// A directory changed within the current tick of the clock is read once the
// tick is over (a few milliseconds), rather than read now and again by the
// next search. A change time further ahead is the clock's doing (set back)
// and is not waited for.
constexpr int64_t tickNanos = 20'000'000;
constexpr long tickStepNanos = 500'000;
constexpr size_t maxListings = 4;
constexpr size_t cacheBudget = 8u << 20;
// Name offsets of 29 bits reach half a gigabyte of host names, far more than
// any directory holds; names past that are not listed.
constexpr size_t maxNameBytes = size_t{1} << 29;
// The first stretch put in order: a page of names, with room for the
// directories and hidden files a file pass steps over.
constexpr uint32_t firstStretch = 256;

uint64_t hashName(const char* name) {
    uint64_t a;
    uint32_t b;
    std::memcpy(&a, name, 8);
    std::memcpy(&b, name + 8, 4);
    uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull);
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// 12-byte names to indices, by open addressing. Beside each slot a byte of
// the name's hash tells most names apart without reading the name itself,
// which `nameOf` finds from the index. Never holds more than `count`.
template <class NameOf>
class NameTable {
  public:
    NameTable(size_t count, NameOf nameOf) : nameOf_(nameOf) {
        size_t cap = 16;
        while (cap < count * 2) cap <<= 1;
        tags_.assign(cap, 0);
        slots_.resize(cap);
    }
    // 1 + the index of `name`, or 0; either way a `put` that follows puts
    // an index at that place.
    uint32_t find(const char* name) {
        const size_t mask = tags_.size() - 1;
        uint64_t h = hashName(name);
        tag_ = static_cast<uint8_t>(h >> 56);
        if (tag_ == 0) tag_ = 1;
        for (at_ = h & mask;; at_ = (at_ + 1) & mask) {
            if (tags_[at_] == 0) return 0;
            if (tags_[at_] == tag_ && std::memcmp(nameOf_(slots_[at_]), name, 12) == 0) {
                return slots_[at_] + 1;
            }
        }
    }
    void put(uint32_t index) {
        tags_[at_] = tag_;
        slots_[at_] = index;
    }
    // Starts fetching the place `name` hashes to, for a `find` soon after.
    void prefetch(const char* name) const {
        size_t at = hashName(name) & (tags_.size() - 1);
        __builtin_prefetch(&tags_[at]);
        __builtin_prefetch(&slots_[at]);
    }

  private:
    NameOf nameOf_;
    std::vector<uint8_t> tags_;
    std::vector<uint32_t> slots_;
    size_t at_ = 0;
    uint8_t tag_ = 0;
};

// The first characters DOS allows from the name part (at most six) and from
// the last extension (at most three), NUL-padded into 12 bytes: 9 of key,
// 3 of zeros.
void aliasKey(const char* name, size_t len, char key[12]) {
    std::memset(key, 0, 12);
    const char* const stop = name + len;
    while (name < stop && *name == '.') ++name;
    const char* dot = stop;
    while (dot > name && dot[-1] != '.') --dot;
    const char* end = dot > name ? dot - 1 : stop;
    int n = 0;
    for (const char* p = name; p < end && n < 6; ++p) {
        if (char c = aliasTable[static_cast<unsigned char>(*p)]) key[n++] = c;
    }
    if (dot > name) {
        n = 0;
        for (const char* p = dot; p < stop && n < 3; ++p) {
            if (char c = aliasTable[static_cast<unsigned char>(*p)]) key[6 + n++] = c;
        }
    }
}

constexpr uint32_t maxAliasNumber = 9'999'999;

// BASE~N.EXT, the base shortened so that the name part stays within 8.
void makeAlias(const char key[12], uint32_t number, char out[12]) {
    char digits[8];
    int nd = 0;
    for (uint32_t rest = number; rest != 0 || nd == 0; rest /= 10) {
        digits[7 - nd++] = static_cast<char>('0' + rest % 10);
    }
    const char* first = digits + 8 - nd;
    std::memset(out, 0, 12);
    int baseLen = static_cast<int>(strnlen(key, 6));
    baseLen = std::min(baseLen, 7 - nd);
    int pos = 0;
    for (int i = 0; i < baseLen; ++i) out[pos++] = key[i];
    out[pos++] = '~';
    for (int i = 0; i < nd; ++i) out[pos++] = first[i];
    if (key[6]) {
        out[pos++] = '.';
        for (int i = 6; i < 9 && key[i]; ++i) out[pos++] = key[i];
    }
}

// A member of an alias group while the group is put in host-name order: the
// eight bytes of its host name from the depth reached, big-endian (so that
// comparing them compares the bytes as strcmp does), NUL-padded past its end.
// Packed: a million of them and their copy for sorting are 24 MB, not 32.
struct __attribute__((packed)) HostKey {
    uint64_t bytes;
    uint32_t entry;
};
static_assert(sizeof(HostKey) == 12);

// The eight bytes of a host name from `depth` on as a HostKey. Names sit one
// after another in `names`, each with its NUL; `end` is past the last.
uint64_t hostBytes(const char* name, size_t depth, const char* end) {
    const char* p = name + depth;
    uint64_t v = 0;
    if (end - p >= 8) {
        std::memcpy(&v, p, 8);
        // The name ends at its first NUL: the bytes from there on are the
        // next name's and count as none.
        uint64_t zero = (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
        if (zero != 0) {
            int keep = __builtin_ctzll(zero) / 8;
            v = keep == 0 ? 0 : v & (~0ull >> (64 - 8 * keep));
        }
    } else {
        for (int i = 0; i < 8 && p[i]; ++i)
            v |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return __builtin_bswap64(v);
}

// Sorts keys by their bytes, one byte at a time from the last, stepping over
// the bytes all of them share: the numbers of a big group of camera or
// scanner names differ in a few digits. `spare` is room for as many keys.
void radixSort(HostKey* keys, uint32_t count, std::vector<HostKey>& spare) {
    uint32_t counts[8][256] = {};
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t v = keys[k].bytes;
        for (int b = 0; b < 8; ++b) ++counts[b][(v >> (8 * b)) & 0xFF];
    }
    spare.resize(count);
    HostKey* from = keys;
    HostKey* to = spare.data();
    for (int b = 0; b < 8; ++b) {
        uint32_t* at = counts[b];
        if (at[(from[0].bytes >> (8 * b)) & 0xFF] == count) continue;
        uint32_t sum = 0;
        for (int c = 0; c < 256; ++c) {
            uint32_t n = at[c];
            at[c] = sum;
            sum += n;
        }
        for (uint32_t k = 0; k < count; ++k) to[at[(from[k].bytes >> (8 * b)) & 0xFF]++] = from[k];
        std::swap(from, to);
    }
    if (from != keys) std::memcpy(keys, from, count * sizeof(HostKey));
}

// Puts the entries in `first`..`first + count` in host-name order (strcmp's),
// the order their numbers go in. A big group's names mostly share a long
// beginning (IMG_2024...), which comparing whole names would step through
// at every comparison, and they are scattered over the listing's names: so
// each is read once past the part all of them share into a key of eight
// bytes, the keys are sorted, and only names alike in those eight bytes are
// read again, past what these share.
void sortByHostName(const Listing& l, uint32_t* first, uint32_t count, std::vector<HostKey>& keys) {
    const std::vector<Entry>& es = l.entries;
    const char* const end = l.names.data() + l.names.size();
    struct Stretch {
        uint32_t from, to;
        size_t depth;
    };
    std::vector<Stretch> todo;
    // Keys for keys[from, to), whose names are alike in their first `depth`
    // bytes at least, from where they part.
    auto readKeys = [&](uint32_t from, uint32_t to, size_t depth) {
        const char* head = l.hostName(es[keys[from].entry]);
        size_t shared = depth + std::strlen(head + depth);
        for (uint32_t k = from + 1; k < to && shared > depth; ++k) {
            const char* name = l.hostName(es[keys[k].entry]);
            size_t n = depth;
            while (n < shared && name[n] == head[n]) ++n;
            shared = n;
        }
        for (uint32_t k = from; k < to; ++k) {
            keys[k].bytes = hostBytes(l.hostName(es[keys[k].entry]), shared, end);
        }
        todo.push_back({from, to, shared});
    };
    keys.resize(count);
    for (uint32_t k = 0; k < count; ++k) keys[k].entry = first[k];
    readKeys(0, count, 0);
    auto byBytes = [](const HostKey& a, const HostKey& b) { return a.bytes < b.bytes; };
    std::vector<HostKey> spare;
    while (!todo.empty()) {
        Stretch s = todo.back();
        todo.pop_back();
        auto from = keys.begin() + s.from, to = keys.begin() + s.to;
        if (s.to - s.from >= 4096)
            radixSort(keys.data() + s.from, s.to - s.from, spare);
        else
            std::sort(from, to, byBytes);
        // Names alike in these eight bytes, none of them ended in them, are
        // told apart by what follows.
        for (uint32_t i = s.from; i < s.to;) {
            uint32_t j = i + 1;
            while (j < s.to && keys[j].bytes == keys[i].bytes) ++j;
            if (j - i > 1 && (keys[i].bytes & 0xFF) != 0) readKeys(i, j, s.depth + 8);
            i = j;
        }
    }
    for (uint32_t k = 0; k < count; ++k) first[k] = keys[k].entry;
}

// The entries waiting for an alias with one key.
struct AliasGroup {
    char key[12];
    uint32_t start = 0;  // its members in host-name order, from here on in `members`
    uint32_t count = 0;
    uint32_t done = 0;  // members named so far
    uint32_t number = 1;
};

// Gives the entries in `pending` (their keys in their DOS names) their
// aliases, never a name `taken` holds; each name given goes into `taken`.
// Entries no number is left for are marked broken.
template <class Taken>
void giveAliases(Listing& l, const std::vector<uint32_t>& pending, Taken& taken) {
    std::vector<Entry>& es = l.entries;
    std::vector<AliasGroup> groups;
    std::vector<uint32_t> members(pending.size());
    {
        std::vector<uint32_t> groupOf(pending.size());
        auto keyOf = [&groups](uint32_t g) { return groups[g].key; };
        NameTable byKey(pending.size(), keyOf);
        for (size_t k = 0; k < pending.size(); ++k) {
            const char* key = es[pending[k]].dos;
            uint32_t g = byKey.find(key);
            if (g == 0) {
                groups.emplace_back();
                std::memcpy(groups.back().key, key, 12);
                g = static_cast<uint32_t>(groups.size());
                byKey.put(g - 1);
            }
            groupOf[k] = g - 1;
            ++groups[g - 1].count;
        }
        uint32_t at = 0;
        for (AliasGroup& g : groups) {
            g.start = at;
            at += g.count;
        }
        for (size_t k = 0; k < pending.size(); ++k) {
            AliasGroup& g = groups[groupOf[k]];
            members[g.start + g.done++] = pending[k];
        }
    }
    // A big group's names are looked for in `taken` and written to entries
    // all over the listing: a stretch of numbers at a time, their places
    // fetched together rather than one cache miss after another. The
    // numbers of a stretch are still taken in turn.
    auto give = [&](AliasGroup& g, uint32_t lastNumber) {
        constexpr uint32_t stretch = 32;
        char alias[stretch][12];
        while (g.done < g.count && g.number <= lastNumber) {
            uint32_t n = std::min({stretch, g.count - g.done, lastNumber - g.number + 1});
            for (uint32_t k = 0; k < n; ++k) {
                makeAlias(g.key, g.number + k, alias[k]);
                taken.prefetch(alias[k]);
                __builtin_prefetch(&es[members[g.start + g.done + k]], 1);
            }
            for (uint32_t k = 0; k < n; ++k) {
                ++g.number;
                if (taken.find(alias[k]) != 0) continue;
                uint32_t i = members[g.start + g.done++];
                std::memcpy(es[i].dos, alias[k], 12);
                taken.put(i);
            }
        }
    };
    std::vector<HostKey> keys;
    // Numbers go per key in host-name order. One digit keeps the whole base,
    // so those aliases can meet no other key's (nor any alias of more
    // digits): each key is numbered up to 9 on its own.
    std::vector<uint32_t> crowded;
    for (uint32_t gi = 0; gi < groups.size(); ++gi) {
        AliasGroup& g = groups[gi];
        g.done = 0;
        if (g.count > 1) sortByHostName(l, members.data() + g.start, g.count, keys);
        give(g, 9);
        if (g.done < g.count) crowded.push_back(gi);
    }
    // From 10 on the bases shorten and keys may reach for the same alias;
    // they take their turns in order of key.
    std::sort(crowded.begin(), crowded.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(groups[a].key, groups[b].key, 12) < 0;
    });
    for (uint32_t gi : crowded) {
        AliasGroup& g = groups[gi];
        give(g, maxAliasNumber);
        // Ten million alike: the rest are left out.
        for (uint32_t k = g.done; k < g.count; ++k) es[members[g.start + k]].setType(typeBroken);
    }
}

// Gives every entry its DOS name. `pending` holds the entries without a
// short name, their alias keys in their DOS names.
void nameEntries(Listing& l, std::vector<uint32_t>& pending) {
    std::vector<Entry>& es = l.entries;
    auto dosOf = [&es](uint32_t i) { return es[i].dos; };
    NameTable taken(es.size(), dosOf);
    const size_t longNames = pending.size();
    size_t next = 0;
    for (uint32_t i = 0; i < es.size(); ++i) {
        if (next < longNames && pending[next] == i) {
            ++next;
            continue;
        }
        uint32_t holder = taken.find(es[i].dos);
        if (holder == 0) {
            taken.put(i);
            continue;
        }
        // Host names that differ only in case share one short name; the
        // first in host order keeps it, the others get aliases.
        uint32_t loser = i;
        if (std::strcmp(l.hostName(es[i]), l.hostName(es[holder - 1])) < 0) {
            loser = holder - 1;
            taken.put(i);
        }
        const char* name = l.hostName(es[loser]);
        aliasKey(name, std::strlen(name), es[loser].dos);
        pending.push_back(loser);
    }
    if (pending.empty()) return;
    giveAliases(l, pending, taken);
    std::erase_if(es, [](const Entry& e) { return e.type() == typeBroken; });
}

EntryType typeOfMode(mode_t mode) {
    return S_ISDIR(mode) ? typeDir : S_ISREG(mode) ? typeFile : typeOther;
}

EntryType typeFromDirent(unsigned char type) {
    switch (type) {
        case DT_REG:
            return typeFile;
        case DT_DIR:
            return typeDir;
        case DT_LNK:
            return typeLink;
        case DT_UNKNOWN:
            return typeUnknown;
        default:
            return typeOther;
    }
}

// Every entry's host name and type, the DOS name of each short name and the
// alias key of every other, whose index goes into `pending`.
uint16_t readEntries(DIR* d, Listing& l, std::vector<uint32_t>& pending) {
    for (;;) {
        errno = 0;
        struct dirent* de = readdir(d);
        if (de == nullptr) return errno == 0 ? uint16_t{ok} : errnoCode(errno, readFault);
        const char* n = de->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        size_t len = std::strlen(n);
        size_t at = l.names.size();
        if (at + len + 1 > maxNameBytes) continue;
        l.names.insert(l.names.end(), n, n + len + 1);
        Entry e{};
        e.ref = static_cast<uint32_t>(at << 3) | typeFromDirent(de->d_type);
        // A host name in UTF-8 whose characters all exist in code page 437
        // is taken in code page 437: "résumé.txt" is RÉSUMÉ.TXT. Raw bytes
        // from 80h up that are not that never make a short name.
        if (!shortFormOfHost(n, len, e.dos)) {
            aliasKey(n, len, e.dos);
            pending.push_back(static_cast<uint32_t>(l.entries.size()));
        }
        l.entries.push_back(e);
    }
}

int64_t nanosBetween(const struct timespec& from, const struct timespec& to) {
    return (static_cast<int64_t>(to.tv_sec) - from.tv_sec) * 1'000'000'000 +
           (to.tv_nsec - from.tv_nsec);
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a listing read from `now` on may be kept while the directory's
// change time stays `changed`.
bool trustworthy(const struct timespec& changed, const struct timespec& now) {
    if (changed.tv_nsec % 1000 != 0) return nanosBetween(changed, now) > 0;
    return nanosBetween(changed, now) >
           (changed.tv_nsec != 0 ? settleFineNanos : settleCoarseNanos);
}

uint16_t readListing(const std::string& dir, ListingPtr& out) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoCode(errno, pathNotFound);
    auto l = std::make_shared<Listing>();
    l->fd = fd;
    l->dir = dir;
    // The clock is read before the directory's times: a change after this
    // moment is stamped no earlier than the clock's reading.
    struct timespec now {};
    struct stat st {};
    for (int64_t waited = 0;; waited += tickStepNanos) {
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (fstat(fd, &st) != 0) return errnoCode(errno, accessDenied);
        int64_t ahead = nanosBetween(now, st.st_ctim);
        if (st.st_ctim.tv_nsec % 1000 == 0 || ahead < 0 || ahead > tickNanos || waited >= tickNanos)
            break;
        const struct timespec step = {0, tickStepNanos};
        nanosleep(&step, nullptr);
    }
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (d == nullptr) {
        int err = errno;
        if (copy >= 0) close(copy);
        return errnoCode(err, accessDenied);
    }
    l->dev = st.st_dev;
    l->ino = st.st_ino;
    l->mtime = st.st_mtim;
    l->ctime = st.st_ctim;
    struct statvfs vfs {};
    l->readOnlyFs = fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    std::vector<uint32_t> pending;
    uint16_t rc = readEntries(d, *l, pending);
    closedir(d);
    if (rc != ok) return rc;
    nameEntries(*l, pending);
    for (const Entry& e : l->entries) {
        EntryType t = e.type();
        if (t == typeDir || t == typeLink || t == typeUnknown) l->dirs.push_back(e);
    }
    std::sort(l->dirs.begin(), l->dirs.end(),
              [](const Entry& a, const Entry& b) { return dosLess(a.dos, b.dos); });
    l->trusted = trustworthy(st.st_ctim, now);
    out = std::move(l);
    return ok;
}

}  // namespace

Listing::~Listing() {
    if (fd >= 0) close(fd);
}

void Listing::orderUpTo(uint32_t end) {
    const auto n = static_cast<uint32_t>(entries.size());
    if (end <= ordered || ordered >= n) return;
    auto less = [](const Entry& a, const Entry& b) { return dosLess(a.dos, b.dos); };
    uint32_t stretch = ordered == 0 ? std::max(end, firstStretch) : n;
    if (stretch >= n / 2) stretch = n;
    auto first = entries.begin() + ordered, last = entries.begin() + stretch;
    if (stretch < n) std::nth_element(first, last, entries.end(), less);
    std::sort(first, last, less);
    ordered = stretch;
}

EntryType Listing::typeOf(Entry& e, struct stat& st) {
    st.st_mode = 0;
    EntryType t = e.type();
    if (t != typeUnknown && t != typeLink) return t;
    const char* name = hostName(e);
    if (t == typeUnknown) {
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            st.st_mode = 0;
            e.setType(typeBroken);
            return typeBroken;
        }
        if (!S_ISLNK(st.st_mode)) {
            e.setType(typeOfMode(st.st_mode));
            return e.type();
        }
        e.setType(typeLink);
    }
    if (fstatat(fd, name, &st, 0) != 0) {
        st.st_mode = 0;
        return typeBroken;
    }
    return typeOfMode(st.st_mode);
}

uint8_t Listing::attributes(const struct stat& st, const char* name, uid_t user) const {
    // The owner's own write bit settles the read-only question without
    // asking the system for every file of a big directory.
    if (S_ISREG(st.st_mode) && !readOnlyFs && st.st_uid == user && (st.st_mode & S_IWUSR)) {
        return name[0] == '.' ? attrHidden : 0;
    }
    return attributesOf(st, name, readOnlyFs ? -2 : fd, nullptr);
}

uint16_t listDirectory(const std::string& dir, ListingPtr& out) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return errnoCode(errno, pathNotFound);
    if (!S_ISDIR(st.st_mode)) return pathNotFound;
    auto& cache = state.listings;
    for (size_t i = 0; i < cache.size(); ++i) {
        Listing& l = *cache[i];
        if (l.dir == dir && l.trusted && l.dev == st.st_dev && l.ino == st.st_ino &&
            sameTime(l.mtime, st.st_mtim) && sameTime(l.ctime, st.st_ctim)) {
            out = cache[i];
            std::rotate(cache.begin(), cache.begin() + static_cast<long>(i),
                        cache.begin() + static_cast<long>(i) + 1);
            return ok;
        }
    }
    forgetDirectory(dir);
    uint16_t rc = readListing(dir, out);
    if (rc != ok) return rc;
    cache.insert(cache.begin(), out);
    size_t total = 0;
    for (size_t i = 0; i < cache.size(); ++i) {
        total += cache[i]->bytes();
        if (i > 0 && (i >= maxListings || total > cacheBudget)) {
            cache.resize(i);
            break;
        }
    }
    return ok;
}

void forgetDirectory(const std::string& dir) {
    auto& cache = state.listings;
    std::erase_if(cache, [&](const ListingPtr& l) { return l->dir == dir; });
}

void forgetAllDirectories() {
    state.listings.clear();
}

Entry* findDosName(Listing& l, const char* dosName, size_t len) {
    if (len == 0 || len > 12) return nullptr;
    char key[12]{};
    std::memcpy(key, dosName, len);
    // A name past the stretch already in order puts the rest in order.
    if (l.ordered == 0 || dosLess(l.entries[l.ordered - 1].dos, key)) {
        l.orderUpTo(static_cast<uint32_t>(l.entries.size()));
    }
    auto last = l.entries.begin() + l.ordered;
    auto it = std::lower_bound(l.entries.begin(), last, key,
                               [](const Entry& e, const char* k) { return dosLess(e.dos, k); });
    if (it == last || std::memcmp(it->dos, key, 12) != 0) return nullptr;
    return &*it;
}

Entry* findHostNameNoCase(Listing& l, const char* name) {
    for (Entry& e : l.entries) {
        if (strcasecmp(l.hostName(e), name) == 0) return &e;
    }
    return nullptr;
}

std::string dosNameOf(const std::string& dir, const std::string& hostName) {
    std::string upper = hostName;
    bool hasLower = false, ascii = true;
    for (char& c : upper) {
        if (std::islower(static_cast<unsigned char>(c))) hasLower = true;
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // An upper-case short name always keeps itself: it comes first among the
    // host names that differ from it only in case.
    if (ascii && !hasLower && isShortName(hostName.data(), hostName.size())) return upper;
    ListingPtr l;
    if (listDirectory(dir, l) == ok) {
        for (const Entry& e : l->entries) {
            if (hostName == l->hostName(e)) return std::string(e.dos, strnlen(e.dos, 12));
        }
    }
    return upper;
}

}  // namespace dos::detail
