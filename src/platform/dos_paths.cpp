// Drives, current directories and path resolution of the DOS file layer.
#include <pwd.h>
#include <strings.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/dos_internal.h"
#include "platform/machine.h"

namespace dos {

namespace detail {

// The record the functions here share: the drive table with a current directory per drive, the
// open handles and the last error. Path calls go through resolve(), which returns its code
// unrecorded; callers that report an error hand that code to fail().
DosState state;

namespace {

platform::StateReset resetDos([] {
    // The descriptors are closed first, because the assignment below drops the list that holds
    // them.
    for (int fd : state.openHandles) close(fd);
    state = DosState{};
});

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool hasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

std::string upperCase(std::string_view s) {
    return dosUpperCase(s);
}

// Finds one component in a host directory: the host name itself, then a DOS
// name (a short name in any case, or an alias), then any host name that
// differs only in case.
bool lookup(const std::string& dir, std::string_view part, std::string& host, struct stat& st,
            bool& isLink) {
    // When the result is false, this tells a name that stands there but cannot be followed from
    // one that was not found. In the first case `host` is filled in as well, and makeDirectory()
    // refuses such a name.
    isLink = false;
    std::string path = dir == "/" ? "/" : dir + "/";
    std::string exact = path + std::string(part);
    // The exact spelling goes first, so `Readme` and `README` in one directory can both be
    // reached, and a hit needs no listing.
    if (stat(exact.c_str(), &st) == 0) {
        host = part;
        return true;
    }
    if (lstat(exact.c_str(), &st) == 0) {
        host = part;
        isLink = true;
        return false;
    }
    ListingPtr l;
    if (listDirectory(dir, l) != ok) return false;
    std::string upper = upperCase(part);
    Entry* e = findDosName(*l, upper.data(), upper.size());
    if (e == nullptr) e = findHostNameNoCase(*l, std::string(part).c_str());
    if (e == nullptr || e->type() == typeBroken) return false;
    host = l->hostName(*e);
    if (stat((path + host).c_str(), &st) == 0) return true;
    isLink = true;
    return false;
}

}  // namespace

bool validNewName(const std::string& name) {
    // Read as unsigned, the bytes of a UTF-8 name are 0x80 and up and pass; as signed chars they
    // would be negative and fail the control character test.
    for (unsigned char c : name) {
        if (c < 0x20 || std::strchr("*?:\"<>|", c) != nullptr) return false;
    }
    return !name.empty();
}

// Takes the pending errno along with the code and clears it, so a later failure without a host
// reason does not inherit this one.
uint16_t fail(uint16_t code) {
    state.lastError = code;
    state.lastHostError = state.pendingHostError;
    state.pendingHostError = 0;
    return code;
}

// Besides translating, this leaves the errno pending for the fail() call that usually wraps it. An
// errno without a case, such as ENOSPC, gives the caller's fallback but is still kept.
uint16_t errnoCode(int err, uint16_t fallback) {
    state.pendingHostError = err;
    switch (err) {
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return pathNotFound;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
        case ENOTEMPTY:
        case EBUSY:
        case ETXTBSY:
        case EINVAL:
            return accessDenied;
        case EBADF:
            return invalidHandle;
        case EXDEV:
            return notSameDevice;
        case EROFS:
            return writeProtected;
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
        case ENOTCONN:
        case ESTALE:
            return driveNotReady;
        default:
            return fallback;
    }
}

// `count` may be less than the number of components, which gives a parent directory, but must not
// exceed it. Root `/mnt/x` with `a`, `b` and count 1 gives `/mnt/x/a`; root `/` gets no second
// slash.
std::string joinHost(const std::string& root, const std::vector<std::string>& components,
                     size_t count) {
    std::string out = root;
    for (size_t i = 0; i < count; ++i) {
        if (out.empty() || out.back() != '/') out += '/';
        out += components[i];
    }
    return out;
}

std::string parentHost(const Resolved& r) {
    const Drive& d = state.drives[r.drive];
    // For the drive's root, which has no components, the parent is the root itself.
    return joinHost(d.root, r.components, r.components.empty() ? 0 : r.components.size() - 1);
}

// With a directory descriptor the name is checked relative to it; `path` is used for a negative
// `dirFd` other than -2. The mode is tested first, which saves a system call when it already says
// read-only.
uint8_t attributesOf(const struct stat& st, const char* name, int dirFd, const char* path) {
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) {
        attr = attrDirectory;
    } else if (S_ISREG(st.st_mode)) {
        // dirFd -2: on a read-only file system, where nothing can be written.
        int rc = dirFd == -2 || readOnlyMode(st) ? -1
                 : dirFd >= 0                    ? faccessat(dirFd, name, W_OK, 0)
                                                 : access(path, W_OK);
        if (rc != 0) attr = attrReadOnly;
    } else {
        // Neither a directory nor a regular file: devices, pipes and sockets land here.
        attr = attrSystem;
    }
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        attr |= attrHidden;
    }
    return attr;
}

