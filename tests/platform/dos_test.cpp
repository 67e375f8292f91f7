// The DOS file layer on real temporary directories: drive map, start drive,
// path resolution, DOS names and aliases, directory search, attributes,
// error codes, dates and the AUTOEXEC.BAT stand-in.
#include "platform/dos.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

using qmtest::MachineTest;

// At least two digits, so attribute 2 reads "02" and a directory "10", as the expected lists below
// write them.
std::string hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

// Every entry a search gives, as NAME or NAME:attributes (when not 0).
std::vector<std::string> search(const char* mask, uint8_t attributes) {
    // Keeps the entries in the order the search gives them, so the tests check that order too. The
    // loop stops at any error, and the check after it accepts none but "no more files": a search
    // in a missing directory fails here instead of looking empty.
    std::vector<std::string> out;
    dos::FindBlock b;
    for (uint16_t rc = dos::findFirst(mask, attributes, b); rc == dos::ok; rc = dos::findNext(b)) {
        out.push_back(b.attributes ? std::string(b.name) + ":" + hex(b.attributes) : b.name);
    }
    EXPECT_EQ(dos::extendedError(), dos::noMoreFiles) << mask;
    return out;
}

// The whole content of a file opened by its DOS path, or "error N".
std::string contents(const char* path) {
    // Makes one read of at most 256 bytes, enough for the short files used here. The error number
    // lets a table of cases hold contents and DOS codes in the same column.
    dos::Handle h;
    uint16_t rc = dos::openFile(path, dos::openRead, h);
    if (rc != dos::ok) return "error " + std::to_string(rc);
    char buf[256];
    uint32_t got = 0;
    dos::readFile(h, buf, sizeof buf, got);
    dos::closeFile(h);
    return std::string(buf, got);
}

std::string cwdOf(uint8_t drive) {
    // The result has neither drive letter nor leading backslash, so the root is an empty string.
    // Drives count from 0 for A:, which makes C: 2.
    std::string out;
    EXPECT_EQ(dos::getCurrentDirectory(drive, out), dos::ok);
    return out;
}

// For tests that only need the map set or refused; the text of the refused entry is dropped.
bool configure(const std::string& value) {
    std::string bad;
    return dos::configureDrives(value.c_str(), bad);
}

using DosTest = MachineTest;

// Walks through accepted and refused values of the drive map. A value is taken whole or not at
// all: one bad entry leaves the earlier drives in force.
TEST_F(DosTest, DriveMapValues) {
    struct Case {
        const char* value;
        // The first entry refused, exactly as written, with a leading blank if it had one. In
        // "C=/;D=/tmp;C=/usr" it is the last, because a letter may be given once.
        const char* bad;  // nullptr: accepted
        // The place of the highest mapped letter in the alphabet, but at least 5: G gives 7 and Z
        // gives 26, while A or C alone give 5.
        int count;
    } cases[] = {
        {"C=/", nullptr, 5},
        {"", nullptr, 5},
        {"c=/tmp;G=/no/such/dir;", nullptr, 7},
        {"A=/", nullptr, 5},
        {"Z=/", nullptr, 26},
        {"C/", "C/", 0},
        {"C=", "C=", 0},
        {"C=relative/dir", "C=relative/dir", 0},
        {"1=/", "1=/", 0},
        {"CD=/", "CD=/", 0},
        {"\xC4=/", "\xC4=/", 0},
        {"C=/;D=/tmp;C=/usr", "C=/usr", 0},
        {"C=/ ;D=/tmp", nullptr, 5},  // "/ " is a directory name like any other
        {"C=/; D=/tmp", " D=/tmp", 0},
        {";;", ";;", 0},
    };
    for (const Case& c : cases) {
        // Each case begins with F: mapped and a count of 6, which a refused value must leave as
        // they are.
        ASSERT_TRUE(configure("C=/;F=/tmp"));
        std::string bad = "untouched";
        bool good = dos::configureDrives(c.value, bad);
        EXPECT_EQ(good, c.bad == nullptr) << c.value;
        if (good) {
            EXPECT_EQ(dos::driveCount(), c.count) << c.value;
        } else {
            EXPECT_EQ(bad, c.bad) << c.value;
            // The drives stay as they were.
            EXPECT_TRUE(dos::driveMapped(5)) << c.value;
            EXPECT_EQ(dos::driveCount(), 6) << c.value;
        }
    }
}

