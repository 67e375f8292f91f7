// Files the user owns replaced only by complete new ones, data copied from
// file to file inside the host, and what a path names whatever its spelling.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/dos_internal.h"
#include "platform/machine.h"

namespace dos {

using namespace detail;

namespace {

// Every new file not yet in its place, by host path, where a signal handler
// can remove them without taking a lock or memory: a program ended by a
// signal, or by a fatal error, leaves no partial file behind.
constexpr int partialSlots = 16;
char partialPaths[partialSlots][PATH_MAX];
volatile std::sig_atomic_t partialUsed[partialSlots];

void notePartial(const std::string& temp) {
    if (temp.size() >= PATH_MAX) return;
    for (int i = 0; i < partialSlots; ++i) {
        if (partialUsed[i]) continue;
        std::memcpy(partialPaths[i], temp.c_str(), temp.size() + 1);
        partialUsed[i] = 1;
        return;
    }
}

void forgetPartial(const std::string& temp) {
    for (int i = 0; i < partialSlots; ++i)
        if (partialUsed[i] && temp == partialPaths[i]) partialUsed[i] = 0;
}

}  // namespace

void removePartialFiles() {
    for (int i = 0; i < partialSlots; ++i) {
        if (!partialUsed[i]) continue;
        unlink(partialPaths[i]);
        partialUsed[i] = 0;
    }
}

// The pointer is to the entry itself, which dropReplacement erases, so callers that still need the
// names copy the entry first.
DosState::Replacement* detail::replacementOf(int handle) {
    for (auto& r : state.replacements)
        if (r.fd == handle) return &r;
    return nullptr;
}

void detail::dropReplacement(int handle) {
    auto it = std::find_if(state.replacements.begin(), state.replacements.end(),
                           [handle](const DosState::Replacement& r) { return r.fd == handle; });
    if (it == state.replacements.end()) return;
    if (!it->temp.empty()) {
        unlink(it->temp.c_str());
        forgetPartial(it->temp);
    }
    const size_t cut = it->temp.find_last_of('/');
    forgetDirectory(cut == 0 ? "/" : it->temp.substr(0, cut));
    state.replacements.erase(it);
}

namespace {

// Why a call failed, for a message: the host file and the host's words.
std::string because(const std::string& host, const std::string& why) {
    return host + ": " + why;
}

// The directory part of a host path.
std::string directoryOf(const std::string& host) {
    const size_t cut = host.find_last_of('/');
    // "/a/b" gives "/a"; "/a" and a bare "a" both give "/".
    return cut == 0 || cut == std::string::npos ? "/" : host.substr(0, cut);
}

// Puts a rename into its directory on the disk.
void syncDirectory(const std::string& dir) {
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, as the rename has already taken place.
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

// An unnamed file is put in its place through /proc (linkat of its
// descriptor); without /proc it could not be, and named files are used.
// Whether /proc is there is the machine's, looked at once per process.
bool unnamedFilesLinkable() {
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

// A hidden name beside `target` that no entry has, for a file that has none.
std::string hiddenNameBeside(const std::string& dir, const std::string& name, int attempt) {
    std::string hidden(1, '.');
    hidden.append(name, 0, 64);
    hidden += '.';
    hidden += std::to_string(getpid());
    hidden += '-';
    hidden += std::to_string(attempt);
    return joinHost(dir, {hidden}, 1);
}

// The new file beside the exact place `dir`/`name`, open for writing; the
// pending replacement is registered under its handle. `present` is what
// stands in the place now (st_mode 0: nothing).
uint16_t openBesideHost(const std::string& dir, const std::string& name, const struct stat& here,
                        bool replace, bool linkGoes, Handle& handle, std::string& reason) {
    const std::string target = joinHost(dir, {name}, 1);
    auto failed = [&](uint16_t code, const std::string& why) {
        reason = because(target, why);
        return fail(code);
    };
    if (state.openHandles.size() >= maxOpenFiles)
        return failed(tooManyOpenFiles, "too many open files");
    const bool present = here.st_mode != 0;
    mode_t mode = 0666;
    if (present && S_ISLNK(here.st_mode)) {
        // Written through, a link would put the data wherever it points;
        // replaced, the link the user made would be gone. Only the
        // program's own files (its settings) replace a link with the file.
        if (!linkGoes) return failed(accessDenied, "a symbolic link stands there");
    } else if (present && S_ISREG(here.st_mode)) {
        if (!replace) return failed(accessDenied, std::strerror(EEXIST));
        // A file the user may not write stays as it is, as DOS would refuse
        // to create over it.
        if (readOnlyMode(here)) return failed(accessDenied, std::strerror(EACCES));
        if (access(target.c_str(), W_OK) != 0)
            return failed(errno == EROFS ? uint16_t{writeProtected} : uint16_t{accessDenied},
                          std::strerror(errno));
        mode = here.st_mode & 07777;
    } else if (present) {
        return failed(accessDenied, "not a regular file");
    } else if (!validNewName(name) || name.find('/') != std::string::npos || name == "." ||
               name == "..") {
        return failed(pathNotFound, std::strerror(EINVAL));
    }

    // Best, a file with no name at all until it is complete: however the
    // program ends meanwhile, even killed, nothing is left of it. Where the
    // file system cannot make one, a name of its own that no entry has
    // (O_EXCL: never through a link someone left there), hidden, and short
    // enough beside any long name, which every way out of the program
    // removes but a kill.
    std::string temp;
    int fd = -1;
    // (A test makes the file system one without unnamed files by failing
    // this create, asked with the directory, with EOPNOTSUPP.)
    const int injected = injectedFault(HostCall::create, dir);
    if (injected != 0 && injected != EOPNOTSUPP) {
        return failed(errnoCode(injected, accessDenied), std::strerror(injected));
    }
    if (injected == 0 && unnamedFilesLinkable()) {
        fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            const int err = errno;
            return failed(errnoCode(err, err == ENOENT ? pathNotFound : accessDenied),
                          std::strerror(err));
        }
    }
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = hiddenNameBeside(dir, name, attempt);
        if (int err = injectedFault(HostCall::create, temp)) {
            errno = err;
            break;
        }
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        return failed(errnoCode(err, err == ENOENT ? pathNotFound : accessDenied),
                      std::strerror(err));
    }
    if (!temp.empty()) notePartial(temp);
    forgetDirectory(dir);
    if (present && !S_ISLNK(here.st_mode)) fchmod(fd, mode);
    state.openHandles.push_back(fd);
    state.replacements.push_back({fd, temp, target, present});
    handle = fd;
    return ok;
}

// The same beside the file a DOS path names.
uint16_t openBeside(const char* path, bool linkGoes, Handle& handle, std::string& reason) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) {
        reason =
            because(r.host.empty() ? std::string(path ? path : "") : r.host, "no such directory");
        return fail(rc);
    }
    if (!r.lastGiven) {
        reason = because(r.host, std::strerror(EISDIR));
        return fail(accessDenied);
    }
    struct stat here {};
    if (lstat(r.host.c_str(), &here) != 0) here.st_mode = 0;
    return openBesideHost(parentHost(r), r.components.back(), here, true, linkGoes, handle, reason);
}

