// DOS file services on the host file system: drive letters mapped to host
// directories, 8.3 names and aliases, case-insensitive path resolution,
// attributes, sorted directory search, DOS dates, free space and DOS error
// codes. Disk errors never prompt: every call returns its DOS error code
// (0 = success) and extendedError() gives the last one.
//
// Paths: '\' and '/' both separate; "." and ".." work as in DOS (".." at the
// root stays there, so no path reaches above a drive's directory); "X:" may
// lead; a path without a leading separator is relative to that drive's
// current directory. Each component is matched against the host name as
// written, then against the DOS names (short names in any case, aliases),
// then against the host names ignoring case. Links are followed as the host
// follows them.
//
// DOS names: a host name that is a valid 8.3 name is its DOS name, upper
// case; when several host names differ only in case, the first in host order
// keeps it. Every other entry gets an alias, BASE~N.EXT: up to six characters
// DOS allows from the name, '~', a number, and up to three from the last
// extension; numbers go per base and extension in host-name order and never
// take a name another entry of the directory has, so while a directory does
// not change each alias names the same file. Leading dots are dropped from
// the base; bytes above 7Fh are not taken into an alias.
//
// New names (create, make directory, rename) are kept as written, long or
// not; wildcards, control characters and :"<>| are refused (pathNotFound).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dos {

enum Error : uint16_t {
    ok = 0,
    fileNotFound = 2,
    pathNotFound = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidHandle = 6,
    invalidDrive = 15,
    notSameDevice = 17,
    noMoreFiles = 18,
    writeProtected = 19,
    driveNotReady = 21,
    writeFault = 29,
    readFault = 30,
};

// Attribute bits.
constexpr uint8_t attrReadOnly = 0x01, attrHidden = 0x02, attrSystem = 0x04, attrVolume = 0x08,
                  attrDirectory = 0x10, attrArchive = 0x20;

// The last error of a failed call (function 59h).
uint16_t extendedError();
// The same in the host system's words ("No such file or directory",
// "Permission denied"), as the host reported it where it did.
std::string extendedErrorText();

// ---- Drives -----------------------------------------------------------------

// Maps drive letters to host directories from a QUILLMARK_DRIVES value
// ("C=/;D=/mnt/usb"; null or empty gives the default map), then picks the start drive
// and its current directory from the process's working directory. On a
// malformed value returns false with the offending entry in badEntry and
// leaves the drives as they were. Entries are "X=/dir" separated by ';'
// (empty entries are ignored); a letter may appear once; the directory must
// be absolute. A directory that does not exist may be mapped: the drive reads
// as not ready (driveNotReady) until it appears. Drives are 0 = A throughout.
bool configureDrives(const char* value, std::string& badEntry);
// The map without QUILLMARK_DRIVES: C: the root, D: the home directory, and
// the file systems mounted under /media/USER, /run/media/USER and /mnt from
// E: on, in the order of their mount points' names, so that a USB stick is a
// drive without any setup.
std::string defaultDriveMap(const std::vector<std::string>& mountPoints, const std::string& home,
                            const std::string& user);
// The host's mount points, as the kernel lists them for this process.
std::vector<std::string> hostMountPoints();
// The host file that stands for the start drive's "\autoexec.bat" (any case,
// reached by any path that leads to the root); empty: no such stand-in.
void setAutoexecHostPath(const std::string& hostPath);
const std::string& autoexecHostPath();
// $XDG_CONFIG_HOME/quillmark/autoexec.bat, or ~/.config/quillmark/autoexec.bat
// when XDG_CONFIG_HOME is not set to an absolute path.
std::string defaultAutoexecHostPath();

uint8_t currentDrive();           // 0 = A
void selectDrive(uint8_t drive);  // an unmapped letter does nothing
uint8_t driveCount();             // highest mapped letter, at least 5 (E)
bool driveMapped(uint8_t drive);
// Function 36h: sizes of the drive's file system (0 = A). invalidDrive for an
// unmapped drive, driveNotReady when its directory is not there.
uint16_t freeSpace(uint8_t drive, uint64_t& totalBytes, uint64_t& freeBytes);
// Function 47h: the drive's current directory in DOS form, upper case, '\'
// between components, no drive and no leading backslash ("" at the root).
uint16_t getCurrentDirectory(uint8_t drive, std::string& out);
// Function 3Bh: a path with a drive letter changes that drive's current
// directory, not the current drive. An empty path fails (pathNotFound).
uint16_t changeDirectory(const char* path);
// Function 39h.
uint16_t makeDirectory(const char* path);

