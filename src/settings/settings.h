// The settings record: every persistent choice, stored on disk as its exact
// 198-byte image, and the data-directory lookup that finds the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace settings {

#pragma pack(push, 1)
struct SettingsRecord {
    uint8_t normalColor = 0x07;
    uint8_t listColor = 0x07;
    uint8_t hiliteColor = 0x31;
    uint8_t markColor = 0x1F;
    uint8_t cursorColor = 0x6E;
    uint8_t todayColor = 0x09;
    uint8_t headerOff = 0;
    uint8_t printMode = 1;
    uint8_t imitateOn = 0;
    char fileMask[68] = {'*', '.', '*'};
    uint8_t reserved77 = 0x07;
    uint8_t reserved78[2] = {0, 0};
    uint8_t reserved80[2] = {0, 0};
    uint8_t userBoxChars[12] = {'+', '+', '+', '+', '+', '|', '-', '+', '+', '+', '+', '#'};
    uint8_t userBoxGraphicsOn = 0;
    uint8_t autoMarkAdvance = 0;
    uint8_t soundOff = 0;
    uint8_t initCode[11] = {0x1B, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t formLengthCode[12] = {0x1B, 0x43, 0x42, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t skipPerfCode[12] = {0x1B, 0x4E, 0x06, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t releaseSkipPerfCode[11] = {0x1B, 0x4F, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t picaCode[11] = {0x1B, 0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t compressCode[11] = {0x1B, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t nlqCode[11] = {0x1B, 0x6E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t endCode[12] = {0x1B, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint16_t formLength = 66;  // little-endian on disk; the hosts we build for are too
    uint8_t picaOn = 1;
    uint8_t nlqOn = 0;
    uint8_t compressOn = 0;
    uint8_t filterOn = 1;
    uint8_t mouseButtonsReversed = 0;
    uint8_t lineNumbersOn = 0;
    uint8_t mouseScrollSpeed = 75;
    uint8_t newCopyDate = 0;
};
#pragma pack(pop)
static_assert(sizeof(SettingsRecord) == 198);
static_assert(offsetof(SettingsRecord, fileMask) == 9);
static_assert(offsetof(SettingsRecord, userBoxChars) == 82);
static_assert(offsetof(SettingsRecord, initCode) == 97);
static_assert(offsetof(SettingsRecord, endCode) == 176);
static_assert(offsetof(SettingsRecord, formLength) == 188);
static_assert(offsetof(SettingsRecord, newCopyDate) == 197);

extern SettingsRecord record;

struct DataDirectoryState {
    char dataDirectory[66]{};  // at most 65 characters and a NUL
    uint8_t dataDrive = 0;     // 0 = A
    uint8_t startDrive = 0;
    std::string startDirectory;  // DOS 47h form
    // The drive entered for the data directory and its current directory
    // before the visit, given back on leaving: a visit to the settings never
    // moves another drive's current directory.
    int8_t enteredDrive = -1;
    // The settings directory taken without a QUILDATA line (see
    // defaultSettingsDosPath), without its drive; empty when none.
    std::string fallbackDirectory;
    std::string enteredDriveDirectory;
    // The companion runs the same lookup without any beeps.
    bool quiet = false;
};
extern DataDirectoryState dataDir;

// "quil5.dat" on a colour display, "quil5.mon" on a monochrome one.
const char* settingsFileName();

void findDataDirectory();
void enterDataDirectory();
void leaveDataDirectory();
void loadSettings();
// False when the settings could not be saved, with the file and the reason
// in `failure`; the file that was there is then left as it was.
bool saveSettings(std::string& failure);
// The start-up steps: start drive and directory, enter, load, leave.
void startUpSettings();
// The quit steps: enter, save, leave. False, with the reason, when the
// settings were not saved.
bool quitSettings(std::string& failure);
inline bool quitSettings() {
    std::string failure;
    return quitSettings(failure);
}

}  // namespace settings