// All components but the last must exist as directories. The last may be missing and the result is
// still `ok`, with `exists` false and `host` giving the place where it would be created, so
// callers must test `exists` themselves.
uint16_t resolve(const char* path, Resolved& out) {
    out = Resolved{};
    const char* p = path ? path : "";
    uint8_t drive = state.current;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        drive = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(p[0])) - 'A');
        p += 2;
    }
    if (drive >= state.drives.size() || !state.drives[drive].mapped) return invalidDrive;
    const Drive& d = state.drives[drive];
    struct stat rootStat {};
    // Checked on each call, so a drive whose root has gone away reports not ready instead of a
    // missing path.
    if (stat(d.root.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) return driveNotReady;
    out.drive = drive;

    bool absolute = isSeparator(*p);
    // A relative path starts from the current directory of its own drive: `D:x` uses the one of D
    // even while C is current.
    if (!absolute) out.components = d.cwd;
    std::vector<std::string_view> parts;
    // Runs of separators count as one and a trailing one adds nothing: `a\/b\` gives `a` and `b`.
    for (const char* s = p; *s;) {
        while (isSeparator(*s)) ++s;
        const char* e = s;
        while (*e && !isSeparator(*e)) ++e;
        if (e > s) parts.emplace_back(s, static_cast<size_t>(e - s));
        s = e;
    }
    // False for an empty path or a bare `D:`, true for `D:\`; changeDirectory() needs the
    // difference.
    out.named = absolute || !parts.empty();

    for (size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        bool last = i + 1 == parts.size();
        if (part == ".") continue;
        if (part == "..") {
            // At the root `..` stays at the root. It works on the names, not on the host, so
            // leaving a linked directory returns to the one that holds the link.
            if (!out.components.empty()) out.components.pop_back();
            continue;
        }
        std::string dir = joinHost(d.root, out.components, out.components.size());
        // In the root of the start drive this name, in any case, stands for the configured host
        // file. The size test comes before the comparison because `part` is a view with no
        // terminator of its own.
        if (last && out.components.empty() && drive == state.startDrive &&
            !state.autoexecHost.empty() && part.size() == 12 &&
            strncasecmp(part.data(), "autoexec.bat", 12) == 0) {
            out.components.emplace_back(part);
            out.lastGiven = true;
            out.host = state.autoexecHost;
            out.exists = stat(out.host.c_str(), &out.st) == 0;
            return ok;
        }
        std::string host;
        // A part with a wildcard is not looked up: as the last part it is kept as typed, and
        // earlier in the path it ends in pathNotFound.
        bool found = !hasWildcard(part) && lookup(dir, part, host, out.st, out.isLink);
        if (!last) {
            if (!found || !S_ISDIR(out.st.st_mode)) return pathNotFound;
            out.components.push_back(std::move(host));
            continue;
        }
        // A name that was found is stored in the host's spelling, so `README.TXT` may become
        // `readme.txt`; a new name keeps the caller's.
        out.components.push_back(found || out.isLink ? std::move(host) : std::string(part));
        out.lastGiven = true;
        out.exists = found;
    }
    out.host = joinHost(d.root, out.components, out.components.size());
    // For paths such as `\` or `sub\..`, `st` is empty or describes a directory passed on the way,
    // so the final one is examined here.
    if (!out.lastGiven) out.exists = stat(out.host.c_str(), &out.st) == 0;
    return ok;
}

}  // namespace detail

