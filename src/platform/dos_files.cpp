// File handles, attributes, dates and the directory search of the DOS file
// layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_internal.h"
#include "platform/machine.h"

namespace dos {

using namespace detail;

// A linear search of the list that openHandle appends to and closeFile removes from. The read,
// write, seek, close and time calls ask it first, so a descriptor number the program got in some
// other way is refused as invalidHandle before any host call.
bool detail::knownHandle(Handle h) {
    return std::find(state.openHandles.begin(), state.openHandles.end(), h) !=
           state.openHandles.end();
}

namespace {

// Opens a host file as a handle; only a regular file will do. O_NONBLOCK
// keeps a FIFO that appeared since it was examined from hanging the open.
uint16_t openHandle(const std::string& host, int flags, Handle& handle) {
    // Tested before the open, so a refusal for too many files has no descriptor to give back.
    if (state.openHandles.size() >= maxOpenFiles) return tooManyOpenFiles;
    int fd = open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return errnoCode(errno, accessDenied);
    struct stat st {};
    // The type is checked on the descriptor, not on the path, so it holds for what was really
    // opened. The handle is not listed yet at this point, which is why a plain close is enough.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return accessDenied;
    }
    // O_NONBLOCK was wanted for the open alone; with it cleared, later reads and writes wait for
    // the host as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    platform::noteBusy();
    state.openHandles.push_back(fd);
    handle = fd;
    return ok;
}

// The error of a path whose last component is not there.
uint16_t missing(const Resolved& r) {
    return r.lastGiven ? fileNotFound : pathNotFound;
}

}  // namespace

uint16_t openFile(const char* path, uint8_t mode, Handle& handle) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    if (!r.exists) return fail(missing(r));
    if (!S_ISREG(r.st.st_mode)) return fail(accessDenied);
    static constexpr int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // The low three bits are the access mode. Mode 42h gives 2 and opens for reading and writing,
    // with the sharing bits 40h dropped; values 3 to 7 must stop here because they would index
    // past the three flags.
    if ((mode & 7) > 2) return fail(accessDenied);
    if ((mode & 7) != openRead && readOnlyMode(r.st)) return fail(accessDenied);
    if (int err = injectedFault(HostCall::open, r.host)) return fail(errnoCode(err, accessDenied));
    rc = openHandle(r.host, flags[mode & 7], handle);
    return rc == ok ? uint16_t{ok} : fail(rc);
}

// ---- Entries named exactly ---------------------------------------------------

std::string EntryRef::host() const {
    return joinHost(dir, {name}, 1);
}

uint16_t hostDirectory(const char* path, std::string& dir) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    if (!r.exists || !S_ISDIR(r.st.st_mode)) return fail(pathNotFound);
    dir = r.host;
    return ok;
}

namespace {

// A name that is one entry of its directory.
bool oneComponent(const std::string& name) {
    // Only '/' separates names on the host, so a '\' is accepted as part of the name.
    return !name.empty() && name.find('/') == std::string::npos;
}

// What the place holds now, followed through a link: ok, or fileNotFound
// when it is empty or (with an identity known) holds another file. A link
// that leads nowhere is ok with st_mode 0.
uint16_t lookAt(const EntryRef& e, struct stat& st) {
    st = {};
    if (!oneComponent(e.name)) return fileNotFound;
    const std::string host = e.host();
    struct stat here {};
    // lstat comes first so that a dangling link still counts as something standing in the place;
    // stat alone would report it as missing.
    if (lstat(host.c_str(), &here) != 0) return errnoCode(errno, fileNotFound);
    if (!S_ISLNK(here.st_mode))
        st = here;
    else if (stat(host.c_str(), &st) != 0)
        st = {};
    // A dangling link has left st all zero, which cannot match a known identity. So it is
    // fileNotFound when e.id is known, and ok with st_mode 0 only when it is not.
    if (e.id != Identity{} && identityOfStat(st) != e.id) return fileNotFound;
    return ok;
}

}  // namespace

uint16_t examineEntry(const EntryRef& e, uint8_t& attributes, uint64_t& size, Identity* now) {
    struct stat st {};
    if (uint16_t rc = lookAt(e, st); rc != ok) return fail(rc);
    // st_mode 0 is lookAt's mark for a link that leads nowhere. Such an entry gets a zero
    // identity, size 0 and the system attribute alone.
    if (now) *now = st.st_mode == 0 ? Identity{} : identityOfStat(st);
    size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    attributes = st.st_mode == 0 ? uint8_t{attrSystem}
                                 : attributesOf(st, e.name.c_str(), -1, e.host().c_str());
    return ok;
}