// ---- Files ------------------------------------------------------------------

using Handle = int;
constexpr uint8_t openRead = 0, openWrite = 1, openReadWrite = 2;

// Handles are only those this layer gave out; any other is invalidHandle.
// Directories and anything that is not a regular file open as accessDenied.
// The sharing bits of the mode (10h-70h) are ignored.
uint16_t openFile(const char* path, uint8_t mode, Handle& handle);
// Function 3Ch: creates, or truncates an existing file; read-only (01h) in
// `attributes` takes the write permission away once the file is created.
uint16_t createFile(const char* path, uint8_t attributes, Handle& handle);
uint16_t readFile(Handle handle, void* buffer, uint32_t count, uint32_t& bytesRead);
// A write the disk cannot hold writes what fits and reports the count. A
// write of 0 bytes writes nothing.
uint16_t writeFile(Handle handle, const void* buffer, uint32_t count, uint32_t& bytesWritten);
// whence: 0 start, 1 current, 2 end.
uint16_t seekFile(Handle handle, int64_t offset, int whence, uint64_t& position);
uint16_t closeFile(Handle handle);
// A read-only file, a directory or a special file is accessDenied.
uint16_t deleteFile(const char* path);
// Function 56h: rename or move within one drive (else notSameDevice); an
// existing target is accessDenied, never replaced.
uint16_t renameFile(const char* from, const char* to);
// Replaces a whole file by `count` bytes, as a file the user owns must be
// replaced: a new file beside it, written, flushed to the disk and renamed
// over it, so that a failure or a crash at any point leaves the old file
// whole (a stray new file at worst). A link in the file's place is itself
// replaced, never written through; anything but a regular file or a link
// there is left alone (accessDenied), and so is a file the user may not
// write. On failure `reason` names the host file and why.
uint16_t replaceFile(const char* path, const void* data, uint32_t count, std::string& reason);

// The same for data written a piece at a time (a copy, a redirect): the
// handle is a new file beside the file `path` names, written with writeFile
// (or copyData) like any other; commitReplacement flushes it to the disk,
// closes it and renames it over the old file, only then. Closing the handle
// in any other way (closeFile, or abandonReplacement) removes the new file
// and leaves the old one as it was. `path` names an existing regular file
// or a new name; for a new name the commit never takes the place of a file
// made there meanwhile. A link in the place is refused (accessDenied) and
// left as it is; a file the user may not write is accessDenied
// (writeProtected on a read-only file system).
uint16_t beginReplacement(const char* path, Handle& handle, std::string& reason);
uint16_t commitReplacement(Handle handle, std::string& reason);
void abandonReplacement(Handle handle);
// Removes every new file not yet committed. Async-signal-safe: the ways the
// program ends (a signal, a fatal error) call it, so that no partial file
// is left behind.
void removePartialFiles();

// Copies up to `most` bytes from the file position of `from` to that of
// `to`, inside the host where it can (no pass through the program's
// memory), keeping the holes of a sparse source. `copied` is what reached
// `to`; less than `most` with `full` false: the source ended; with `full`
// true: the disk could not hold more (both positions then stand after what
// was copied). An error code for a failed read or write.
uint16_t copyData(Handle from, Handle to, uint64_t most, uint64_t& copied, bool& full);

// ---- Identity -----------------------------------------------------------------

// What a path names on the host, whatever way it is spelt: any case, with
// or without a drive, through an alias or a long name, a link, or a second
// drive letter mapped to the same directory. Two paths name the same file
// or directory when their identities are equal.
struct Identity {
    uint64_t device = 0, inode = 0;
    bool operator==(const Identity&) const = default;
};
// fileNotFound (pathNotFound) when the path names nothing.
uint16_t identityOf(const char* path, Identity& id);
// Both paths name an existing entry, and the same one.
bool sameEntry(const char* a, const char* b);
// ---- Entries named exactly ---------------------------------------------------

// One entry of a host directory named exactly: no alias, no case folding,
// and the name one component whatever it holds (a '\' in it is a character
// of the name, never a separator). A search gives every entry it finds as
// one, with the identity of what it named then (through a link, its
// target): the program acts on the entry it listed, never on a name found
// again by spelling.
struct EntryRef {
    std::string dir;   // host directory
    std::string name;  // host name in it
    Identity id;       // what it named when listed; zero: not known
    bool empty() const { return name.empty(); }
    std::string host() const;
};
// The host directory a DOS path names; pathNotFound when it is none.
uint16_t hostDirectory(const char* path, std::string& dir);
// Whether the place names anything now (a link counts, even a dangling
// one), and what: `lstat` of the exact name, then what it leads to.
// fileNotFound when nothing stands there; with `e.id` known, also when
// what stands there is another file than the one listed. `now`, when
// given, gets what the place names now (zero for a dangling link).
uint16_t examineEntry(const EntryRef& e, uint8_t& attributes, uint64_t& size,
                      Identity* now = nullptr);
