/*
 * Checks the settings record on its way from disk to memory and back, and the lookup of its
 * directory in AUTOEXEC.BAT. The tests build a temporary tree, run startUpSettings(), change the
 * global record where needed, run quitSettings() and compare bytes. The record and dataDir are
 * globals, so the table-driven tests reset the state before each case, except the save-failure
 * table, whose cases follow one another in a single run. The second fixture starts from a saved
 * file and looks at what a save does to it when a host call fails, the program dies or something
 * else holds the name.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/test_machine.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::dataDir;
using settings::record;

// Raw memory of the global record. Comparing it with a disk image works only while the struct has
// the file's layout without padding, 198 bytes in both.
std::string recordBytes() {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string ff(int n) {
    return std::string(static_cast<size_t>(n), '\xFF');
}

// The record a first run writes, field by field as it lies on disk.
std::string defaultRecordImage() {
    // The parts add up to 198 bytes: 6 + 3 + 68 + 5 + 12 + 3 + 91 + 10. A longer or shorter part
    // shifts all that follows it.
    std::string colours = "\x07\x07\x31\x1F\x6E\x09";
    // The explicit length keeps the zero bytes; built from the plain literal, this string would
    // end at the first one and be empty.
    std::string printChoices = std::string("\x00\x01\x00", 3);
    // 3 + 65 = 68 bytes, at offsets 9 to 76 of the record.
    std::string mask = "*.*" + std::string(65, '\0');
    std::string reserved = std::string("\x07\0\0\0\0", 5);
    std::string boxChars = "+++++|-++++#";
    std::string toggles(3, '\0');
    // A code of two bytes takes 11 with its 0xFF filler and one of three takes 12; the last has
    // ten filler bytes, which makes 91 in all.
    std::string codes = "\x1B\x40" + ff(9) +      // initialise
                        "\x1B\x43\x42" + ff(9) +  // form length
                        "\x1B\x4E\x06" + ff(9) +  // skip perforation
                        "\x1B\x4F" + ff(9) +      // release skip perforation
                        "\x1B\x50" + ff(9) +      // pica
                        "\x1B\x0F" + ff(9) +      // compressed
                        "\x1B\x6E" + ff(9) +      // near letter quality
                        "\x1B\x40" + ff(10);      // end
    std::string tail = std::string("\x42\x00\x01\x00\x00\x01\x00\x00\x4B\x00", 10);
    return colours + printChoices + mask + reserved + boxChars + toggles + codes + tail;
}

class Settings : public MachineTest {};

// The lookup takes the first QUILDATA anywhere in the text, skips one character whatever it is,
// then reads an optional drive and the path up to CR, LF, NUL or the end. The drive letter uses up
// one of the 65 characters, so "E:" leaves 64. After 32,700 blanks and the 9 bytes of "QUILDATA="
// the path has 32,768 - 32,709 = 59 bytes left; after 32,761 blanks only 7 letters of the keyword
// fit.
TEST_F(Settings, DataDirectoryLookup) {
    struct Case {
        const char* what;
        std::string autoexec;
        std::string directory;
        int drive;  // -1: no drive prefix
    } cases[] = {
        {"a drive prefix names the drive",
         "@ECHO OFF\r\nSET QUILDATA=C:\\TOOLS\\QM\r\nPATH C:\\\r\n", "\\TOOLS\\QM", 2},
        {"a lower-case drive letter", "QUILDATA=d:\\UTIL\\DATA", "\\UTIL\\DATA", 3},
        {"no drive: the start drive", "SET QUILDATA=\\UTIL\r\n", "\\UTIL", -1},
        {"the keyword is case-sensitive", "set quildata=\\X\r\n", "", -1},
        {"inside a longer word, the character after it skipped", "REM xQUILDATAy\\A\r\n", "\\A",
         -1},
        {"the first of two wins", "SET QUILDATA=\\ONE\r\nSET QUILDATA=\\TWO\r\n", "\\ONE", -1},
        {"the value ends with the file", "QUILDATA=\\LAST", "\\LAST", -1},
        {"LF ends it", "QUILDATA=\\A\nB", "\\A", -1},
        {"NUL ends it", std::string("QUILDATA=\\A\0B", 13), "\\A", -1},
        {"blank, TAB and end-of-file mark belong to the path", "QUILDATA=\\A B\t\x1A\r\n",
         "\\A B\t\x1A", -1},
        {"65 characters at most", "QUILDATA=" + std::string(70, 'P') + "\r\n", std::string(65, 'P'),
         -1},
        {"the drive letter counts, the colon does not", "QUILDATA=E:" + std::string(70, 'P'),
         std::string(64, 'P'), 4},
        {"only the first 32,768 bytes are read",
         std::string(32700, ' ') + "QUILDATA=" + std::string(100, 'P'), std::string(59, 'P'), -1},
        {"a keyword reaching past them is not found", std::string(32761, ' ') + "QUILDATA=\\X", "",
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        tree.file("autoexec.bat", c.autoexec);
        settings::findDataDirectory();
        EXPECT_EQ(std::string(dataDir.dataDirectory), c.directory);
        // Drives count from A = 0, so C is 2. Without a prefix dataDrive reads 0 too, so the
        // number alone does not tell that case from drive A.
        EXPECT_EQ(int(dataDir.dataDrive), c.drive < 0 ? 0 : c.drive);
        // The lookup itself is silent even when the text has no keyword; the beep for that case
        // comes from elsewhere in start-up.
        EXPECT_EQ(m.beeps, 0);
        m.beeps = 0;
    }
}

TEST_F(Settings, FirstRunWritesTheDefaultRecordIntoTheDataDirectory) {
    tree.dir("DATA");
    tree.file("autoexec.bat", "SET QUILDATA=\\DATA\r\n");
    tree.enter("work");
    settings::startUpSettings();
    EXPECT_EQ(m.beeps, 0);
    // The name comes back in upper case and without a leading backslash.
    EXPECT_EQ(dataDir.startDirectory, "WORK");
    settings::quitSettings();
    EXPECT_EQ(tree.read("DATA/quil5.dat"), defaultRecordImage());
    EXPECT_FALSE(tree.exists("work/quil5.dat"));
    // Reading and saving in DATA must leave the current directory where the program was started.
    std::string cwd;
    dos::getCurrentDirectory(dos::currentDrive(), cwd);
    EXPECT_EQ(cwd, "WORK");
}

// The settings on drive C, the start on D: drive C's current directory is
// where it was before, at start-up and at quit alike.
TEST_F(Settings, AVisitToTheDataDirectoryMovesNoOtherDrive) {
    tree.dir("DATA");
    tree.dir("TOOLS");
    tree.dir("home/work");
    // home is the root of D, so AUTOEXEC.BAT lies on the start drive and names a directory on the
    // other one.
    tree.file("home/autoexec.bat", "SET QUILDATA=C:\\DATA\r\n");
    std::string bad;
    ASSERT_TRUE(
        dos::configureDrives(("C=" + tree.root() + ";D=" + tree.path("home")).c_str(), bad));
    // As in DOS, each drive has its own current directory, and a path with a prefix moves C
    // without selecting it. TOOLS is neither the root nor DATA, so a visit that does not go back
    // shows.
    ASSERT_EQ(dos::changeDirectory("C:\\TOOLS"), dos::ok);
    dos::selectDrive(3);
    ASSERT_EQ(dos::changeDirectory("\\WORK"), dos::ok);
    auto directoryOf = [](uint8_t drive) {
        std::string dir;
        dos::getCurrentDirectory(drive, dir);
        return dir;
    };
    settings::startUpSettings();
    EXPECT_EQ(dos::currentDrive(), 3);
    EXPECT_EQ(directoryOf(3), "WORK");
    EXPECT_EQ(directoryOf(2), "TOOLS");
    ASSERT_TRUE(settings::quitSettings());
    EXPECT_TRUE(tree.exists("DATA/quil5.dat"));
    EXPECT_EQ(directoryOf(2), "TOOLS");
    EXPECT_EQ(directoryOf(3), "WORK");
}

TEST_F(Settings, SavedFileComesBackUnchangedButForTheListColourAndAnUnendedMask) {
    std::string image(198, '\0');
    // 7 is odd, so the 198 values are all different modulo 256 and a byte that moved or was
    // swapped shows up.
    for (int i = 0; i < 198; ++i) image[i] = static_cast<char>(i * 7 + 3);
    tree.file("DATA/quil5.dat", image);
    tree.file("autoexec.bat", "SET QUILDATA=C:\\DATA\r\n");
    settings::startUpSettings();
    EXPECT_EQ(record.listColor, record.normalColor);
    settings::quitSettings();
    std::string expected = image;
    // The list colour takes over the normal colour: byte 1 goes from 10 to 3. Byte 76 held 535 mod
    // 256 = 23, so ending the mask is a visible change as well.
    expected[1] = expected[0];
    expected[76] = 0;  // the last byte of the file mask
    EXPECT_EQ(tree.read("DATA/quil5.dat"), expected);
}

// The file's bytes are laid over the defaults, then the list colour and the mask's end are set. So
// 17 55 4E becomes 17 17 4E with defaults behind it, and 250 bytes of 01 give 76 of them, a zero
// and 121 more, 198 in all.
TEST_F(Settings, ShortAndLongFilesReplaceOnlyWhatTheyHold) {
    struct Case {
        const char* what;
        std::string file;
        std::string expected;
    } cases[] = {
        {"an empty file leaves the defaults", "", defaultRecordImage()},
        {"three bytes replace the first three fields", "\x17\x55\x4E",
         "\x17\x17\x4E" + defaultRecordImage().substr(3)},
        {"only the first 198 bytes count", std::string(250, '\x01'),
         std::string(76, '\x01') + '\0' + std::string(121, '\x01')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        tree.file("autoexec.bat", "QUILDATA=\\");
        tree.file("quil5.dat", c.file);
        settings::startUpSettings();
        EXPECT_EQ(recordBytes(), c.expected);
    }
}

TEST_F(Settings, ColourAndMonochromeDisplaysKeepTheirOwnFiles) {
    tree.file("autoexec.bat", "QUILDATA=\\");
    tree.file("quil5.dat", "\x1E");
    tree.file("quil5.mon", "\x70");
    // The display kind is set before start-up, because it decides whether quil5.dat or quil5.mon
    // is used.
    platform::video.color = false;
    ui::initVideo();
    settings::startUpSettings();
    EXPECT_EQ(record.normalColor, 0x70);
    record.normalColor = 0x0F;
    settings::quitSettings();
    EXPECT_EQ(tree.read("quil5.dat"), "\x1E");
    // The second byte is still 0x70: the normal colour is copied to the list colour at start-up,
    // not again at the save.
    EXPECT_EQ(tree.read("quil5.mon").substr(0, 2), "\x0F\x70");
}

// A one-byte file waits where the fallback should look. Reading 0x5A from it and finding 0x21
// there afterwards shows that start-up and quit settle on the same place.
TEST_F(Settings, MissingPiecesBeepAndFallBack) {
    struct Case {
        const char* what;
        const char* autoexec;  // null: no AUTOEXEC.BAT
        int startBeeps, quitBeeps;
        const char* fileAt;  // where the settings are read and saved
    } cases[] = {
        {"no AUTOEXEC.BAT: the start directory", nullptr, 2, 1, "work/quil5.dat"},
        {"no QUILDATA line: the start directory", "PATH C:\\\r\n", 1, 1, "work/quil5.dat"},
        {"a missing data directory: the data drive's current directory", "QUILDATA=\\NONE", 1, 1,
         "work/quil5.dat"},
        {"an invalid data drive: the start drive", "QUILDATA=Q:\\DATA", 1, 1, "DATA/quil5.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::resetAllState();
        // Each case gets its own tree, so a file placed for one fallback cannot be found by the
        // next case.
        TempTree t;
        if (c.autoexec) t.file("autoexec.bat", c.autoexec);
        t.dir("DATA");
        t.file(c.fileAt, "\x5A");
        t.enter("work");
        settings::startUpSettings();
        EXPECT_EQ(record.normalColor, 0x5A);
        EXPECT_EQ(m.beeps, c.startBeeps);
        record.normalColor = 0x21;
        settings::quitSettings();
        EXPECT_EQ(t.read(c.fileAt).substr(0, 1), "\x21");
        // The count runs on from start-up: without AUTOEXEC.BAT it is 2 + 1 = 3 here.
        EXPECT_EQ(m.beeps, c.startBeeps + c.quitBeeps);
        m.beeps = 0;
    }
}

TEST_F(Settings, TheCompanionLooksUpWithoutBeeping) {
    // Set before start-up; otherwise the missing AUTOEXEC.BAT gives two beeps, as in the table
    // above.
    dataDir.quiet = true;
    settings::startUpSettings();  // no AUTOEXEC.BAT, so no data directory either
    EXPECT_EQ(m.beeps, 0);
}

TEST_F(Settings, UnwritableSettingsFileIsNotSavedAndNothingShows) {
    tree.file("autoexec.bat", "QUILDATA=\\");
    tree.dir("quil5.dat");  // a directory where the file should be
    settings::startUpSettings();
    settings::quitSettings();
    EXPECT_EQ(m.beeps, 0);
    EXPECT_EQ(recordBytes(), defaultRecordImage());
}

// ---- The save replaces the file whole ---------------------------------------

class SettingsSave : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        tree.file("autoexec.bat", "QUILDATA=\\DATA");
        tree.file("DATA/quil5.dat", oldImage);
        settings::startUpSettings();
        record.normalColor = 0x1E;  // a change of this run
    }
    // The data directory holds nothing but these names.
    std::vector<std::string> dataNames() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tree.path("DATA")))
            names.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Start-up sets byte 76 of the record to zero and SetUp() changes byte 0, so a completed save
    // cannot be mistaken for this image.
    const std::string oldImage = std::string(198, '\x17');
};

// The cases share one start-up with no reset between them, so a failed save must also leave the
// record and the file fit for the next attempt.
TEST_F(SettingsSave, AFailureAtAnyStepLeavesTheOldFileWholeAndSaysWhy) {
    struct Case {
        const char* what;
        dos::HostCall call;
        int err;
        const char* reason;
    } cases[] = {
        {"the disk is full", dos::HostCall::write, ENOSPC, "No space left on device"},
        {"the new file cannot be made", dos::HostCall::create, EACCES, "Permission denied"},
        {"the flush to the disk fails", dos::HostCall::sync, EIO, "Input/output error"},
        {"the rename fails", dos::HostCall::rename, EROFS, "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m.failFileCall(c.call, c.err);
        std::string failure;
        EXPECT_FALSE(settings::quitSettings(failure));
        // The message is the host path followed by the system's text for the errno value.
        EXPECT_EQ(failure, tree.path("DATA/quil5.dat") + ": " + c.reason);
        EXPECT_EQ(tree.read("DATA/quil5.dat"), oldImage);
        // No partly written new file may stay behind beside the old one.
        EXPECT_EQ(dataNames(), std::vector<std::string>{"quil5.dat"});
    }
    // With the fault gone, the same run can still save its change.
    dos::setFaultHook(nullptr);
    EXPECT_TRUE(settings::quitSettings());
    EXPECT_EQ(tree.read("DATA/quil5.dat").substr(0, 1), "\x1E");
}

TEST_F(SettingsSave, AKillInsideTheWriteLeavesTheOldFileWhole) {
    m.killAtFileCall(dos::HostCall::write);
    // The exception plays the part of the process ending, so it has to pass through quitSettings()
    // uncaught. Only the old file is checked afterwards, not the names beside it.
    EXPECT_THROW(settings::quitSettings(), ProgramKilled);
    dos::setFaultHook(nullptr);
    EXPECT_EQ(tree.read("DATA/quil5.dat"), oldImage);
    // The next start finds the settings of the run before.
    freshState();
    settings::startUpSettings();
    EXPECT_EQ(record.normalColor, 0x17);
}

TEST_F(SettingsSave, ALinkInThePlaceOfTheFileIsReplacedNeverWrittenThrough) {
    tree.file("elsewhere/target", "the user's own file");
    std::filesystem::remove(tree.path("DATA/quil5.dat"));
    // A rename onto a symbolic link replaces the link itself, while opening the name for writing
    // would follow it into the target.
    std::filesystem::create_symlink(tree.path("elsewhere/target"), tree.path("DATA/quil5.dat"));
    EXPECT_TRUE(settings::quitSettings());
    EXPECT_EQ(tree.read("elsewhere/target"), "the user's own file");
    EXPECT_FALSE(std::filesystem::is_symlink(tree.path("DATA/quil5.dat")));
    EXPECT_EQ(tree.read("DATA/quil5.dat").substr(0, 1), "\x1E");

    // A dangling link: its target is not made.
    std::filesystem::remove(tree.path("DATA/quil5.dat"));
    std::filesystem::create_symlink(tree.path("elsewhere/new"), tree.path("DATA/quil5.dat"));
    EXPECT_TRUE(settings::quitSettings());
    EXPECT_FALSE(tree.exists("elsewhere/new"));
    EXPECT_EQ(tree.read("DATA/quil5.dat").size(), 198u);
}

TEST_F(SettingsSave, AnythingButAFileThereIsLeftAloneAndTheSaveFails) {
    std::filesystem::remove(tree.path("DATA/quil5.dat"));
    // Opening a FIFO for writing blocks until a reader comes, so the save has to see what is there
    // before it opens it. Start-up already ran in SetUp(), while the name was still a regular
    // file.
    ASSERT_EQ(::mkfifo(tree.path("DATA/quil5.dat").c_str(), 0600), 0);
    std::string failure;
    EXPECT_FALSE(settings::quitSettings(failure));
    EXPECT_EQ(failure, tree.path("DATA/quil5.dat") + ": not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(tree.path("DATA/quil5.dat")));
    EXPECT_EQ(dataNames(), std::vector<std::string>{"quil5.dat"});
}

}  // namespace