// The finished new file into its place: over the old file, or into a place
// that must still be empty, never over a file that appeared there since.
// An errno, 0 when it is in place.
int putInPlace(const DosState::Replacement& r) {
    if (r.overOld) return rename(r.temp.c_str(), r.target.c_str()) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, r.temp.c_str(), AT_FDCWD, r.target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace rename: a second name made with
    // link() fails on anything that stands there.
    if (link(r.temp.c_str(), r.target.c_str()) != 0) return errno;
    unlink(r.temp.c_str());
    return 0;
}

// Writes the whole of `data`; false with errno set.
bool writeAll(int fd, const std::string& host, const char* data, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        if (int err = injectedFault(HostCall::write, host)) {
            errno = err;
            return false;
        }
        // write may take only part of the data, so the loop goes on from done.
        ssize_t n = write(fd, data + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, and the caller needs one for its message.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace

uint16_t beginReplacement(const char* path, Handle& handle, std::string& reason) {
    return openBeside(path, false, handle, reason);
}

uint16_t commitReplacement(Handle handle, std::string& reason) {
    DosState::Replacement* pending = replacementOf(handle);
    if (!pending || !knownHandle(handle)) {
        reason = "not a replacement";
        return fail(invalidHandle);
    }
    std::erase(state.openHandles, handle);
    int err = injectedFault(HostCall::sync, pending->target);
    if (err == 0 && fsync(handle) != 0) err = errno;
    // An unnamed file gets its name now, while it is open: in an empty
    // place straight away (linkat, like the no-replace rename, fails on
    // anything that stands there), over an old file through a hidden name
    // that is then renamed over it.
    bool placed = false;
    uint16_t code = writeFault;
    if (err == 0 && pending->temp.empty()) {
        code = accessDenied;
        char proc[40];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", handle);
        if ((err = injectedFault(HostCall::rename, pending->target)) == 0) {
            if (!pending->overOld) {
                placed = linkat(AT_FDCWD, proc, AT_FDCWD, pending->target.c_str(),
                                AT_SYMLINK_FOLLOW) == 0;
                if (!placed) err = errno;
            } else {
                const std::string dir = directoryOf(pending->target);
                const std::string name =
                    pending->target.substr(pending->target.find_last_of('/') + 1);
                for (int attempt = 0; attempt < 100; ++attempt) {
                    const std::string temp = hiddenNameBeside(dir, name, attempt);
                    if (linkat(AT_FDCWD, proc, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                        pending->temp = temp;
                        notePartial(temp);
                        err = 0;
                        break;
                    }
                    err = errno;
                    if (err != EEXIST) break;
                }
            }
        }
    }
    const DosState::Replacement r = *pending;
    int closeErr = injectedFault(HostCall::close, r.target);
    if (close(handle) != 0 && closeErr == 0 && errno != EINTR) closeErr = errno;
    if (err == 0) err = closeErr;
    if (err == 0 && !placed) {
        code = accessDenied;
        if ((err = injectedFault(HostCall::rename, r.target)) == 0) err = putInPlace(r);
    }
    if (err != 0) {
        // What was put in the place before a later step failed goes too.
        if (placed) unlink(r.target.c_str());
        dropReplacement(handle);
        reason = because(r.target, std::strerror(err));
        return fail(errnoCode(err, code));
    }
    if (!r.temp.empty()) forgetPartial(r.temp);
    std::erase_if(state.replacements,
                  [handle](const DosState::Replacement& p) { return p.fd == handle; });
    const std::string dir = directoryOf(r.target);
    forgetDirectory(dir);
    syncDirectory(dir);
    return ok;
}

void abandonReplacement(Handle handle) {
    if (!replacementOf(handle)) return;
    // A handle already closed elsewhere may have a new owner, so only a known one is closed.
    if (knownHandle(handle)) {
        std::erase(state.openHandles, handle);
        close(handle);
    }
    dropReplacement(handle);
}

uint16_t beginEntryReplacement(const EntryRef& place, bool replace, Handle& handle,
                               std::string& reason) {
    struct stat here {};
    if (lstat(place.host().c_str(), &here) != 0) here.st_mode = 0;
    return openBesideHost(place.dir, place.name, here, replace, false, handle, reason);
}

uint16_t replaceFile(const char* path, const void* data, uint32_t count, std::string& reason) {
    Handle handle = -1;
    uint16_t rc = openBeside(path, true, handle, reason);
    if (rc != ok) return rc;
    const DosState::Replacement r = *replacementOf(handle);
    if (!writeAll(handle, r.temp, static_cast<const char*>(data), count)) {
        const int err = errno;
        abandonReplacement(handle);
        reason = because(r.target, std::strerror(err));
        return fail(errnoCode(err, writeFault));
    }
    return commitReplacement(handle, reason);
}

// ---- Copying ------------------------------------------------------------------

namespace {

bool diskFull(int err) {
    // copyData reports these through full and still returns ok.
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// The kernel cannot copy between these two files itself.
bool noInKernelCopy(int err) {
    // EBADF also comes from a target opened for appending; a truly bad handle fails again in pread
    // or pwrite.
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == ETXTBSY || err == EPERM;
}

}  // namespace

uint16_t copyData(Handle from, Handle to, uint64_t most, uint64_t& copied, bool& full) {
    copied = 0;
    full = false;
    if (!knownHandle(from) || !knownHandle(to)) return fail(invalidHandle);
    platform::noteBusy();
    struct stat st {};
    if (fstat(from, &st) != 0) return fail(errnoCode(errno, readFault));
    off_t in = lseek(from, 0, SEEK_CUR), out = lseek(to, 0, SEEK_CUR);
    if (in < 0 || out < 0) return fail(errnoCode(errno, accessDenied));
    // A source with fewer blocks than its size has holes: only its data is
    // copied, and the holes stay holes in the copy.
    const bool sparse =
        static_cast<uint64_t>(st.st_blocks) * 512 < static_cast<uint64_t>(st.st_size);
    bool holeAtEnd = false;
    bool inKernel = true;
    uint16_t rc = ok;
    while (copied < most) {
        uint64_t want = most - copied;
        if (sparse) {
            off_t data = lseek(from, in, SEEK_DATA);
            off_t end = data;
            if (data < 0) {
                if (errno != ENXIO) {
                    rc = fail(errnoCode(errno, readFault));
                    break;
                }
                // Nothing but a hole from here to the end: the end as it
                // is now, for a source cut short since it was opened.
                if (fstat(from, &st) != 0) {
                    rc = fail(errnoCode(errno, readFault));
                    break;
                }
                end = std::max<off_t>(in, st.st_size);
            }
            if (end > in) {
                const uint64_t skip = std::min<uint64_t>(want, static_cast<uint64_t>(end - in));
                in += static_cast<off_t>(skip);
                out += static_cast<off_t>(skip);
                copied += skip;
                holeAtEnd = true;
                continue;
            }
            if (data < 0) break;  // the end of the source
            off_t hole = lseek(from, in, SEEK_HOLE);
            if (hole > in) want = std::min<uint64_t>(want, static_cast<uint64_t>(hole - in));
        }
        if (int err = injectedFault(HostCall::read, "")) {
            rc = fail(errnoCode(err, readFault));
            break;
        }
        if (int err = injectedFault(HostCall::write, "")) {
            if (diskFull(err)) {
                full = true;
            } else {
                rc = fail(errnoCode(err, writeFault));
            }
            break;
        }
        ssize_t n;
        if (inKernel) {
            n = copy_file_range(from, &in, to, &out, std::min<uint64_t>(want, 1u << 30), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && noInKernelCopy(errno)) {
                inKernel = false;
                continue;
            }
            if (n < 0) {
                if (diskFull(errno))
                    full = true;
                else
                    rc = fail(errnoCode(errno, writeFault));
                break;
            }
            if (n == 0) break;
        } else {
            n = pread(from, platform::fileBuffer,
                      std::min<uint64_t>(want, platform::fileBufferSize), in);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                rc = fail(errnoCode(errno, readFault));
                break;
            }
            if (n == 0) break;
            ssize_t done = 0;
            while (done < n) {
                ssize_t w = pwrite(to, platform::fileBuffer + done, static_cast<size_t>(n - done),
                                   out + done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    if (w == 0 || diskFull(errno))
                        full = true;
                    else
                        rc = fail(errnoCode(errno, writeFault));
                    break;
                }
                done += w;
            }
            in += done;
            out += done;
            n = done;
            if (full || rc != ok) {
                copied += static_cast<uint64_t>(done);
                break;
            }
        }
        copied += static_cast<uint64_t>(n);
        holeAtEnd = false;
        platform::noteBusy();
    }
    // A hole at the end of what was copied still makes the copy that long.
    if (holeAtEnd && rc == ok && !full) {
        struct stat dst {};
        if (fstat(to, &dst) == 0 && dst.st_size < out && ftruncate(to, out) != 0) {
            rc = diskFull(errno) ? uint16_t{ok} : fail(errnoCode(errno, writeFault));
            if (rc == ok) full = true;
        }
    }
    lseek(from, in, SEEK_SET);
    lseek(to, out, SEEK_SET);
    return rc;
}

// ---- Identity -----------------------------------------------------------------

uint16_t identityOf(const char* path, Identity& id) {
    Resolved r;
    uint16_t rc = resolve(path, r);
    if (rc != ok) return fail(rc);
    if (!r.exists) return fail(r.lastGiven ? fileNotFound : pathNotFound);
    id = identityOfStat(r.st);
    return ok;
}

// False when either path names nothing, so two spellings of a file not yet created do not match.
bool sameEntry(const char* a, const char* b) {
    Identity x, y;
    return identityOf(a, x) == ok && identityOf(b, y) == ok && x == y;
}

}  // namespace dos