// Builds the map used when none is given: C: for the root, D: for the home directory, and from E:
// on the mounts below /mnt and below the user's own directories in /media and /run/media. The
// mounts are passed in as a list, so no real device is needed.
TEST(DefaultDriveMap, RootHomeThenTheMountsOfRemovableMedia) {
    const struct {
        const char* what;
        std::vector<std::string> mounts;
        // An empty home leaves D: out, and the mounts still start at E:. Without a user name the
        // mounts under /media cannot be matched and drop out too.
        std::string home, user, map;
    } cases[] = {
        {"nothing mounted", {"/", "/proc", "/home"}, "/home/ann", "ann", "C=/;D=/home/ann"},
        {"sticks in name order across the three places",
         {"/", "/run/media/ann/ZIP", "/media/ann/STICK", "/mnt/backup", "/media/bob/THEIRS",
          "/media/ann/CAMERA", "/mnt"},
         "/home/ann",
         "ann",
         "C=/;D=/home/ann;E=/media/ann/CAMERA;F=/media/ann/STICK;G=/mnt/backup;"
         "H=/run/media/ann/ZIP"},
        {"a mount listed twice is one drive",
         {"/mnt/usb", "/mnt/usb"},
         "/home/ann",
         "ann",
         "C=/;D=/home/ann;E=/mnt/usb"},
        {"no home, no user", {"/media/ann/STICK", "/mnt/disk"}, "", "", "C=/;E=/mnt/disk"},
        {"a name with ';' cannot be an entry",
         {"/mnt/a;b", "/mnt/c d"},
         "/root",
         "root",
         "C=/;D=/root;E=/mnt/c d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos::defaultDriveMap(c.mounts, c.home, c.user), c.map) << c.what;
        std::string bad;
        // The result must also be a value that configureDrives accepts, which is why a directory
        // with ';' in its name is left out. The directories themselves need not exist.
        EXPECT_TRUE(dos::configureDrives(c.map.c_str(), bad)) << c.what << ": " << bad;
    }
    // More mounts than letters: Z is the last.
    std::vector<std::string> many;
    // Names d10 to d39. The letters E to Z take 22 of them, so d10 gets E:, d31 gets Z:, and d32
    // is the first without a letter.
    for (int i = 0; i < 30; ++i) many.push_back("/mnt/d" + std::to_string(10 + i));
    const std::string map = dos::defaultDriveMap(many, "/home/ann", "ann");
    EXPECT_NE(map.find(";Z=/mnt/d31"), std::string::npos);
    EXPECT_EQ(map.find("/mnt/d32"), std::string::npos);
    // The kernel's list of this process's mounts has the root in it.
    const std::vector<std::string> own = dos::hostMountPoints();
    EXPECT_NE(std::find(own.begin(), own.end(), "/"), own.end());
}

// Setting the drive map also picks the start drive from the host's working directory. The drive
// whose directory lies deepest around it wins, the earlier letter among equals; outside the mapped
// directories it is C: at its root.
TEST_F(DosTest, StartDriveFollowsTheWorkingDirectory) {
    tree.dir("a/b/c");
    tree.dir("x");
    tree.dir("Long Dir/sub");
    ASSERT_EQ(symlink(tree.path("a").c_str(), tree.path("link").c_str()), 0);
    const std::string r = tree.root();
    struct Case {
        std::string drives, cwd;
        // Counted from A: as 0, so 2 is C:, 3 is D: and 4 is E:.
        uint8_t drive;
        const char* dir;
    } cases[] = {
        {"C=" + r + ";D=" + r + "/a", r + "/a/b", 3, "B"},
        {"C=" + r + ";D=" + r + "/a", r, 2, ""},
        {"C=" + r + "/x;E=" + r + "/a/", r + "/a/b/c", 4, "B\\C"},
        {"D=" + r + "/x;C=" + r + "/a", r, 2, ""},  // outside every drive
        {"C=" + r, r + "/link/b", 2, "A\\B"},       // links resolved
        {"C=" + r, r + "/Long Dir/sub", 2, "LONGDI~1\\SUB"},
        {"C=" + r + ";D=" + r, r + "/a", 2, "A"},
    };
    for (const Case& c : cases) {
        // Must come before configure, which is where the working directory is looked at. In the
        // third case the process stands in a/b/c with E: on a, giving drive 4 and "B\C".
        ASSERT_EQ(chdir(c.cwd.c_str()), 0);
        ASSERT_TRUE(configure(c.drives)) << c.drives;
        EXPECT_EQ(dos::currentDrive(), c.drive) << c.drives << " in " << c.cwd;
        EXPECT_EQ(cwdOf(c.drive), c.dir) << c.drives << " in " << c.cwd;
    }
}

// Opens files by many spellings of their paths, from the current directory DIR1. Case does not
// matter, both kinds of slash work, and aliases stand for long names.
TEST_F(DosTest, PathResolution) {
    // Each file holds one letter of its own, so the result tells which of them was opened.
    tree.file("readme.txt", "r");
    tree.file("Mixed.Txt", "m");
    tree.file("Long File Name.text", "l");
    tree.file("dir1/other.txt", "o");
    tree.file("dir1/sub/deep.txt", "d");
    ASSERT_EQ(dos::changeDirectory("DIR1"), dos::ok);
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {"OTHER.TXT", "o"},
        {"other.txt", "o"},
        {"sub\\deep.txt", "d"},
        {"SUB/DEEP.TXT", "d"},
        {"..\\README.TXT", "r"},
        {"\\readme.txt", "r"},
        {"C:..\\readme.txt", "r"},
        {"c:\\MIXED.TXT", "m"},
        {"/mixed.txt", "m"},
        {"\\LONGFI~1.TEX", "l"},
        {"\\long file name.TEXT", "l"},
        {"..\\..\\..\\readme.txt", "r"},  // ".." stops at the drive's root
        {"sub\\..\\..\\dir1\\.\\\\other.txt", "o"},
        {"\\nosuch.txt", "error 2"},
        {"\\nodir\\x.txt", "error 3"},
        {"\\readme.txt\\x", "error 3"},
        {"sub", "error 5"},
        {"..", "error 5"},
        {"Q:\\x", "error 15"},
        {"\\*.txt", "error 2"},
        {"\\LONGFI~2.TEX", "error 2"},
    };
    // Code 2 is a missing last name, 3 a directory on the way that is missing or is a file, 5 a
    // directory opened as a file, and 15 a drive that is not mapped. Wildcards are not expanded
    // when opening, so "*.txt" is simply not found.
    for (const Case& c : cases) EXPECT_EQ(contents(c.path), c.result) << c.path;

    // Existing parts come back in the host's own spelling, whatever case was typed.
    EXPECT_EQ(dos::hostPath("sub\\DEEP.TXT"), tree.path("dir1/sub/deep.txt"));
    // A missing last name still gets a path, as is needed to create the file, but a missing
    // directory gives an empty string.
    EXPECT_EQ(dos::hostPath("\\new.txt"), tree.path("new.txt"));
    EXPECT_EQ(dos::hostPath("\\nodir\\new.txt"), "");
    EXPECT_EQ(dos::hostPath("\\..\\.."), tree.root());
}