uint16_t openEntry(const EntryRef& e, uint8_t mode, Handle& handle) {
    struct stat st {};
    if (uint16_t rc = lookAt(e, st); rc != ok) return fail(rc);
    // A dangling link, with st_mode 0, is no regular file either and ends here as accessDenied.
    if (!S_ISREG(st.st_mode) || (mode & 7) > 2) return fail(accessDenied);
    if ((mode & 7) != openRead && readOnlyMode(st)) return fail(accessDenied);
    static constexpr int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const std::string host = e.host();
    if (int err = injectedFault(HostCall::open, host)) return fail(errnoCode(err, accessDenied));
    uint16_t rc = openHandle(host, flags[mode & 7], handle);
    if (rc != ok) return fail(rc);
    // What was opened is what was looked at: a file put in the place in
    // between is not the one listed.
    struct stat opened {};
    if (e.id != Identity{} && (fstat(handle, &opened) != 0 || identityOfStat(opened) != e.id)) {
        // closeFile rather than close, since openHandle has already listed the descriptor and it
        // must leave the list too. The fail below comes afterwards, so fileNotFound is the error
        // reported whatever closeFile returned.
        closeFile(handle);
        handle = -1;
        return fail(fileNotFound);
    }
    return ok;
}

uint16_t deleteEntry(const EntryRef& e) {
    struct stat st {};
    if (uint16_t rc = lookAt(e, st); rc != ok) return fail(rc);
    if (!S_ISREG(st.st_mode) || readOnlyMode(st)) return fail(accessDenied);
    const std::string host = e.host();
    // The host lets a file be unlinked by anyone who may write its directory, whatever the file's
    // own permissions. This test is what refuses a file the user may not write, and errno tells a
    // read-only file system apart.
    if (access(host.c_str(), W_OK) != 0) {
        return fail(errno == EROFS ? uint16_t{writeProtected} : uint16_t{accessDenied});
    }
    if (int err = injectedFault(HostCall::remove, host)) return fail(errnoCode(err, accessDenied));
    // unlink works on the name itself: for a link, the checks above looked at its target, but only
    // the link is removed.
    if (unlink(host.c_str()) != 0) return fail(errnoCode(errno, accessDenied));
    forgetDirectory(e.dir);
    // Work, not waiting: a loop of deletes that looks at the keyboard
    // between files does not sleep as if idle, however slow the disk.
    platform::noteBusy();
    return ok;
}

uint16_t createFile(const char* path, uint8_t attributes, Handle& handle) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    if (!r.lastGiven) return fail(r.exists ? accessDenied : pathNotFound);
    if (r.exists && (!S_ISREG(r.st.st_mode) || readOnlyMode(r.st))) return fail(accessDenied);
    // The rules for names apply to new files only; an existing file is truncated whatever its name
    // holds.
    if (!r.exists && !validNewName(r.components.back())) return fail(pathNotFound);
    if (int err = injectedFault(HostCall::create, r.host))
        return fail(errnoCode(err, accessDenied));
    rc = openHandle(r.host, O_RDWR | O_CREAT | O_TRUNC, handle);
    // With O_CREAT a missing file is no error, so "not found" from the open means that a directory
    // on the way is gone.
    if (rc == fileNotFound) rc = pathNotFound;
    if (rc != ok) return fail(rc);
    if (attributes & attrReadOnly) {
        struct stat st {};
        // The permission goes only after the open, so this handle can still write the file
        // although later opens for writing are refused. Mode 0644 becomes 0444; the mask 07777
        // drops the file type bits that fstat gives along with the permissions.
        if (fstat(handle, &st) == 0) fchmod(handle, st.st_mode & ~0222 & 07777);
    }
    // Truncating an existing file adds no name to the directory, so only a new file makes it be
    // forgotten.
    if (!r.exists) forgetDirectory(parentHost(r));
    return ok;
}

