// DOS names for host entries: valid 8.3 names upper-cased, aliases for the
// rest, directory listings in DOS-name order and the cache that keeps them.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/dos_internal.h"

namespace dos::detail {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

}  // namespace

bool allowedChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && c < 0x80 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool isShortName(const char* name, size_t len) {
    if (len == 0 || len > 12 || name[0] == '.') return false;
    size_t dot = len;
    for (size_t i = 0; i < len; ++i) {
        if (name[i] == '.') {
            if (dot != len) return false;
            dot = i;
        } else if (!allowedChar(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    if (dot > 8) return false;
    if (dot < len && (len - dot - 1 == 0 || len - dot - 1 > 3)) return false;
    return true;
}

void toPattern(const char* name, char out[11]) {
    std::memset(out, ' ', 11);
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        std::memcpy(out, name, std::strlen(name));
        return;
    }
    const char* p = name;
    auto field = [&p](char* dst, int width) {
        int pos = 0;
        for (; *p && *p != '.'; ++p) {
            if (*p == '*') {
                while (pos < width) dst[pos++] = '?';
            } else if (pos < width) {
                dst[pos++] = upper(*p);
            }
        }
    };
    field(out, 8);
    if (*p == '.') {
        ++p;
        field(out + 8, 3);
    }
}

bool patternMatches(const char pattern[11], const char* dosName) {
    // A DOS name kept in an entry has no terminator when it is 12 long.
    char name[13]{};
    std::memcpy(name, dosName, strnlen(dosName, 12));
    char fcb[11];
    toPattern(name, fcb);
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

constexpr uint32_t blockSize = 65536;
// A change made soon after a directory's recorded time may leave that time
// unchanged: file systems stamp times from a clock that moves in ticks of up
// to 10 ms, and some keep whole seconds (or two) only. A listing read later
// than this after the time can be trusted while the time stays the same.
constexpr int64_t settleFineNanos = 100'000'000;
constexpr int64_t settleCoarseNanos = 2'100'000'000;
constexpr size_t maxListings = 4;
constexpr size_t cacheBudget = 8u << 20;

uint32_t hashName(const char* dos) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 12; ++i) h = (h ^ static_cast<unsigned char>(dos[i])) * 16777619u;
    return h ? h : 1;
}

// Hashes of the DOS names given so far in one directory. A false hit only
// makes an alias skip a number, so 32 bits are plenty.
class NameSet {
  public:
    explicit NameSet(size_t n) {
        size_t cap = 16;
        while (cap < n * 2) cap <<= 1;
        slots_.assign(cap, 0);
    }
    bool contains(uint32_t h) const {
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == h) return true;
            if (slots_[i] == 0) return false;
        }
    }
    void insert(uint32_t h) {
        size_t i = h & (slots_.size() - 1);
        while (slots_[i] != 0 && slots_[i] != h) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = h;
    }

  private:
    std::vector<uint32_t> slots_;
};

constexpr uint32_t chunkEntries = 8192;

// Entries are gathered in chunks while the directory is read and then moved
// into one vector of the exact size, so a big directory never holds a
// half-empty vector.
struct Gather {
    std::vector<std::unique_ptr<Entry[]>> chunks;
    uint32_t count = 0;
};

void addName(Listing& l, Gather& g, const char* name, size_t len, EntryType type) {
    if (l.blocks.empty() || l.blockUsed + len + 1 > blockSize) {
        l.blocks.emplace_back(new char[blockSize]);
        l.blockUsed = 0;
    }
    char* dst = l.blocks.back().get() + l.blockUsed;
    std::memcpy(dst, name, len + 1);
    if (g.count % chunkEntries == 0) g.chunks.emplace_back(new Entry[chunkEntries]);
    Entry& e = g.chunks.back()[g.count % chunkEntries];
    e = Entry{};
    e.ref = static_cast<uint32_t>((l.blocks.size() - 1) << 19 | l.blockUsed << 3 | type);
    ++g.count;
    l.blockUsed += static_cast<uint32_t>(len + 1);
}