// Checks how host names that do not fit DOS rules get BASE~N.EXT aliases: no two entries share a
// name, real short names keep theirs, and reading the directory again does not renumber them.
TEST_F(DosTest, AliasesAreStableAndNeverCollide) {
    const char* names[] = {"longname1.txt",
                           "longname2.txt",
                           "LONGNA~1.TXT",
                           "README",
                           "readme",
                           ".profile",
                           "archive.tar.gz",
                           "x y.c",
                           "\xC3\x9Cn\xE2\x82\xAC.txt",
                           "\xC3\x9Cn\xC3\xAF.txt"};
    // Each file contains its own host name, which shows below where an alias leads.
    for (const char* n : names) tree.file(std::string("al/") + n, n);
    // "Ün€.txt" has a character code page 437 lacks: an alias of its ASCII.
    // "Ünï.txt" is all code page 437: its own DOS name, upper-cased as DOS
    // does (ï has no capital there and becomes I).
    std::vector<std::string> expected = {
        ".:10",    "..:10",       "ARCHIV~1.GZ", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT",
        "N~1.TXT", "PROFIL~1:02", "README",      "README~1",     "XY~1.C",       "\x9ANI.TXT"};
    // LONGNA~1.TXT is a real file, so the two long names start at ~2. README in capitals keeps its
    // name and the lower-case one gets README~1. Attributes 16h ask for hidden and system entries
    // and directories as well, which brings in .profile and the two dot entries.
    EXPECT_EQ(search("AL\\*.*", 0x16), expected);
    // Each alias names its own file.
    EXPECT_EQ(contents("AL\\LONGNA~1.TXT"), "LONGNA~1.TXT");
    EXPECT_EQ(contents("AL\\LONGNA~2.TXT"), "longname1.txt");
    EXPECT_EQ(contents("AL\\longna~3.txt"), "longname2.txt");
    EXPECT_EQ(contents("AL\\README~1"), "readme");
    EXPECT_EQ(contents("AL\\README"), "README");
    EXPECT_EQ(contents("AL\\PROFIL~1"), ".profile");
    EXPECT_EQ(contents("AL\\N~1.TXT"), "\xC3\x9Cn\xE2\x82\xAC.txt");
    // Code page 437 has Ü at 9Ah.
    EXPECT_EQ(contents("AL\\\x9ANI.TXT"), "\xC3\x9Cn\xC3\xAF.txt");

    // Read again after the directory changed and changed back: the same names.
    tree.file("al/zz", "");
    // Adding and removing a file changes the directory's time, so its listing cannot simply be
    // reused.
    ASSERT_EQ(unlink(tree.path("al/zz").c_str()), 0);
    EXPECT_EQ(search("AL\\*.*", 0x16), expected);

    // Two-digit numbers shorten the base; a real short name is stepped over.
    for (int i = 1; i <= 11; ++i) {
        // Adding 100 and dropping the first digit pads the number: 101 becomes "01". The names run
        // from verylong01 to verylong11.
        tree.file("many/verylong" + std::to_string(100 + i).substr(1) + ".txt", "");
    }
    // Already a valid DOS name, so it keeps it and number 10 is taken for the shortened base
    // VERYL.
    tree.file("many/veryl~10.txt", "");
    // Another base that shortens to the same: the bases take turns in order.
    for (int i = 1; i <= 11; ++i) {
        tree.file("many/verylxng" + std::to_string(100 + i).substr(1) + ".txt", "");
    }
    std::vector<std::string> many;
    // With one digit the base keeps six characters, VERYLO and VERYLX, and each has numbers 1 to 9
    // to itself.
    for (int i = 1; i <= 9; ++i) many.push_back("VERYLO~" + std::to_string(i) + ".TXT");
    for (int i = 1; i <= 9; ++i) many.push_back("VERYLX~" + std::to_string(i) + ".TXT");
    // Two digits leave five characters, VERYL for both. 10 is the real file, so verylong10 and
    // verylong11 get 11 and 12, and the two verylxng names 13 and 14.
    for (int i = 10; i <= 14; ++i) many.push_back("VERYL~" + std::to_string(i) + ".TXT");
    // The order is by byte value, and '~' (7Eh) comes after the letters, so VERYL~10 follows both
    // VERYLO~9 and VERYLX~9.
    EXPECT_EQ(search("MANY\\*.TXT", 0), many);
    EXPECT_EQ(dos::hostPath("MANY\\VERYL~10.TXT"), tree.path("many/veryl~10.txt"));
    EXPECT_EQ(dos::hostPath("MANY\\VERYL~12.TXT"), tree.path("many/verylong11.txt"));
    EXPECT_EQ(dos::hostPath("MANY\\VERYL~14.TXT"), tree.path("many/verylxng11.txt"));
}

// Host names in UTF-8 whose characters all exist in code page 437 are
// listed, typed and matched in code page 437.
TEST_F(DosTest, NamesBeyondAsciiInCodePage437) {
    tree.file("cp/r\xC3\xA9sum\xC3\xA9.txt", "cv");         // résumé.txt
    tree.file("cp/caf\xC3\xA9 long name.txt", "long");      // too long: an alias
    tree.file("cp/\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon");  // not in code page 437
    tree.dir("cp/na\xC3\xAFve");                            // naïve
    EXPECT_EQ(search("CP\\*.*", 0x10),
              (std::vector<std::string>{".:10", "..:10", "CAFLON~1.TXT", "NAIVE:10",
                                        "R\x90SUM\x90.TXT", "~1.TXT"}));
    // Typed as the keyboard gives it (é is 82h), in either case.
    EXPECT_EQ(contents("CP\\r\x82sum\x82.txt"), "cv");
    // 82h and 90h are the small and the capital é of code page 437; DOS names are listed with the
    // capital, and both find the file.
    EXPECT_EQ(contents("CP\\R\x90SUM\x90.TXT"), "cv");
    EXPECT_EQ(contents("CP\\CAFLON~1.TXT"), "long");
    // Neither character of this name can be written in code page 437, so nothing is left of the
    // base and the alias is just the number.
    EXPECT_EQ(contents("CP\\~1.TXT"), "nihon");
    // The current directory in DOS form.
    ASSERT_EQ(dos::changeDirectory("CP\\NA\x8BVE"), dos::ok);
    // Entered with ï (8Bh), but shown in the form the search lists, with a plain I.
    EXPECT_EQ(cwdOf(dos::currentDrive()), "CP\\NAIVE");
}

