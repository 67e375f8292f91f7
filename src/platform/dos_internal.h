// What the pieces of the DOS file layer share among themselves: the state,
// the directory listings with their DOS names, and path resolution. Nothing
// outside src/platform/dos_*.cpp includes this.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace dos::detail {

// ---- Names ------------------------------------------------------------------

// A character DOS allows in a file name (letters in either case).
bool allowedChar(unsigned char c);
// A host name that is a valid 8.3 name once upper-cased.
bool isShortName(const char* name, size_t len);
// The short form of a host name as read from a directory: ASCII as it is, a
// UTF-8 name in code page 437 where all its characters exist there.
bool shortFormOfHost(const char* name, size_t len, char dos[12]);
// Upper case as DOS has it for code page 437.
std::string dosUpperCase(std::string_view s);
// The same, upper-casing the name into the first `len` bytes of `dos` (some
// of them are written when it is not one).
bool shortForm(const char* name, size_t len, char dos[12]);
// The 11-character blank-padded form (name, extension) of the first `len`
// characters of a DOS name or of a search mask; '*' fills the rest of its
// field with '?'.
void toPattern(const char* name, size_t len, char out[11]);
// dosName: at most 12 characters, NUL-terminated when shorter.
bool patternMatches(const char pattern[11], const char* dosName);
// DOS date and time words of a host time; before 1980 gives 1 January 1980.
void toDosTime(time_t t, uint16_t& date, uint16_t& time);
time_t fromDosTime(uint16_t date, uint16_t time);

// ---- Directory listings -----------------------------------------------------

// A link is examined whenever it matters: its target may change while the
// directory holding it does not. An unknown type is examined once.
enum EntryType : uint8_t { typeUnknown, typeFile, typeDir, typeOther, typeBroken, typeLink };

// 16 bytes an entry: where its host name starts in the listing's names, with
// its type in the low bits, and its DOS name.
struct Entry {
    uint32_t ref;  // offset << 3 | type
    char dos[12];  // DOS name, NUL-padded, no terminator when 12 long
    EntryType type() const { return static_cast<EntryType>(ref & 7); }
    void setType(EntryType t) { ref = (ref & ~7u) | t; }
};

inline bool dosLess(const char* a, const char* b) {
    uint64_t a8, b8;
    uint32_t a4, b4;
    __builtin_memcpy(&a8, a, 8);
    __builtin_memcpy(&b8, b, 8);
    if (a8 != b8) return __builtin_bswap64(a8) < __builtin_bswap64(b8);
    __builtin_memcpy(&a4, a + 8, 4);
    __builtin_memcpy(&b4, b + 8, 4);
    return __builtin_bswap32(a4) < __builtin_bswap32(b4);
}

// One host directory read once: every entry's host name and DOS name. All
// host names sit one after another in one block, so a directory of a hundred
// thousand files costs about three megabytes. The entries are put in
// ascending order of DOS name a stretch at a time, as searches reach them:
// the first page of a big directory needs only its first hundred names in
// order, and a directory pass only its directories.
struct Listing {
    std::string dir;  // host path
    int fd = -1;      // the directory, for examining entries by name
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    // The directory's times were old enough when it was read that any later
    // change must show in them; otherwise the listing is read again next
    // time. Its change time counts too: putting the modification time back
    // after a change does not hide the change.
    bool trusted = false;
    bool readOnlyFs = false;
    std::vector<char> names;
    std::vector<Entry> entries;
    // entries[0, ordered) are in their final places; every later one has a
    // greater DOS name than those.
    uint32_t ordered = 0;
    // A copy of every entry that may be a directory (directories, links,
    // unknown types), in order of DOS name: what a search for directories
    // alone walks, without stepping over every file.
    std::vector<Entry> dirs;

    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing();
    const char* hostName(const Entry& e) const { return names.data() + (e.ref >> 3); }
    size_t bytes() const {
        return names.capacity() + (entries.capacity() + dirs.capacity()) * sizeof(Entry);
    }
    // Puts the entries before `end` (at least) in their final places.
    void orderUpTo(uint32_t end);
    // The entry's type, examining a link each time and an unknown type once;
    // `st` gets what was examined (st_mode 0 when nothing was).
    EntryType typeOf(Entry& e, struct stat& st);
    // Attributes of an entry examined with fstatat on `fd`, for `user`.
    uint8_t attributes(const struct stat& st, const char* name, uid_t user) const;
};
using ListingPtr = std::shared_ptr<Listing>;