// As openFile, on the listed entry only (fileNotFound when it is gone or
// another file now).
uint16_t openEntry(const EntryRef& e, uint8_t mode, Handle& handle);
// As deleteFile, on the listed entry only.
uint16_t deleteEntry(const EntryRef& e);
// Function 3Bh for a listed directory of the current drive's current
// directory: that very directory becomes the current one, whatever its
// name holds. pathNotFound when it is gone, another directory now, or not
// listed from where the drive stands.
uint16_t enterEntry(const EntryRef& e);
// As beginReplacement, at the exact place: with `replace`, over the regular
// file that stands there; without it, into an empty place, where the commit
// never takes the place of a file made there meanwhile. A link in the
// place is refused and left as it is, and so is any name a new file may
// not have (pathNotFound).
uint16_t beginEntryReplacement(const EntryRef& place, bool replace, Handle& handle,
                               std::string& reason);

// Function 43h: attributes as the search gives them; the root reads as 10h.
uint16_t getAttributes(const char* path, uint8_t& attributes);
// Function 57h: DOS date and time words of an open file (its modification
// time, local time; before 1980 reads as 1 January 1980 00:00).
uint16_t getFileTime(Handle handle, uint16_t& date, uint16_t& time);
uint16_t setFileTime(Handle handle, uint16_t date, uint16_t time);

// ---- Directory search (functions 4Eh and 4Fh) ---------------------------------

struct FindBlock {
    uint32_t searchId = 0;  // the search state, kept by the file layer
    uint32_t position = 0;
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint64_t size = 0;
    char name[13]{};  // DOS name, NUL-terminated, rest zero
    // The entry exactly as the host has it, for acting on it later: the
    // directory searched, the host name, and what it named when it was
    // found ("." and ".." for those two).
    std::string hostDir;
    std::string hostName;
    Identity id;
};
// The mask is a path whose last component is matched, as DOS matches, in its
// blank-padded 8+3 form: '?' takes any character (or none), '*' fills the rest
// of the name or extension with '?'. So "*.*" matches every name and "*"
// only names without an extension.
// Results in ascending order of DOS name, "." and ".." first outside the
// root. Ordinary files always; directories only when attribute 10h is asked
// for, hidden (02h: host names beginning with a dot) and system (04h: neither
// a regular file nor a directory) only when asked for. Attributes are 10h for
// a directory, 01h for a file the user cannot write, plus 02h and 04h as
// above; nothing else (no archive bit). An entry that cannot be examined
// (a broken link) is left out. noMoreFiles (18) at the end, also when nothing
// matches at all; pathNotFound when the directory is not there. The search
// sees the directory as it was at findFirst.
// searchOnlyDirectories in the attribute set asks for directories alone (as
// the long-name find first's required attributes would); with hidden (02h)
// hidden directories too. A pass that lists only directories then costs
// nothing for the files of a big directory.
constexpr uint8_t searchOnlyDirectories = 0x80;
uint16_t findFirst(const char* mask, uint8_t attributes, FindBlock& block);
uint16_t findNext(FindBlock& block);

// ---- Faults -------------------------------------------------------------------

// The host calls of the file layer that a test can make fail, as a full disk,
// a lost medium or a kill at that point would.
enum class HostCall : uint8_t { create, write, sync, rename, open, read, close, remove };
// Asked before each such call with the host path; a non-zero result is the
// errno the call fails with (it may also throw, as a kill that stops the
// program right there). Empty: no faults. Cleared with the program state.
using FaultHook = std::function<int(HostCall call, const std::string& hostPath)>;
void setFaultHook(FaultHook hook);

// ---- Dates ------------------------------------------------------------------

constexpr uint16_t packDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}
constexpr uint16_t packTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 |
                                 ((second / 2) & 0x1F));
}

// The host path a DOS path resolves to (for messages and for the printer
// channel); empty when it does not resolve. The last component need not
// exist: then it is the path a new file of that name would get.
std::string hostPath(const char* path);

}  // namespace dos