uint16_t readFile(Handle handle, void* buffer, uint32_t count, uint32_t& bytesRead) {
    bytesRead = 0;
    if (!knownHandle(handle)) return fail(invalidHandle);
    platform::noteBusy();
    auto* p = static_cast<char*>(buffer);
    // One host read may give less than asked, so the loop goes on until the count is reached or
    // the file ends. With 100 asked and 60 left, the reads give 60 and then 0: the result is ok
    // with bytesRead 60. A short count with ok therefore means the end of the file.
    while (bytesRead < count) {
        if (int err = injectedFault(HostCall::read, "")) return fail(errnoCode(err, readFault));
        ssize_t n = read(handle, p + bytesRead, count - bytesRead);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errnoCode(errno, readFault));
        if (n == 0) break;
        bytesRead += static_cast<uint32_t>(n);
    }
    return ok;
}

uint16_t writeFile(Handle handle, const void* buffer, uint32_t count, uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (!knownHandle(handle)) return fail(invalidHandle);
    platform::noteBusy();
    auto* p = static_cast<const char*>(buffer);
    while (bytesWritten < count) {
        if (int err = injectedFault(HostCall::write, "")) {
            // An injected full disk takes the same way out as a real one below: a short count, not
            // an error.
            if (err == ENOSPC) break;
            return fail(errnoCode(err, writeFault));
        }
        ssize_t n = write(handle, p + bytesWritten, count - bytesWritten);
        if (n < 0 && errno == EINTR) continue;
        // Disk full, quota used up and file size limit all end the write with ok. If 40 of 100
        // bytes fit, the first write returns 40, the next fails here and bytesWritten stays 40, so
        // a caller must compare the count to notice.
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
        if (n < 0) return fail(errnoCode(errno, writeFault));
        if (n == 0) break;
        bytesWritten += static_cast<uint32_t>(n);
    }
    return ok;
}

uint16_t seekFile(Handle handle, int64_t offset, int whence, uint64_t& position) {
    if (!knownHandle(handle)) return fail(invalidHandle);
    static constexpr int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // This must come before whences is indexed, as the table has just three places.
    if (whence < 0 || whence > 2) return fail(accessDenied);
    off_t at = lseek(handle, static_cast<off_t>(offset), whences[whence]);
    // A target before the start of the file makes lseek fail; the file position and the caller's
    // `position` then stay as they were.
    if (at < 0) return fail(errnoCode(errno, accessDenied));
    position = static_cast<uint64_t>(at);
    return ok;
}

uint16_t closeFile(Handle handle) {
    if (!knownHandle(handle)) return fail(invalidHandle);
    // The handle leaves the list before the close, so it is unknown from here on even when the
    // close reports an error, and the host is free to give the number out again.
    std::erase(state.openHandles, handle);
    // A new file meant to replace another that is closed this way was not
    // finished: it goes, and the old file stays.
    const bool replacement = replacementOf(handle) != nullptr;
    int err = injectedFault(HostCall::close, "");
    // The real close runs even when a fault was injected, so the descriptor is not leaked, and the
    // injected error is the one kept. EINTR is not retried: Linux has released the descriptor by
    // then, and a second close could hit another file with the same number.
    if (close(handle) != 0 && errno != EINTR && err == 0) err = errno;
    if (replacement) dropReplacement(handle);
    if (err != 0) return fail(errnoCode(err, writeFault));
    return ok;
}

uint16_t deleteFile(const char* path) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    if (!r.exists) return fail(missing(r));
    if (!r.lastGiven || !S_ISREG(r.st.st_mode) || readOnlyMode(r.st)) return fail(accessDenied);
    if (access(r.host.c_str(), W_OK) != 0) {
        return fail(errno == EROFS ? uint16_t{writeProtected} : uint16_t{accessDenied});
    }
    if (int err = injectedFault(HostCall::remove, r.host))
        return fail(errnoCode(err, accessDenied));
    if (unlink(r.host.c_str()) != 0) return fail(errnoCode(errno, accessDenied));
    forgetDirectory(parentHost(r));
    platform::noteBusy();
    return ok;
}