using namespace detail;

uint16_t extendedError() {
    return state.lastError;
}

std::string extendedErrorText() {
    const uint16_t code = state.lastError;
    // The host's reason, where the host gave the one behind this code.
    if (state.lastHostError != 0) {
        // errnoCode() overwrites the pending errno; putting it back keeps a request for the text
        // from changing what the next fail() records.
        int saved = state.pendingHostError;
        // The current code is also the fallback, so an errno without a case counts as matching:
        // ENOSPC behind writeFault gives the host's own text. EACCES maps to accessDenied, so it
        // is not used to explain fileNotFound.
        bool same = errnoCode(state.lastHostError, code) == code;
        state.pendingHostError = saved;
        if (same) return std::strerror(state.lastHostError);
    }
    switch (code) {
        case fileNotFound:
        case pathNotFound:
            return std::strerror(ENOENT);
        case tooManyOpenFiles:
            return std::strerror(EMFILE);
        case accessDenied:
            return std::strerror(EACCES);
        case invalidDrive:
            return "invalid drive";
        case writeProtected:
            return std::strerror(EROFS);
        case driveNotReady:
            return std::strerror(ENOMEDIUM);
        case writeFault:
        case readFault:
            return std::strerror(EIO);
        default:
            return "DOS error " + std::to_string(code);
    }
}

// ---- Drives -----------------------------------------------------------------

namespace {

// Empty pieces are dropped: `/home//u/` gives `home` and `u`, and `/` gives an empty list.
std::vector<std::string> splitHost(std::string_view rest) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        if (end > pos) out.emplace_back(rest.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string normaliseRoot(const std::string& dir) {
    char buf[PATH_MAX];
    // With links resolved, the root can be compared as text with the resolved working directory in
    // configureDrives().
    if (realpath(dir.c_str(), buf) != nullptr) return buf;
    // Not there now (a medium not inserted): kept as written, tidied.
    std::string out;
    for (char c : dir) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Builds text in the form configureDrives() parses, for example `C=/;D=/home/u;E=/media/u/stick`.
// Without a usable home, D is left out and the removable mounts still start at E.
std::string defaultDriveMap(const std::vector<std::string>& mountPoints, const std::string& home,
                            const std::string& user) {
    std::string map = "C=/";
    if (!home.empty() && home[0] == '/' && home != "/" && home.find(';') == std::string::npos)
        map += ";D=" + home;
    std::vector<std::string> bases = {"/mnt/"};
    // An empty user or one with a slash would give bases for other directories than the user's
    // own.
    if (!user.empty() && user.find('/') == std::string::npos) {
        bases.push_back("/media/" + user + "/");
        bases.push_back("/run/media/" + user + "/");
    }
    std::vector<std::string> removable;
    for (const std::string& point : mountPoints) {
        // A ';' would end the entry early: such a mount is left out.
        if (point.find(';') != std::string::npos) continue;
        for (const std::string& base : bases) {
            // The mount must lie below the base; the longer size rules out the base itself.
            if (point.size() > base.size() && point.compare(0, base.size(), base) == 0) {
                removable.push_back(point);
                break;
            }
        }
    }
    // Letters follow the sorted paths, not the order of mounting. Sorting also puts equal paths
    // side by side, which std::unique needs to drop a place mounted twice.
    std::sort(removable.begin(), removable.end());
    removable.erase(std::unique(removable.begin(), removable.end()), removable.end());
    char letter = 'E';
    for (const std::string& point : removable) {
        // E to Z hold 22 mounts; further ones get no letter.
        if (letter > 'Z') break;
        map += ';';
        map += letter++;
        map += '=' + point;
    }
    return map;
}

std::vector<std::string> hostMountPoints() {
    std::vector<std::string> points;
    FILE* mounts = std::fopen("/proc/self/mounts", "re");
    if (mounts == nullptr) return points;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, mounts) > 0) {
        // The second field; blanks and backslashes in it are octal escapes.
        const char* p = std::strchr(line, ' ');
        if (p == nullptr) continue;
        std::string point;
        for (++p; *p && *p != ' ' && *p != '\n'; ++p) {
            if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' &&
                p[3] >= '0' && p[3] <= '7') {
                // `\040` gives 0 * 64 + 4 * 8 + 0 = 32, a blank. With the first digit held to 3
                // the largest value is 255, which fits a byte.
                point += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
                p += 3;
            } else {
                point += *p;
            }
        }
        points.push_back(point);
    }
    std::free(line);
    std::fclose(mounts);
    return points;
}