void settle(Listing& l, Gather& g) {
    l.entries.reserve(g.count);
    for (size_t c = 0; c < g.chunks.size(); ++c) {
        uint32_t n = std::min(chunkEntries, g.count - static_cast<uint32_t>(c) * chunkEntries);
        l.entries.insert(l.entries.end(), g.chunks[c].get(), g.chunks[c].get() + n);
        g.chunks[c].reset();
    }
}

// The first characters DOS allows from the name part (at most six) and from
// the last extension (at most three), NUL-padded into 9 bytes.
void aliasKey(const char* name, char key[9]) {
    std::memset(key, 0, 9);
    while (*name == '.') ++name;
    const char* dot = std::strrchr(name, '.');
    const char* end = dot ? dot : name + std::strlen(name);
    int n = 0;
    for (const char* p = name; p < end && n < 6; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (allowedChar(c)) key[n++] = upper(static_cast<char>(c));
    }
    if (dot) {
        n = 0;
        for (const char* p = dot + 1; *p && n < 3; ++p) {
            auto c = static_cast<unsigned char>(*p);
            if (allowedChar(c)) key[6 + n++] = upper(static_cast<char>(c));
        }
    }
}

// BASE~N.EXT, the base shortened so that the name part stays within 8.
bool makeAlias(const char key[9], uint32_t number, char out[12]) {
    char digits[12];
    int nd = std::snprintf(digits, sizeof digits, "%u", number);
    if (nd > 7) return false;
    std::memset(out, 0, 12);
    int baseLen = static_cast<int>(strnlen(key, 6));
    baseLen = std::min(baseLen, 7 - nd);
    int pos = 0;
    for (int i = 0; i < baseLen; ++i) out[pos++] = key[i];
    out[pos++] = '~';
    for (int i = 0; i < nd; ++i) out[pos++] = digits[i];
    if (key[6]) {
        out[pos++] = '.';
        for (int i = 6; i < 9 && key[i]; ++i) out[pos++] = key[i];
    }
    return true;
}

// Gives every entry its DOS name and sorts the entries by it.
void nameEntries(Listing& l) {
    std::vector<Entry>& es = l.entries;
    std::vector<uint32_t> shortOnes, aliased;
    for (uint32_t i = 0; i < es.size(); ++i) {
        const char* name = l.hostName(es[i]);
        size_t len = std::strlen(name);
        if (isShortName(name, len)) {
            for (size_t k = 0; k < len; ++k) es[i].dos[k] = upper(name[k]);
            shortOnes.push_back(i);
        } else {
            aliased.push_back(i);
        }
    }
    // Host names that differ only in case share one short name; the first in
    // host order keeps it, the others get aliases.
    std::sort(shortOnes.begin(), shortOnes.end(), [&](uint32_t a, uint32_t b) {
        if (dosLess(es[a].dos, es[b].dos)) return true;
        if (dosLess(es[b].dos, es[a].dos)) return false;
        return std::strcmp(l.hostName(es[a]), l.hostName(es[b])) < 0;
    });
    NameSet taken(es.size());
    for (size_t k = 0; k < shortOnes.size(); ++k) {
        Entry& e = es[shortOnes[k]];
        if (k > 0 && std::memcmp(es[shortOnes[k - 1]].dos, e.dos, 12) == 0) {
            aliased.push_back(shortOnes[k]);
        } else {
            taken.insert(hashName(e.dos));
        }
    }
    std::vector<uint32_t>().swap(shortOnes);

    // Aliases are numbered per name and extension in host-name order, never
    // taking a name another entry already has.
    for (uint32_t i : aliased) aliasKey(l.hostName(es[i]), es[i].dos);
    std::sort(aliased.begin(), aliased.end(), [&](uint32_t a, uint32_t b) {
        uint64_t ka, kb;
        std::memcpy(&ka, es[a].dos, 8);
        std::memcpy(&kb, es[b].dos, 8);
        if (ka != kb) return __builtin_bswap64(ka) < __builtin_bswap64(kb);
        if (es[a].dos[8] != es[b].dos[8]) {
            return static_cast<unsigned char>(es[a].dos[8]) <
                   static_cast<unsigned char>(es[b].dos[8]);
        }
        return std::strcmp(l.hostName(es[a]), l.hostName(es[b])) < 0;
    });
    char groupKey[9]{};
    uint32_t number = 1;
    for (size_t k = 0; k < aliased.size(); ++k) {
        Entry& e = es[aliased[k]];
        if (k == 0 || std::memcmp(groupKey, e.dos, 9) != 0) {
            std::memcpy(groupKey, e.dos, 9);
            number = 1;
        }
        char alias[12]{};
        bool named = false;
        while (makeAlias(groupKey, number++, alias)) {
            uint32_t h = hashName(alias);
            if (!taken.contains(h)) {
                taken.insert(h);
                named = true;
                break;
            }
        }
        std::memcpy(e.dos, alias, 12);
        if (!named) e.setType(typeBroken);  // ten million alike: left out
    }
    std::vector<uint32_t>().swap(aliased);
    std::sort(es.begin(), es.end(),
              [](const Entry& a, const Entry& b) { return dosLess(a.dos, b.dos); });
}