uint16_t renameFile(const char* from, const char* to) {
    Resolved a, b;
    uint16_t rc = resolve(from, a);
    if (rc != ok) return fail(rc);
    if (!a.exists) return fail(missing(a));
    if (!a.lastGiven) return fail(accessDenied);
    rc = resolve(to, b);
    if (rc != ok) return fail(rc);
    // Drive letters are compared, not host file systems: two letters on one file system still
    // count as different devices.
    if (b.drive != a.drive) return fail(notSameDevice);
    // isLink is tested besides exists so that a link in the target's place is refused as well.
    if (!b.lastGiven || b.exists || b.isLink) return fail(accessDenied);
    if (!validNewName(b.components.back())) return fail(pathNotFound);
    if (int err = injectedFault(HostCall::rename, b.host))
        return fail(errnoCode(err, accessDenied));
    // The kernel itself refuses to replace here, which covers a target that appeared after it was
    // resolved.
    if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) != 0) {
        // File systems without the no-replace form: the target was seen
        // missing just above.
        if ((errno != EINVAL && errno != ENOSYS) || rename(a.host.c_str(), b.host.c_str()) != 0) {
            // Plain rename is tried only after EINVAL or ENOSYS, so errno belongs to whichever
            // call failed last. ENOENT can mean a missing source as well as a missing directory;
            // both give pathNotFound.
            return fail(errno == ENOENT ? uint16_t{pathNotFound} : errnoCode(errno, accessDenied));
        }
    }
    forgetDirectory(parentHost(a));
    forgetDirectory(parentHost(b));
    return ok;
}

void setFaultHook(FaultHook hook) {
    state.faultHook = std::move(hook);
}

uint16_t getAttributes(const char* path, uint8_t& attributes) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    if (!r.exists) return fail(missing(r));
    const char* name = r.lastGiven ? r.components.back().c_str() : ".";
    attributes = attributesOf(r.st, name, -1, r.host.c_str());
    return ok;
}

uint16_t getFileTime(Handle handle, uint16_t& date, uint16_t& time) {
    if (!knownHandle(handle)) return fail(invalidHandle);
    struct stat st {};
    if (fstat(handle, &st) != 0) return fail(errnoCode(errno, readFault));
    toDosTime(st.st_mtime, date, time);
    return ok;
}

uint16_t setFileTime(Handle handle, uint16_t date, uint16_t time) {
    if (!knownHandle(handle)) return fail(invalidHandle);
    // The first element is the access time, which UTIME_OMIT leaves alone; only the modification
    // time is set.
    struct timespec times[2] = {{0, UTIME_OMIT}, {fromDosTime(date, time), 0}};
    if (futimens(handle, times) != 0) return fail(errnoCode(errno, accessDenied));
    return ok;
}

// ---- Directory search ---------------------------------------------------------

uint16_t findFirst(const char* mask, uint8_t attributes, FindBlock& block) {
    block = FindBlock{};
    std::string text = mask ? mask : "";
    size_t cut = text.find_last_of("\\/");
    // With no separator, a drive prefix ends the directory part: "C:*.TXT" splits into "C:" and
    // "*.TXT".
    if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') cut = 1;
    std::string dir = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? text : text.substr(cut + 1);

    Resolved r;
    // The added "." turns whatever came before the pattern into a path to a directory:
    // "C:\DOS\*.TXT" resolves "C:\DOS\.", and a bare "*.*" resolves ".", the current directory.
    uint16_t rc = resolve((dir + ".").c_str(), r);
    if (rc != ok) return fail(rc);
    if (!r.exists || !S_ISDIR(r.st.st_mode)) return fail(pathNotFound);
    if (pattern.empty()) return fail(noMoreFiles);
    ListingPtr listing;
    rc = listDirectory(r.host, listing);
    if (rc != ok) return fail(rc == fileNotFound ? uint16_t{pathNotFound} : rc);

    uint32_t id = state.nextSearchId++;
    // Id 0 marks a block without a search, so it is skipped when the counter wraps.
    if (state.nextSearchId == 0) state.nextSearchId = 1;
    // Searches share a fixed number of slots by id, so one started searchSlots ids later takes
    // over this slot. The older search then fails the id check in findNext and simply ends.
    Search& s = state.searches[id % searchSlots];
    s.id = id;
    s.listing = std::move(listing);
    s.root = r.components.empty();
    s.parent = s.root ? r.host : parentHost(r);
    toPattern(pattern.c_str(), pattern.size(), s.pattern);
    // A mask such as "*.*" becomes eleven '?', which lets findNext skip the match for each listed
    // entry.
    s.matchAll = std::all_of(s.pattern, s.pattern + 11, [](char c) { return c == '?'; });
    s.user = geteuid();
    s.onlyDirectories = attributes & searchOnlyDirectories;
    // The private bit 80h is taken out and 10h put in, so findNext's usual attribute tests let
    // directories through: 82h becomes 12h.
    s.attributes =
        s.onlyDirectories ? (attributes & ~searchOnlyDirectories) | attrDirectory : attributes;
    block.searchId = id;
    block.hostDir = s.listing->dir;
    return findNext(block);
}