// Null or empty text selects the default map. On false the drives in use are unchanged and
// `badEntry` holds the entry refused, or the whole text if it had no entries.
bool configureDrives(const char* value, std::string& badEntry) {
    std::string text;
    if (value && *value) {
        text = value;
    } else {
        const char* home = std::getenv("HOME");
        const char* user = std::getenv("USER");
        std::string userName = user && *user ? user : "";
        if (userName.empty()) {
            if (const passwd* pw = getpwuid(getuid())) userName = pw->pw_name;
        }
        text = defaultDriveMap(hostMountPoints(), home ? home : "", userName);
    }
    // Filled apart from the shared state, so an error in a late entry cannot leave half a map in
    // force.
    std::array<Drive, 26> drives{};
    bool any = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) continue;
        unsigned char letter = static_cast<unsigned char>(entry[0]);
        // The shortest entry is `C=/`: one letter, the equals sign and an absolute path. A letter
        // given twice is refused below.
        bool good = entry.size() >= 3 && letter < 0x80 && std::isalpha(letter) && entry[1] == '=' &&
                    entry[2] == '/';
        int index = good ? std::toupper(letter) - 'A' : 0;
        if (!good || drives[index].mapped) {
            badEntry = entry;
            return false;
        }
        drives[index].mapped = true;
        drives[index].root = normaliseRoot(entry.substr(2));
        any = true;
    }
    if (!any) {
        badEntry = text;
        return false;
    }

    // Searches and remembered directories belong to the old map, so they are dropped together with
    // it.
    state.drives = drives;
    state.searches = {};
    forgetAllDirectories();

    // Start where the program was started, when a drive holds that place.
    char buf[PATH_MAX];
    std::string cwd = realpath(".", buf) != nullptr ? buf : "";
    int best = -1;
    size_t bestLen = 0;
    for (int i = 0; i < 26; ++i) {
        const Drive& d = state.drives[i];
        if (!d.mapped || cwd.empty() || !isDirectory(d.root)) continue;
        // The slash after the prefix keeps `/home/user2` from counting as inside `/home/user`.
        bool inside = d.root == "/" || cwd == d.root ||
                      (cwd.compare(0, d.root.size(), d.root) == 0 && cwd[d.root.size()] == '/');
        // The longest root wins: with `C=/` and `D=/home/u`, a start in `/home/u/docs` selects D.
        // Between equal roots the earlier letter stays.
        if (inside && (best < 0 || d.root.size() > bestLen)) {
            best = i;
            bestLen = d.root.size();
        }
    }
    if (best >= 0) {
        // What follows the root becomes the drive's current directory: `/docs` gives the single
        // component `docs`.
        state.drives[best].cwd = splitHost(std::string_view(cwd).substr(bestLen));
    } else {
        // Otherwise the first mapped letter is taken, even if its root is not there now. One
        // exists, since an empty map was refused above, so `best` is not negative below.
        for (int i = 0; i < 26 && best < 0; ++i) {
            if (state.drives[i].mapped) best = i;
        }
    }
    // selectDrive() moves `current` later, while `startDrive` stays and decides where resolve()
    // finds the autoexec file.
    state.current = state.startDrive = static_cast<uint8_t>(best);
    return true;
}

void setAutoexecHostPath(const std::string& hostPath) {
    state.autoexecHost = hostPath;
}

const std::string& autoexecHostPath() {
    return state.autoexecHost;
}

std::string defaultAutoexecHostPath() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, and the home directory is used instead.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/";
        }
        // With a home of `/` the stripping below leaves an empty string, and the result starts
        // with `/.config`, not `//.config`.
        base = home;
        while (!base.empty() && base.back() == '/') base.pop_back();
        base += "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/quillmark/autoexec.bat";
}