// Covers which kinds of entries a search returns for which attribute bits, and then whether
// changes on the host show up although listings may be kept between searches.
TEST_F(DosTest, SearchOrderAndAttributeRules) {
    tree.dir("zdir");
    tree.file("adir/f", "");
    tree.dir(".hdir");
    tree.file("b.txt", "");
    tree.file("a.txt", "");
    tree.file(".hidden", "");
    // A FIFO is neither file nor directory; it shows as a system entry and needs 04h to be found.
    ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0644), 0);
    // A link to nothing appears in none of the searches, and asking for its attributes gives "file
    // not found".
    ASSERT_EQ(symlink("nowhere", tree.path("broken").c_str()), 0);
    ASSERT_EQ(symlink("adir", tree.path("linkdir").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", tree.path("linkfile").c_str()), 0);

    // The root has no "." and "..".
    using V = std::vector<std::string>;
    EXPECT_EQ(search("*.*", 0x10),
              (V{"A.TXT", "ADIR:10", "B.TXT", "LINKDIR:10", "LINKFILE", "ZDIR:10"}));
    // Plain files are found whatever is asked for. Directories, hidden and system entries are
    // added by 10h, 02h and 04h.
    EXPECT_EQ(search("*.*", 0), (V{"A.TXT", "B.TXT", "LINKFILE"}));
    EXPECT_EQ(search("*.*", 0x02), (V{"A.TXT", "B.TXT", "HIDDEN~1:02", "LINKFILE"}));
    EXPECT_EQ(search("*.*", 0x04), (V{"A.TXT", "B.TXT", "LINKFILE", "PIPE:04"}));
    // .hdir is hidden and a directory, so it needs both bits; with 10h or 02h alone it was missing
    // above.
    EXPECT_EQ(search("*.*", 0x16), (V{"A.TXT", "ADIR:10", "B.TXT", "HDIR~1:12", "HIDDEN~1:02",
                                      "LINKDIR:10", "LINKFILE", "PIPE:04", "ZDIR:10"}));
    EXPECT_EQ(search("ADIR\\*.*", 0x10), (V{".:10", "..:10", "F"}));
    EXPECT_EQ(search("C:\\ADIR\\*.*", 0), (V{"F"}));
    // Directories alone.
    EXPECT_EQ(search("*.*", 0x10 | dos::searchOnlyDirectories),
              (V{"ADIR:10", "LINKDIR:10", "ZDIR:10"}));
    // The flag drops the files but does not lift the other rules: the hidden directory still needs
    // 02h.
    EXPECT_EQ(search("*.*", 0x12 | dos::searchOnlyDirectories),
              (V{"ADIR:10", "HDIR~1:12", "LINKDIR:10", "ZDIR:10"}));
    // The flag is enough by itself to bring in directories, without 10h.
    EXPECT_EQ(search("ADIR\\*.*", dos::searchOnlyDirectories), (V{".:10", "..:10"}));

    // Starts with all bits set, so a call that left it untouched would not pass.
    uint8_t a = 0xFF;
    EXPECT_EQ(dos::getAttributes("PIPE", a), dos::ok);
    EXPECT_EQ(a, 0x04);
    // Leads back to the root, which has no entry of its own and still counts as a directory.
    EXPECT_EQ(dos::getAttributes("ADIR\\..", a), dos::ok);
    EXPECT_EQ(a, 0x10);
    EXPECT_EQ(dos::getAttributes("\\", a), dos::ok);
    EXPECT_EQ(a, 0x10);
    EXPECT_EQ(dos::getAttributes("BROKEN", a), dos::fileNotFound);

    // A change shows in the next search: made at once after one, and made to
    // a directory whose listing is kept because its time is long past.
    tree.file("c.txt", "12345");
    EXPECT_EQ(search("?.TXT", 0), (V{"A.TXT", "B.TXT", "C.TXT"}));
    // Access and modification time, both in 2001.
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path("adir").c_str(), past, 0), 0);
    EXPECT_EQ(search("ADIR\\*.*", 0), (V{"F"}));
    // Making the file moves the directory's time on, which must put the listing from the search
    // above out of use.
    tree.file("adir/g", "");
    EXPECT_EQ(search("ADIR\\*.*", 0), (V{"F", "G"}));
    // ... and to one whose time was put back after the change.
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path("adir").c_str(), past, 0), 0);
    EXPECT_EQ(search("ADIR\\*.*", 0), (V{"F", "G"}));
    tree.file("adir/h", "");
    // Now the directory has the same modification time as when it was last listed, though H has
    // been added. That time alone would not reveal the change.
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path("adir").c_str(), past, 0), 0);
    EXPECT_EQ(search("ADIR\\*.*", 0), (V{"F", "G", "H"}));
    // A link's target may change while the directory holding the link does not.
    tree.file("adir/t", "");
    // The link lies in the root and its target in adir, so swapping the target leaves the root's
    // own time as it was.
    ASSERT_EQ(symlink("adir/t", tree.path("flip").c_str()), 0);
    EXPECT_EQ(search("FLIP", 0x10 | dos::searchOnlyDirectories), V{});
    EXPECT_EQ(search("FLIP", 0), V{"FLIP"});
    ASSERT_EQ(unlink(tree.path("adir/t").c_str()), 0);
    tree.dir("adir/t");
    // The same link has turned from a file into a directory, so it moves from one kind of search
    // to the other.
    EXPECT_EQ(search("FLIP", 0x10 | dos::searchOnlyDirectories), V{"FLIP:10"});
    EXPECT_EQ(search("FLIP", 0), V{});
    dos::FindBlock b;
    ASSERT_EQ(dos::findFirst("C.TXT", 0, b), dos::ok);
    EXPECT_EQ(b.size, 5u);
    // The name field is 13 bytes, room for 8.3 and the closing zero, and the unused rest must be
    // zero as well.
    EXPECT_EQ(std::string(b.name, 13), std::string("C.TXT\0\0\0\0\0\0\0\0", 13));
}

// The alias BASE~N.EXT of a long name, as the numbering gives it.
std::string aliasOf(const std::string& base, int number, const std::string& ext) {
    // Base, '~' and digits share eight characters, so the base gives way as the number grows:
    // LONGNA with 7 stays LONGNA~7, with 10 it becomes LONGN~10 and with 1000 LON~1000.
    std::string digits = std::to_string(number);
    return base.substr(0, std::min(base.size(), 7 - digits.size())) + "~" + digits + "." + ext;
}

