// DOS file services on the host file system: drive letters mapped to host
// directories, 8.3 names and aliases, case-insensitive path resolution,
// attributes, sorted directory search, DOS dates, free space and DOS error
// codes. Disk errors never prompt: every call returns its DOS error code
// (0 = success) and extendedError() gives the last one.
//
// Paths: '\' and '/' both separate; "." and ".." work as in DOS (".." at the
// root stays there); "X:" may lead; a path without a leading separator is
// relative to that drive's current directory. Each component is matched
// against the host names case-insensitively, then against the aliases.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

enum Error : uint16_t {
    ok = 0,
    fileNotFound = 2,
    pathNotFound = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidHandle = 6,
    invalidDrive = 15,
    noMoreFiles = 18,
    writeProtected = 19,
    driveNotReady = 21,
    writeFault = 29,
    readFault = 30,
};

// Attribute bits.
constexpr uint8_t attrReadOnly = 0x01, attrHidden = 0x02, attrSystem = 0x04,
                  attrVolume = 0x08, attrDirectory = 0x10, attrArchive = 0x20;

// The last error of a failed call (function 59h).
uint16_t extendedError();

// ---- Drives -----------------------------------------------------------------

// Maps drive letters to host directories from a QUILLMARK_DRIVES value
// ("C=/;D=/mnt/usb"; null or empty gives "C=/"), then picks the start drive
// and its current directory from the process's working directory. On a
// malformed value returns false with the offending entry in badEntry.
bool configureDrives(const char* value, std::string& badEntry);
// The host file that stands for the start drive's "\autoexec.bat".
void setAutoexecHostPath(const std::string& hostPath);

uint8_t currentDrive();              // 0 = A
void selectDrive(uint8_t drive);     // an unmapped letter does nothing
uint8_t driveCount();                // highest mapped letter, at least 5 (E)
bool driveMapped(uint8_t drive);
// Function 36h: sizes of the drive's file system (0 = A). invalidDrive for an
// unmapped drive.
uint16_t freeSpace(uint8_t drive, uint64_t& totalBytes, uint64_t& freeBytes);
// Function 47h: the drive's current directory in DOS form, upper case, '\'
// between components, no drive and no leading backslash ("" at the root).
uint16_t getCurrentDirectory(uint8_t drive, std::string& out);
// Function 3Bh.
uint16_t changeDirectory(const char* path);
// Function 39h.
uint16_t makeDirectory(const char* path);

// ---- Files ------------------------------------------------------------------

using Handle = int;
constexpr uint8_t openRead = 0, openWrite = 1, openReadWrite = 2;

uint16_t openFile(const char* path, uint8_t mode, Handle& handle);
// Function 3Ch: creates, or truncates an existing file.
uint16_t createFile(const char* path, uint8_t attributes, Handle& handle);
uint16_t readFile(Handle handle, void* buffer, uint32_t count, uint32_t& bytesRead);
// A write the disk cannot hold writes what fits and reports the count.
uint16_t writeFile(Handle handle, const void* buffer, uint32_t count, uint32_t& bytesWritten);
// whence: 0 start, 1 current, 2 end.
uint16_t seekFile(Handle handle, int64_t offset, int whence, uint64_t& position);
uint16_t closeFile(Handle handle);
uint16_t deleteFile(const char* path);
// Function 56h: rename or move within one drive.
uint16_t renameFile(const char* from, const char* to);
// Function 43h.
uint16_t getAttributes(const char* path, uint8_t& attributes);
// Function 57h: DOS date and time words of an open file.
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
};
// Results in ascending order of DOS name, "." and ".." first outside the
// root. Hidden, system and volume entries only when asked for; directories
// only when attribute 10h is asked for. noMoreFiles (18) at the end.
uint16_t findFirst(const char* mask, uint8_t attributes, FindBlock& block);
uint16_t findNext(FindBlock& block);

// ---- Dates ------------------------------------------------------------------

constexpr uint16_t packDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}
constexpr uint16_t packTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
}

// The host path a DOS path resolves to (for messages and for the printer
// channel); empty when it does not resolve.
std::string hostPath(const char* path);

}  // namespace dos