// The listing of a host directory; from the cache while the directory has
// not changed. Returns a DOS error code.
uint16_t listDirectory(const std::string& dir, ListingPtr& out);
// Drops the cached listing of a directory the program has just changed.
void forgetDirectory(const std::string& dir);
void forgetAllDirectories();
// The entry whose DOS name is `dosName` (upper case), or null. Entries may
// move when a search next puts more of the listing in order.
Entry* findDosName(Listing& l, const char* dosName, size_t len);
// The entry whose host name equals `name` ignoring case, or null (as above).
Entry* findHostNameNoCase(Listing& l, const char* name);
// The DOS name of one host entry of a directory.
std::string dosNameOf(const std::string& dir, const std::string& hostName);

// ---- State ------------------------------------------------------------------

struct Drive {
    bool mapped = false;
    std::string root;              // host directory, no trailing '/' (except "/")
    std::vector<std::string> cwd;  // host names from the root down
};

struct Search {
    uint32_t id = 0;
    ListingPtr listing;
    std::string parent;  // host directory that ".." stands for
    bool root = false;   // no "." and ".." entries
    char pattern[11]{};
    bool matchAll = false;         // "*.*": every name
    bool onlyDirectories = false;  // walks the listing's dirs
    uint8_t attributes = 0;
    uid_t user = 0;  // the effective user at findFirst
};

constexpr int searchSlots = 8;
constexpr int maxOpenFiles = 64;

struct DosState {
    std::array<Drive, 26> drives{};
    uint8_t current = 2;
    uint8_t startDrive = 2;
    std::string autoexecHost;
    uint16_t lastError = 0;
    int lastHostError = 0;     // the host's errno behind lastError, 0 when none
    int pendingHostError = 0;  // taken by errnoCode, kept by the next fail
    std::vector<int> openHandles;
    std::array<Search, searchSlots> searches{};
    uint32_t nextSearchId = 1;
    std::vector<ListingPtr> listings;  // most recently used first
    FaultHook faultHook;               // a test's injected faults
    // New files written beside the files they will replace (open handles).
    struct Replacement {
        int fd = -1;
        std::string temp;      // the new file
        std::string target;    // the host path it will be renamed over
        bool overOld = false;  // a file stood there; else the place must still be empty
    };
    std::vector<Replacement> replacements;
};
extern DosState state;

// The errno a test injects for this host call, else 0.
inline int injectedFault(HostCall call, const std::string& hostPath) {
    return state.faultHook ? state.faultHook(call, hostPath) : 0;
}

// A handle this layer gave out, open.
bool knownHandle(int handle);
// The pending replacement of a handle, or null.
DosState::Replacement* replacementOf(int handle);
// Removes a pending replacement's new file (its handle closed).
void dropReplacement(int handle);

// Keeps a failure as the extended error and returns it.
uint16_t fail(uint16_t code);
// The DOS error for a host errno; `fallback` when none fits.
uint16_t errnoCode(int err, uint16_t fallback);

// ---- Paths --------------------------------------------------------------------

struct Resolved {
    uint8_t drive = 0;
    std::vector<std::string> components;  // host names from the drive's root
    std::string host;                     // the host path
    bool named = false;                   // the path named something beyond its drive prefix
    bool exists = false;                  // the last component exists (stat followed links)
    bool isLink = false;                  // ... or only as a link that cannot be followed
    bool lastGiven = false;               // the last component was a name (not ".", ".." or a root)
    struct stat st {};
};

// Resolves a DOS path. Every component but the last must be an existing
// directory (else pathNotFound); the last may be missing, then `exists` is
// false and it stands as given. Errors: invalidDrive, driveNotReady,
// pathNotFound.
uint16_t resolve(const char* path, Resolved& out);
std::string joinHost(const std::string& root, const std::vector<std::string>& components,
                     size_t count);
std::string parentHost(const Resolved& r);
// A name a new file or directory may have (no wildcards, no control
// characters, none of the characters DOS reserves for devices and drives).
bool validNewName(const std::string& name);
// A file whose mode gives no one the right to write it is read-only,
// whoever runs the program: root, who may write anything, keeps it too, as
// DOS keeps a file with the read-only attribute.
// What an examined host entry is, for telling it from every other.
inline Identity identityOfStat(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}
inline bool readOnlyMode(const struct stat& st) {
    return (st.st_mode & 0222) == 0;
}
// Attributes of an examined host entry: read-only by its mode, or when the
// user cannot write it.
uint8_t attributesOf(const struct stat& st, const char* name, int dirFd, const char* path);

}  // namespace dos::detail