// With 1700 files and three directories, checks that the search order is right to the end and that
// single names can be found before the whole listing has been put in order.
TEST_F(DosTest, BigDirectoryInOrderAndEveryNameFound) {
    // Enough names that a search finds them put in order a stretch at a time.
    std::vector<std::string> expected;
    char name[40];
    for (int i = 0; i < 600; ++i) {
        // 7919 has no factor in common with 600, so the remainders run through 0 to 599 once each
        // in a scattered order. The files are therefore not created in the order they must be
        // listed in.
        std::snprintf(name, sizeof name, "big/n%04d.txt", (i * 7919) % 600);
        tree.file(name, "");
        std::snprintf(name, sizeof name, "N%04d.TXT", i);
        expected.push_back(name);
    }
    for (int i = 1; i <= 1100; ++i) {
        std::snprintf(name, sizeof name, "big/long name %04d.text", i);
        tree.file(name, name);
        // The padding to four digits makes byte order and number order the same, so name i gets
        // alias number i.
        expected.push_back(aliasOf("LONGNA", i, "TEX"));
    }
    for (const char* d : {"big/zz", "big/aa", "big/mm"}) tree.dir(d);
    // Byte order of the finished aliases: LONGNA~1 comes before LONGN~10, since 'A' is smaller
    // than '~', and the N names come last.
    std::sort(expected.begin(), expected.end());
    using V = std::vector<std::string>;
    EXPECT_EQ(search("BIG\\*.*", 0), expected);
    EXPECT_EQ(search("BIG\\*.*", 0x10 | dos::searchOnlyDirectories),
              (V{".:10", "..:10", "AA:10", "MM:10", "ZZ:10"}));
    // 1100 is the last number given out, so it is the one alias from 1100 to 1199.
    EXPECT_EQ(search("BIG\\LON~11??.TEX", 0), (V{"LON~1100.TEX"}));

    // Names looked up while only the first stretch is in order, and before
    // any is.
    ASSERT_TRUE(configure("C=" + tree.root()));
    dos::FindBlock b;
    ASSERT_EQ(dos::findFirst("BIG\\*.*", 0, b), dos::ok);
    EXPECT_STREQ(b.name, "LONGNA~1.TEX");
    // These lookups fall between findFirst and findNext of the same directory. They must not
    // disturb the running search, which goes on with ~2 afterwards.
    EXPECT_EQ(contents("BIG\\LONGNA~7.TEX"), "big/long name 0007.text");
    EXPECT_EQ(contents("BIG\\LON~1000.TEX"), "big/long name 1000.text");
    ASSERT_EQ(dos::findNext(b), dos::ok);
    EXPECT_STREQ(b.name, "LONGNA~2.TEX");
    ASSERT_TRUE(configure("C=" + tree.root()));
    // An empty result here means an empty file that was opened; a failure would give "error N".
    EXPECT_EQ(contents("BIG\\n0599.TXT"), "");
    // One past the last number given out.
    EXPECT_EQ(contents("BIG\\LON~1101.TEX"), "error 2");
    // The lookups before this search must not have changed its order or lost an entry.
    EXPECT_EQ(search("BIG\\*.*", 0), expected);
}

// One key's numbers go in the order of the host names' bytes, unsigned, as
// strcmp has them, however the names share their beginnings, whatever
// bytes past 7Fh they hold and wherever they end. Both sizes of group: a
// big one is ordered another way than a small one.
TEST_F(DosTest, AliasNumbersFollowHostNameBytes) {
    // The formats differ in case, length and raw bytes, but the names all shorten to IMG_20 and
    // JPE, so they compete for one series of numbers.
    struct Family {
        const char* format;  // printf, of the name's number
        int count;
    } families[] = {
        {"IMG_2024%07d.jpeg", 3000},
        {"img_2024%07d.jpeg", 300},  // lower case: the names share nothing
        {"IMG_2024 holiday at the sea %04d.jpeg", 1200},
        {"IMG_2024\xE9t\xE9 %d.jpeg", 100},  // raw bytes, not UTF-8
        {"IMG_2024 caf\xC3\xA9 %d.jpeg", 100},
        {"IMG_2024\x01%d.jpeg", 3},
        {"IMG_2024%d\xFF.JPEG", 3},
    };
    // Edge cases for comparing: names that end where others go on, bytes of 80h and above, and
    // mixed case. A signed comparison would put the high bytes before the letters.
    const char* single[] = {"IMG_20.jpeg",       "IMG_2024.jpeg",         "IMG_2024 .jpeg",
                            "IMG_2024\x80.jpeg", "IMG_2024\xFF\xFE.jpeg", "Img_2024.jpeg"};
    // The same names in full number, and again with about a 25th of them, to get the big and the
    // small group.
    for (int divide : {1, 25}) {
        std::string dir = "names" + std::to_string(divide);
        std::vector<std::string> names(std::begin(single), std::end(single));
        char name[80];
        for (const Family& f : families) {
            // The added one keeps a small family present: 3 / 25 is 0, which still gives one name.
            for (int i = 0; i < f.count / divide + 1; ++i) {
                std::snprintf(name, sizeof name, f.format, (i * 7919) % 10000000);
                names.push_back(name);
            }
        }
        for (const std::string& n : names) tree.file(dir + "/" + n, "");
        // std::string compares its bytes as unsigned, which is the order the numbers have to
        // follow.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        // Makes sure that the families really add up to the group sizes meant here.
        ASSERT_GE(names.size(), divide == 1 ? 4096u : 100u);
        for (size_t i = 0; i < names.size(); ++i) {
            // The sorted place, counted from 1, is the number. Past 999 the base shrinks to three
            // characters, as in IMG~1000.JPE.
            std::string alias = aliasOf("IMG_20", static_cast<int>(i + 1), "JPE");
            // Stops at the first mismatch, because one name out of place shifts the numbers of
            // those after it.
            ASSERT_EQ(dos::hostPath((dir + "\\" + alias).c_str()), tree.path(dir + "/" + names[i]))
                << alias;
        }
    }
}

