// The data directory named in AUTOEXEC.BAT and the settings file in it: read
// once at start-up, written once at quit.
#include "settings/settings.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/first_start.h"

namespace settings {

DataDirectoryState dataDir;

namespace {

// Whether the QUILDATA value named a drive (otherwise the data drive is the
// start drive).
bool drivePrefixFound = false;

platform::StateReset resetDataDir([] {
    dataDir = DataDirectoryState{};
    drivePrefixFound = false;
});

constexpr uint32_t autoexecSearchLimit = 32768;
constexpr int maxDirectoryChars = 65;

// A data directory that cannot be reached chirps, unless the sound is off
// or the caller (the companion) asked for silence.
void complain() {
    if (!dataDir.quiet && !record.soundOff) platform::chirp();
}

uint8_t upper(uint8_t ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 0x20) : ch;
}

}  // namespace

void findDataDirectory() {
    dos::Handle handle = 0;
    if (dos::openFile("\\autoexec.bat", dos::openRead, handle) != dos::ok) {
        // Without the file of the first start the settings directory is
        // still known: the settings never land in a start directory by
        // surprise.
        const std::string fallback = defaultSettingsDosPath();
        if (!fallback.empty()) {
            dataDir.dataDrive =
                static_cast<uint8_t>(upper(static_cast<uint8_t>(fallback[0])) - 'A');
            drivePrefixFound = true;
            dataDir.fallbackDirectory = fallback.substr(2);
            return;
        }
        complain();
        return;
    }
    uint32_t length = 0;
    if (dos::readFile(handle, platform::fileBuffer, autoexecSearchLimit, length) != dos::ok)
        length = 0;
    if (dos::closeFile(handle) != dos::ok) complain();

    static constexpr char keyword[] = "QUILDATA";
    constexpr uint32_t keywordLength = sizeof keyword - 1;
    const uint8_t* text = platform::fileBuffer;
    uint32_t match = length;
    for (uint32_t i = 0; i + keywordLength <= length; ++i) {
        if (std::memcmp(text + i, keyword, keywordLength) == 0) {
            match = i;
            break;
        }
    }
    if (match == length) return;

    // The keyword and the character after it (normally '=') are skipped.
    char* out = dataDir.dataDirectory;
    int written = 0;
    int taken = 0;
    for (uint32_t i = match + keywordLength + 1; i < length && taken < maxDirectoryChars; ++i) {
        uint8_t c = text[i];
        if (c == 0x00 || c == 0x0D || c == 0x0A) break;
        if (c == ':') {
            // A drive prefix: the letter before the colon names the drive and
            // the path starts again after it.
            if (written > 0) {
                dataDir.dataDrive =
                    static_cast<uint8_t>(upper(static_cast<uint8_t>(out[written - 1])) - 'A');
                drivePrefixFound = true;
            }
            written = 0;
            continue;
        }
        out[written++] = static_cast<char>(c);
        ++taken;
    }
    out[written] = 0;
}

void enterDataDirectory() {
    dos::selectDrive(dataDir.dataDrive);
    uint64_t total = 0, free = 0;
    if (dos::freeSpace(dataDir.dataDrive, total, free) != dos::ok) {
        complain();
        dos::selectDrive(dataDir.startDrive);
    }
    dataDir.enteredDrive = static_cast<int8_t>(dos::currentDrive());
    dataDir.enteredDriveDirectory.clear();
    dos::getCurrentDirectory(dos::currentDrive(), dataDir.enteredDriveDirectory);
    const char* directory =
        dataDir.dataDirectory[0] ? dataDir.dataDirectory : dataDir.fallbackDirectory.c_str();
    if (directory[0] == 0 || dos::changeDirectory(directory) != dos::ok) complain();
}

void leaveDataDirectory() {
    if (dataDir.enteredDrive >= 0 && dataDir.enteredDrive != dataDir.startDrive) {
        std::string back = "\\" + dataDir.enteredDriveDirectory;
        dos::changeDirectory(back.c_str());
    }
    dataDir.enteredDrive = -1;
    dos::selectDrive(dataDir.startDrive);
    std::string path = "\\" + dataDir.startDirectory;
    dos::changeDirectory(path.c_str());
}

void loadSettings() {
    dos::Handle handle = 0;
    if (dos::openFile(settingsFileName(), dos::openRead, handle) != dos::ok) return;
    uint32_t got = 0;
    // A short file replaces only the leading fields; the rest keep their
    // defaults.
    dos::readFile(handle, &record, sizeof record, got);
    record.listColor = record.normalColor;
    // The mask is used as a string: a damaged file must not leave it without
    // its end.
    record.fileMask[sizeof record.fileMask - 1] = 0;
    dos::closeFile(handle);
}

// Truncating the file and then writing it would leave an empty file, and so
// the defaults at the next start, after a crash or a full disk between the
// two: the record goes into a new file that replaces the old one whole.
bool saveSettings(std::string& failure) {
    return dos::replaceFile(settingsFileName(), &record, sizeof record, failure) == dos::ok;
}

void startUpSettings() {
    findDataDirectory();
    dataDir.startDrive = dos::currentDrive();
    if (!drivePrefixFound) dataDir.dataDrive = dataDir.startDrive;
    dos::getCurrentDirectory(dataDir.startDrive, dataDir.startDirectory);
    enterDataDirectory();
    loadSettings();
    leaveDataDirectory();
    dos::getCurrentDirectory(dataDir.startDrive, dataDir.startDirectory);
}

bool quitSettings(std::string& failure) {
    enterDataDirectory();
    bool saved = saveSettings(failure);
    leaveDataDirectory();
    return saved;
}

}  // namespace settings