uint8_t currentDrive() {
    return state.current;
}

// An unmapped drive is ignored without an error; a caller sees that from currentDrive().
void selectDrive(uint8_t drive) {
    if (drive < state.drives.size() && state.drives[drive].mapped) state.current = drive;
}

// This is the highest mapped letter's position, not the number of mapped drives, and at least 5:
// with C and H mapped it is 8.
uint8_t driveCount() {
    uint8_t count = 5;
    for (uint8_t i = 0; i < state.drives.size(); ++i) {
        if (state.drives[i].mapped && i + 1 > count) count = static_cast<uint8_t>(i + 1);
    }
    return count;
}

bool driveMapped(uint8_t drive) {
    return drive < state.drives.size() && state.drives[drive].mapped;
}

uint16_t freeSpace(uint8_t drive, uint64_t& totalBytes, uint64_t& freeBytes) {
    if (!driveMapped(drive)) return fail(invalidDrive);
    struct statvfs vfs {};
    // The directory test comes first because statvfs() would also succeed on a plain file standing
    // at the root's path.
    if (!isDirectory(state.drives[drive].root) ||
        statvfs(state.drives[drive].root.c_str(), &vfs) != 0) {
        return fail(driveNotReady);
    }
    totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    // f_bavail counts what an unprivileged user may still fill, without the reserved blocks.
    // Widening before the multiplication keeps large disks from overflowing where the fields are
    // 32 bits.
    freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return ok;
}

// The text has no drive letter and no leading backslash, so the root gives an empty string.
uint16_t getCurrentDirectory(uint8_t drive, std::string& out) {
    out.clear();
    if (!driveMapped(drive)) return fail(invalidDrive);
    const Drive& d = state.drives[drive];
    for (size_t i = 0; i < d.cwd.size(); ++i) {
        if (i > 0) out += '\\';
        // A DOS name depends on the directory around it, so each component is passed with its
        // parent: for `home`, `u` the second is looked up in `home` below the root.
        out += dosNameOf(joinHost(d.root, d.cwd, i), d.cwd[i]);
    }
    return ok;
}

// Sets the directory of the drive named in the path without making that drive current. A path that
// names no directory, such as `D:`, is refused.
uint16_t changeDirectory(const char* path) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    if (!r.named || !r.exists || !S_ISDIR(r.st.st_mode)) return fail(pathNotFound);
    state.drives[r.drive].cwd = std::move(r.components);
    return ok;
}

// Enters a listed directory by its host name without going through resolve(), so a name holding
// `*` or a backslash works too. The entry must lie in the current directory of the current drive.
uint16_t enterEntry(const EntryRef& e) {
    Drive& d = state.drives[state.current];
    if (!d.mapped || e.name.empty() || e.name == "." || e.name == ".." ||
        e.name.find('/') != std::string::npos || e.dir != joinHost(d.root, d.cwd, d.cwd.size()))
        return fail(pathNotFound);
    struct stat st {};
    // A set identity must still match, so a directory that took the place of the listed one is
    // refused. A default identity skips that test.
    if (stat(e.host().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (e.id != Identity{} && identityOfStat(st) != e.id))
        return fail(pathNotFound);
    d.cwd.push_back(e.name);
    return ok;
}

uint16_t makeDirectory(const char* path) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    // `\` and `..` give no new name, and a link that cannot be followed already occupies its name.
    if (!r.lastGiven || r.exists || r.isLink) return fail(accessDenied);
    if (!validNewName(r.components.back())) return fail(pathNotFound);
    if (mkdir(r.host.c_str(), 0777) != 0) return fail(errnoCode(errno, accessDenied));
    // Dropped once the directory exists, so the next lookup in the parent does not work from a
    // listing without it.
    forgetDirectory(parentHost(r));
    return ok;
}

// Empty on failure or when the last part has a wildcard. The file itself need not exist, and the
// code from resolve() is not recorded as the last error.
std::string hostPath(const char* path) {
    Resolved r;
    if (resolve(path, r) != ok || hasWildcard(r.components.empty() ? "" : r.components.back())) {
        return {};
    }
    return r.host;
}

}  // namespace dos