// The DOS matching rules, where name and extension are compared apart. A mask without a dot wants
// an empty extension, so "*" finds just NOEXT and "A*" finds nothing. '?' at the end of a part
// also matches no character, so "A?.*" finds A.TXT and "*.?" finds NOEXT.
TEST_F(DosTest, Wildcards) {
    for (const char* n : {"a.txt", "ab.txt", "abc.doc", "noext", "n.x"}) tree.file(n, "");
    using V = std::vector<std::string>;
    struct Case {
        const char* mask;
        V names;
    } cases[] = {
        {"*.*", {"A.TXT", "AB.TXT", "ABC.DOC", "N.X", "NOEXT"}},
        {"*", {"NOEXT"}},
        {"*.TXT", {"A.TXT", "AB.TXT"}},
        {"?.TXT", {"A.TXT"}},
        {"A?.*", {"A.TXT", "AB.TXT"}},
        {"A*", {}},
        {"*.?", {"N.X", "NOEXT"}},
        {"abc.doc", {"ABC.DOC"}},
        {"A*.D*", {"ABC.DOC"}},
        {"NOPE.*", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(search(c.mask, 0), c.names) << c.mask;
}

// One table of failing calls with the DOS code each must give. D: is mapped to a directory that
// does not exist, which reads as a drive not ready (21), unlike a letter that is not mapped (15).
TEST_F(DosTest, ErrorCodes) {
    tree.file("file.txt", "x");
    tree.file("other.txt", "y");
    tree.dir("dir");
    ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0644), 0);
    ASSERT_TRUE(
        configure("C=" + tree.root() + ";D=" + tree.root() + "/gone;E=" + tree.path("dir")));
    // Shared output variables for the calls below, which hold references to them; their values are
    // not looked at.
    dos::Handle h;
    uint8_t a;
    uint64_t t, f;
    dos::FindBlock b;
    uint32_t n;
    struct Case {
        const char* what;
        // Wrapped so that the call is made in the loop, directly before the extended error is
        // read.
        std::function<uint16_t()> call;
        uint16_t code;
    } cases[] = {
        {"open missing", [&] { return dos::openFile("NOSUCH.TXT", 0, h); }, 2},
        {"open in missing dir", [&] { return dos::openFile("NO\\FILE.TXT", 0, h); }, 3},
        {"open directory", [&] { return dos::openFile("DIR", 0, h); }, 5},
        {"open FIFO", [&] { return dos::openFile("PIPE", 0, h); }, 5},
        {"create over directory", [&] { return dos::createFile("DIR", 0, h); }, 5},
        {"create in missing dir", [&] { return dos::createFile("NO\\NEW.TXT", 0, h); }, 3},
        {"create wildcard", [&] { return dos::createFile("A*B", 0, h); }, 3},
        {"open unmapped drive", [&] { return dos::openFile("Q:\\FILE.TXT", 0, h); }, 15},
        {"chdir unmapped drive", [&] { return dos::changeDirectory("Q:\\"); }, 15},
        {"free space unmapped", [&] { return dos::freeSpace(16, t, f); }, 15},
        {"open on gone drive", [&] { return dos::openFile("D:\\FILE.TXT", 0, h); }, 21},
        {"search on gone drive", [&] { return dos::findFirst("D:*.*", 0x10, b); }, 21},
        {"free space gone drive", [&] { return dos::freeSpace(3, t, f); }, 21},
        {"search missing dir", [&] { return dos::findFirst("NO\\*.*", 0, b); }, 3},
        {"search no match", [&] { return dos::findFirst("*.XYZ", 0, b); }, 18},
        {"delete missing", [&] { return dos::deleteFile("NOSUCH.TXT"); }, 2},
        {"delete directory", [&] { return dos::deleteFile("DIR"); }, 5},
        {"rename onto existing", [&] { return dos::renameFile("FILE.TXT", "OTHER.TXT"); }, 5},
        {"rename across drives", [&] { return dos::renameFile("FILE.TXT", "E:\\X.TXT"); }, 17},
        {"chdir to a file", [&] { return dos::changeDirectory("FILE.TXT"); }, 3},
        {"chdir empty", [&] { return dos::changeDirectory(""); }, 3},
        {"mkdir existing", [&] { return dos::makeDirectory("DIR"); }, 5},
        {"attributes missing", [&] { return dos::getAttributes("NO\\X", a); }, 3},
        {"read a handle not ours", [&] { return dos::readFile(0, &a, 1, n); }, 6},
        {"write a handle not ours", [&] { return dos::writeFile(1, &a, 1, n); }, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.code) << c.what;
        // The code is returned and also kept for a later query, and the two must agree. Another
        // DOS call in between could change the kept one.
        EXPECT_EQ(dos::extendedError(), c.code) << c.what;
    }
    // The host's rename would overwrite its target without asking; the DOS layer must refuse.
    EXPECT_EQ(contents("OTHER.TXT"), "y");  // never replaced
}

// Takes one file through create, write, seek, read, rename, move and delete, looking at the host
// directory in between.
TEST_F(DosTest, FilesRoundTrip) {
    tree.file("old.txt", "old contents");
    dos::Handle h;
    ASSERT_EQ(dos::createFile("OLD.TXT", 0, h), dos::ok);  // truncates
    uint32_t n = 0;
    ASSERT_EQ(dos::writeFile(h, "hello world", 11, n), dos::ok);
    EXPECT_EQ(n, 11u);
    uint64_t pos = 0;
    // Origin 0 counts from the start, and from position 6 "hello world" has five bytes left. The
    // read asks for 16 and gets the five without an error.
    ASSERT_EQ(dos::seekFile(h, 6, 0, pos), dos::ok);
    char buf[16] = {};
    ASSERT_EQ(dos::readFile(h, buf, sizeof buf, n), dos::ok);
    EXPECT_EQ(std::string(buf, n), "world");
    // Origin 2 counts from the end, so an offset of 0 gives the file's size.
    ASSERT_EQ(dos::seekFile(h, 0, 2, pos), dos::ok);
    EXPECT_EQ(pos, 11u);
    ASSERT_EQ(dos::closeFile(h), dos::ok);
    // A handle is dead after its first close, and a second one is reported.
    EXPECT_EQ(dos::closeFile(h), dos::invalidHandle);
    // The old text was one byte longer; without the truncation an "s" would remain at the end.
    EXPECT_EQ(tree.read("old.txt"), "hello world");

    ASSERT_EQ(dos::renameFile("old.txt", "New Name.txt"), dos::ok);
    EXPECT_FALSE(tree.exists("old.txt"));
    EXPECT_EQ(contents("NEWNAM~1.TXT"), "hello world");
    ASSERT_EQ(dos::makeDirectory("SUB"), dos::ok);
    // The source is given by its alias. On the host the new name keeps the case it was typed in,
    // while "sub" finds the existing SUB.
    ASSERT_EQ(dos::renameFile("NEWNAM~1.TXT", "sub\\moved.txt"), dos::ok);
    EXPECT_EQ(tree.read("SUB/moved.txt"), "hello world");
    ASSERT_EQ(dos::deleteFile("SUB\\MOVED.TXT"), dos::ok);
    EXPECT_EQ(search("SUB\\*.*", 0), std::vector<std::string>{});

    ASSERT_EQ(dos::createFile("RO.TXT", dos::attrReadOnly, h), dos::ok);
    EXPECT_EQ(dos::writeFile(h, "x", 1, n), dos::ok);  // the new handle still writes
    dos::closeFile(h);
    struct stat st {};
    ASSERT_EQ(stat(tree.path("RO.TXT").c_str(), &st), 0);
    // The read-only attribute becomes a mode without a write bit for owner, group or others.
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

// Moves times between the host and the packed DOS form, through a search and through an open
// handle.
TEST_F(DosTest, DatesAndTimes) {
    // DOS dates begin in 1980, so an older file shows as 1 January 1980, midnight.
    tree.file("old.txt", "", platform::DateTime{1975, 6, 1, 12, 0, 0});
    // DOS keeps time in steps of two seconds; the even seconds used here and below come back
    // exactly.
    tree.file("new.txt", "", platform::DateTime{1991, 3, 7, 13, 5, 8});
    dos::FindBlock b;
    ASSERT_EQ(dos::findFirst("OLD.TXT", 0, b), dos::ok);
    EXPECT_EQ(b.date, dos::packDate(1980, 1, 1));
    EXPECT_EQ(b.time, 0);
    ASSERT_EQ(dos::findFirst("NEW.TXT", 0, b), dos::ok);
    EXPECT_EQ(b.date, dos::packDate(1991, 3, 7));
    EXPECT_EQ(b.time, dos::packTime(13, 5, 8));

    dos::Handle h;
    uint16_t date = 0, time = 0;
    ASSERT_EQ(dos::openFile("OLD.TXT", 0, h), dos::ok);
    ASSERT_EQ(dos::getFileTime(h, date, time), dos::ok);
    EXPECT_EQ(date, dos::packDate(1980, 1, 1));
    // The file was opened for reading, and its time can be set through that handle all the same.
    ASSERT_EQ(dos::setFileTime(h, dos::packDate(2001, 2, 3), dos::packTime(4, 5, 6)), dos::ok);
    ASSERT_EQ(dos::getFileTime(h, date, time), dos::ok);
    dos::closeFile(h);
    EXPECT_EQ(date, dos::packDate(2001, 2, 3));
    EXPECT_EQ(time, dos::packTime(4, 5, 6));
    struct stat st {};
    ASSERT_EQ(stat(tree.path("old.txt").c_str(), &st), 0);
    struct tm tm {};
    localtime_r(&st.st_mtime, &tm);
    // tm_year counts from 1900, so 101 is 2001. The hour is checked in local time, which is what
    // the DOS values mean.
    EXPECT_EQ(tm.tm_year, 101);
    EXPECT_EQ(tm.tm_hour, 4);
    EXPECT_EQ(tm.tm_sec, 6);
}

// A drive remembers its own current directory while another one is current, and a path without a
// letter uses that of the current drive.
TEST_F(DosTest, EachDriveKeepsItsDirectory) {
    tree.file("d/sub/x.txt", "on d");
    tree.dir("c1");
    ASSERT_TRUE(configure("C=" + tree.root() + ";D=" + tree.path("d")));
    ASSERT_EQ(dos::changeDirectory("C1"), dos::ok);
    // Sets the directory of D: without going there; the current drive remains C:.
    ASSERT_EQ(dos::changeDirectory("D:\\SUB"), dos::ok);
    EXPECT_EQ(dos::currentDrive(), 2);
    EXPECT_EQ(cwdOf(2), "C1");
    EXPECT_EQ(cwdOf(3), "SUB");
    dos::selectDrive(16);  // unmapped: nothing happens
    EXPECT_EQ(dos::currentDrive(), 2);
    dos::selectDrive(3);
    EXPECT_EQ(dos::currentDrive(), 3);
    EXPECT_EQ(contents("X.TXT"), "on d");
    // Changes D:, now the current drive, and leaves the directory of C: alone.
    EXPECT_EQ(dos::changeDirectory("\\"), dos::ok);
    EXPECT_EQ(cwdOf(3), "");
    EXPECT_EQ(cwdOf(2), "C1");
    std::string out;
    // 16 is Q:, which is not mapped.
    EXPECT_EQ(dos::getCurrentDirectory(16, out), dos::invalidDrive);
    uint64_t total = 0, freeBytes = 0;
    ASSERT_EQ(dos::freeSpace(3, total, freeBytes), dos::ok);
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeBytes, total);
}