uint16_t findNext(FindBlock& block) {
    Search& s = state.searches[block.searchId % searchSlots];
    // The test for 0 matters: a finished search leaves its slot with id 0 and no listing, and a
    // fresh block would otherwise match such a slot and use the missing listing.
    if (block.searchId == 0 || s.id != block.searchId) return fail(noMoreFiles);
    Listing& l = *s.listing;
    constexpr uint8_t asked = attrHidden | attrSystem | attrDirectory;
    // Outside the root, positions 0 and 1 stand for "." and "..", and the listing starts at 2.
    // With 5 entries, end is 7 and position 4 is entry 2.
    const uint32_t dots = s.root ? 0 : 2;
    const auto count = static_cast<uint32_t>(s.onlyDirectories ? l.dirs.size() : l.entries.size());
    const uint32_t end = dots + count;
    for (uint32_t pos = block.position; pos < end; ++pos) {
        struct stat st {};
        const char* dosName;
        const char* host;
        uint8_t attr;
        if (pos < dots) {
            dosName = host = pos == 0 ? "." : "..";
            // The two dot entries need only the directory attribute; the rule that a leading dot
            // means hidden is not applied to them.
            if (!(s.attributes & attrDirectory) || !patternMatches(s.pattern, dosName)) continue;
            if (stat(pos == 0 ? l.dir.c_str() : s.parent.c_str(), &st) != 0) continue;
            attr = attrDirectory;
        } else {
            uint32_t at = pos - dots;
            // Must come before the entry is taken from l.entries, since ordering can change which
            // entry stands at this index.
            if (!s.onlyDirectories) l.orderUpTo(at + 1);
            Entry& e = s.onlyDirectories ? l.dirs[at] : l.entries[at];
            if (!s.matchAll && !patternMatches(s.pattern, e.dos)) continue;
            // What the name and the type read with the directory tell is
            // settled without examining the entry.
            const char* name = l.hostName(e);
            EntryType type = e.type();
            if ((name[0] == '.' && !(s.attributes & attrHidden)) || type == typeBroken ||
                (type == typeDir && !(s.attributes & attrDirectory)) ||
                (type == typeOther && !(s.attributes & attrSystem)))
                continue;
            type = l.typeOf(e, st);
            if (type == typeBroken || (s.onlyDirectories && type != typeDir)) continue;
            // st_mode 0 means that the type was settled without a stat, so it is done now for
            // size, time and identity. An entry removed since the listing was made fails here and
            // is left out.
            if (st.st_mode == 0 && fstatat(l.fd, name, &st, 0) != 0) continue;
            attr = l.attributes(st, name, s.user);
            // Leaves out an entry with a hidden, system or directory bit that was not asked for. A
            // hidden directory, 12h, in a search for 10h leaves 02h and is skipped; a read-only
            // file, 01h, leaves 0 and is given, as that bit is not in `asked`.
            if (attr & ~s.attributes & asked) continue;
            dosName = e.dos;
            host = name;
        }
        // The next call starts after this entry, so entries skipped on the way are not looked at
        // again.
        block.position = pos + 1;
        block.hostName = host;
        block.id = identityOfStat(st);
        block.attributes = attr;
        block.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        toDosTime(st.st_mtime, block.date, block.time);
        std::memset(block.name, 0, sizeof block.name);
        // At most 12 characters, 8 + 1 + 3, are copied, so the last of the 13 bytes stays zero and
        // ends the name.
        std::memcpy(block.name, dosName, strnlen(dosName, 12));
        return ok;
    }
    // The search is over: its listing need not be kept for it.
    block.position = end;
    s.listing.reset();
    // Frees the slot: calling findNext again with this block stops at the id check and gives
    // noMoreFiles once more.
    s.id = 0;
    return fail(noMoreFiles);
}

}  // namespace dos