uint16_t readListing(const std::string& dir, ListingPtr& out) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoCode(errno, pathNotFound);
    auto l = std::make_shared<Listing>();
    l->fd = fd;
    l->dir = dir;
    // The time is taken before the directory's: a change after this moment
    // is stamped no earlier than one clock tick before it.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    int copy = fstat(fd, &st) == 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (d == nullptr) {
        int err = errno;
        if (copy >= 0) close(copy);
        return errnoCode(err, accessDenied);
    }
    l->dev = st.st_dev;
    l->ino = st.st_ino;
    l->mtime = st.st_mtim;
    struct statvfs vfs {};
    l->readOnlyFs = fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    l->user = geteuid();
    Gather g;
    while (struct dirent* de = readdir(d)) {
        const char* n = de->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        EntryType type = typeUnknown;
        switch (de->d_type) {
            case DT_REG:
                type = typeFile;
                break;
            case DT_DIR:
                type = typeDir;
                break;
            case DT_LNK:
            case DT_UNKNOWN:
                type = typeUnknown;
                break;
            default:
                type = typeOther;
                break;
        }
        addName(*l, g, n, std::strlen(n), type);
    }
    closedir(d);
    settle(*l, g);
    nameEntries(*l);
    int64_t age = (static_cast<int64_t>(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000 +
                  (now.tv_nsec - st.st_mtim.tv_nsec);
    l->trusted = age > (st.st_mtim.tv_nsec != 0 ? settleFineNanos : settleCoarseNanos);
    out = std::move(l);
    return ok;
}

}  // namespace

Listing::~Listing() {
    if (fd >= 0) close(fd);
}

EntryType Listing::typeOf(Entry& e) {
    if (e.type() == typeUnknown) {
        struct stat st {};
        if (fstatat(fd, hostName(e), &st, 0) != 0) {
            e.setType(typeBroken);
        } else {
            e.setType(S_ISDIR(st.st_mode) ? typeDir : S_ISREG(st.st_mode) ? typeFile : typeOther);
        }
    }
    return e.type();
}

uint8_t Listing::attributes(const struct stat& st, const char* name) const {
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
            l.mtime.tv_sec == st.st_mtim.tv_sec && l.mtime.tv_nsec == st.st_mtim.tv_nsec) {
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
    auto it = std::lower_bound(l.entries.begin(), l.entries.end(), key,
                               [](const Entry& e, const char* k) { return dosLess(e.dos, k); });
    if (it == l.entries.end() || std::memcmp(it->dos, key, 12) != 0) return nullptr;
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
    bool hasLower = false;
    for (char& c : upper) {
        if (std::islower(static_cast<unsigned char>(c))) hasLower = true;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // An upper-case short name always keeps itself: it comes first among the
    // host names that differ from it only in case.
    if (!hasLower && isShortName(hostName.data(), hostName.size())) return upper;
    ListingPtr l;
    if (listDirectory(dir, l) == ok) {
        for (const Entry& e : l->entries) {
            if (hostName == l->hostName(e)) return std::string(e.dos, strnlen(e.dos, 12));
        }
    }
    return upper;
}

}  // namespace dos::detail