// A file from the user's configuration is read in place of AUTOEXEC.BAT in the root of C:. The
// other files of that name tell by their contents whether the wrong one was opened.
TEST_F(DosTest, AutoexecStandsIn) {
    tree.file("cfg/quillmark/autoexec.bat", "SET QUILDATA=\\DATA\r\n");
    tree.file("AUTOEXEC.BAT", "the drive's own");
    tree.file("sub/autoexec.bat", "in sub");
    tree.file("d/autoexec.bat", "on d");
    ASSERT_TRUE(configure("C=" + tree.root() + ";D=" + tree.path("d")));
    dos::setAutoexecHostPath(tree.path("cfg/quillmark/autoexec.bat"));
    EXPECT_EQ(contents("\\autoexec.bat"), "SET QUILDATA=\\DATA\r\n");
    EXPECT_EQ(contents("C:\\AUTOEXEC.BAT"), "SET QUILDATA=\\DATA\r\n");
    ASSERT_EQ(dos::changeDirectory("SUB"), dos::ok);
    // The exchange goes by where the path leads and not by how it is written, so a relative path
    // in mixed case gets it too.
    EXPECT_EQ(contents("..\\AutoExec.Bat"), "SET QUILDATA=\\DATA\r\n");
    // In a subdirectory, or in the root of D:, the name means the file that is really there.
    EXPECT_EQ(contents("AUTOEXEC.BAT"), "in sub");
    EXPECT_EQ(contents("D:\\AUTOEXEC.BAT"), "on d");
    dos::setAutoexecHostPath(tree.path("cfg/none.bat"));
    EXPECT_EQ(contents("\\AUTOEXEC.BAT"), "error 2");

    struct Env {
        // Values for the two variables, nullptr meaning not set. A relative XDG_CONFIG_HOME is
        // passed over in favour of .config in the home directory, and a slash at the end of HOME
        // is not doubled.
        const char *xdg, *home, *expected;
    } envs[] = {
        {"/x/y", "/home/u", "/x/y/quillmark/autoexec.bat"},
        {"relative", "/home/u", "/home/u/.config/quillmark/autoexec.bat"},
        {nullptr, "/home/u/", "/home/u/.config/quillmark/autoexec.bat"},
    };
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // A copy, because the pointer from getenv may no longer hold the old value once the variable
    // is changed.
    std::string xdgCopy = savedXdg ? savedXdg : "";
    for (const Env& e : envs) {
        if (e.xdg) {
            setenv("XDG_CONFIG_HOME", e.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        setenv("HOME", e.home, 1);
        EXPECT_EQ(dos::defaultAutoexecHostPath(), e.expected);
    }
    setenv("HOME", savedHome.c_str(), 1);
    // The environment belongs to the whole process, so later tests would otherwise see these
    // values; a variable that was not set is removed again.
    if (savedXdg) {
        setenv("XDG_CONFIG_HOME", xdgCopy.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

// A small file system of its own, mounted over a directory of the tree.
class MountedTest : public MachineTest {
  protected:
    // Returns false where mounting is not permitted, and the tests then skip themselves. The
    // options give the size, small enough to fill.
    bool mountTmpfs(const std::string& rel, const char* options) {
        tree.dir(rel);
        mounted_ = tree.path(rel);
        if (mount("tmpfs", mounted_.c_str(), "tmpfs", 0, options) != 0) {
            // Emptied on failure, so that TearDown does not unmount something that was not
            // mounted.
            mounted_.clear();
            return false;
        }
        return true;
    }
    void TearDown() override {
        // Done before the base class takes its turn, while the mount still covers part of the
        // tree. MNT_DETACH lets it go even if a failed test left a file open on it.
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        MachineTest::TearDown();
    }
    std::string mounted_;
};

TEST_F(MountedTest, ReadOnlyFileSystemIsWriteProtected) {
    if (!mountTmpfs("ro", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    tree.file("ro/file.txt", "x");
    // Read-only from here on; the file had to be made first.
    ASSERT_EQ(mount(nullptr, mounted_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    dos::Handle h;
    EXPECT_EQ(dos::createFile("RO\\NEW.TXT", 0, h), dos::writeProtected);
    EXPECT_EQ(dos::openFile("RO\\FILE.TXT", dos::openWrite, h), dos::writeProtected);
    EXPECT_EQ(dos::deleteFile("RO\\FILE.TXT"), dos::writeProtected);
    EXPECT_EQ(dos::makeDirectory("RO\\D"), dos::writeProtected);
    // On such a disk a file shows the read-only attribute, though its own mode may allow writing.
    EXPECT_EQ(search("RO\\*.*", 0), std::vector<std::string>{"FILE.TXT:01"});
    EXPECT_EQ(contents("RO\\FILE.TXT"), "x");
}

// A full disk is no error in DOS: the write returns ok and the count tells how much went in.
// Callers must compare it with what they asked for.
TEST_F(MountedTest, FullDiskWritesWhatFits) {
    if (!mountTmpfs("small", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    dos::Handle h;
    ASSERT_EQ(dos::createFile("SMALL\\BIG.DAT", 0, h), dos::ok);
    // 1 MB against a disk of 64 KB, so the first write can only fit in part.
    std::vector<char> data(1 << 20, 'x');
    uint32_t n = 0;
    EXPECT_EQ(dos::writeFile(h, data.data(), static_cast<uint32_t>(data.size()), n), dos::ok);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, data.size());
    EXPECT_EQ(dos::writeFile(h, data.data(), 100, n), dos::ok);
    // Nothing fits any more, and this too comes back as ok, with a count of 0.
    EXPECT_EQ(n, 0u);
    dos::closeFile(h);
    uint64_t total = 0, freeBytes = 1;
    ASSERT_EQ(dos::freeSpace(2, total, freeBytes), dos::ok);
}

// The mode alone makes a file read-only: the suite runs as root in CI,
// who could write it all the same.
TEST_F(DosTest, AFileNoOneMayWriteIsReadOnlyWhoeverRuns) {
    tree.file("ro.txt", "kept");
    ASSERT_EQ(chmod(tree.path("ro.txt").c_str(), 0444), 0);
    uint8_t a = 0;
    ASSERT_EQ(dos::getAttributes("RO.TXT", a), dos::ok);
    EXPECT_EQ(a, dos::attrReadOnly);
    EXPECT_EQ(search("RO.TXT", 0), std::vector<std::string>{"RO.TXT:01"});
    dos::Handle h = -1;
    // The host would let root open the file, so the refusal has to come from the layer's own look
    // at the mode.
    EXPECT_EQ(dos::openFile("RO.TXT", dos::openWrite, h), dos::accessDenied);
    EXPECT_EQ(dos::openFile("RO.TXT", dos::openReadWrite, h), dos::accessDenied);
    EXPECT_EQ(dos::createFile("RO.TXT", 0, h), dos::accessDenied);
    // Unix asks for rights on the directory when a file is deleted, not on the file; DOS refuses
    // to delete a read-only file.
    EXPECT_EQ(dos::deleteFile("RO.TXT"), dos::accessDenied);
    std::string reason;
    EXPECT_EQ(dos::beginReplacement("RO.TXT", h, reason), dos::accessDenied);
    EXPECT_EQ(tree.read("ro.txt"), "kept");
    // A write bit for anyone but the owner is not read-only (as root).
    if (geteuid() == 0) {
        // Mode 0464 lets the group write but not the owner. One write bit is enough to clear the
        // attribute.
        ASSERT_EQ(chmod(tree.path("ro.txt").c_str(), 0464), 0);
        ASSERT_EQ(dos::getAttributes("RO.TXT", a), dos::ok);
        EXPECT_EQ(a, 0);
    }
    // Reading is not affected by the mode tests above.
    ASSERT_EQ(dos::openFile("RO.TXT", dos::openRead, h), dos::ok);
    dos::closeFile(h);
}

// Repeats the read-only checks as a user without special rights. They run in a child process,
// because a process that has given up root cannot take it back for the tests that follow.
TEST_F(DosTest, PermissionsAsAnOrdinaryUser) {
    tree.file("ro.txt", "r");
    tree.file("rw.txt", "w");
    ASSERT_EQ(chmod(tree.path("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(tree.path("rw.txt").c_str(), 0666), 0);
    // The whole world may change this directory, so the host itself would let the child delete
    // RO.TXT and the refusal must come from the file's mode.
    ASSERT_EQ(chmod(tree.root().c_str(), 0777), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Root may write anything: drop to nobody first.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            // 100 cannot be mixed up with a result, as the five fault bits add up to 31 at most.
            // The groups are given up before the user, since afterwards the right to do so is
            // gone.
            _exit(100);
        }
        // A failed check inside the child would not reach the parent's test report, so each one
        // sets a bit that travels in the exit status.
        int faults = 0;
        uint8_t a = 0;
        dos::Handle h;
        if (dos::getAttributes("RO.TXT", a) != dos::ok || a != dos::attrReadOnly) faults |= 1;
        if (dos::getAttributes("RW.TXT", a) != dos::ok || a != 0) faults |= 2;
        if (dos::openFile("RO.TXT", dos::openWrite, h) != dos::accessDenied) faults |= 4;
        if (dos::deleteFile("RO.TXT") != dos::accessDenied) faults |= 8;
        if (search("RO.TXT", 0) != std::vector<std::string>{"RO.TXT:01"}) faults |= 16;
        // _exit leaves without running the exit handlers and buffers copied from the parent.
        _exit(faults);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to read, and counts as a failure here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "fault bits: attributes ro 1, rw 2, open 4, delete 8, "
                                         "search 16";
}

}  // namespace
