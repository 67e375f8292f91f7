// Copy, move and delete of marked files on real directories: names, bytes
// and dates of the copies, the destination checked by what it names, old
// destinations and sources that survive every failure, and the deletes.
#include "fileops/fileops.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/screen.h"

namespace qmtest {
namespace {

using namespace platform::keys;
using browser::Redraw;
using platform::asciiKey;
using settings::record;

// Far in the past, so a copy that took the source's date cannot be confused with one dated at the
// time of the test.
const platform::DateTime oldTime{1991, 3, 7, 9, 41, 0};

// Runs the file operations against a temporary tree with three files in WORK and an empty BACKUP.
// Marks are written straight into the screen cells, keys are queued before the call that will take
// them, and the top rows of the screen are collected in shown while it runs. Tests then compare
// the messages, the marks left in the cells and the real files.
class FileOps : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        tree.file("WORK/long report name.txt", "a long report\r\n", oldTime);
        tree.file("WORK/NOTE.TXT", "a note\r\n", oldTime);
        tree.file("WORK/ZED.TXT", "zed\r\n", oldTime);
        tree.dir("BACKUP");
        // The files must exist by now, because entering WORK scans it into the list on the screen.
        enterWork();
        m.onPresent = [this] { shown.push_back(screenText(1, 0, 7, 80)); };
    }
    void TearDown() override {
        // The hooks set by tests refer to local variables that are gone once the test body has
        // returned, so the hook is removed before anything else can make a file call.
        dos::setFaultHook(nullptr);
        // A detached unmount succeeds even while something still has the mount in use. It comes
        // before the base class takes its own things down.
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        MachineTest::TearDown();
    }
    // Starts again from a fresh state, which also drops the marks. Extra drives come after C, as
    // in "C=<root>;E=<root>", so C keeps pointing at the tree.
    void enterWork(const std::string& extraDrives = "") {
        freshState("WORK");
        if (!extraDrives.empty()) {
            std::string bad;
            ASSERT_TRUE(
                dos::configureDrives(("C=" + tree.root() + ";" + extraDrives).c_str(), bad));
        }
        scan();
    }
    // The list of the current directory on the screen, as the main loop
    // leaves it.
    void scan() {
        // Blanks the old cells first, or names and marks of an earlier list could stay where the
        // new one is shorter.
        fillScreen(' ', record.normalColor);
        browser::scanDirectory();
        ui::gotoRC(browser::listFirstRow, 1);
    }
    // The cell showing this name, found on the screen.
    std::pair<int, int> cellOf(const std::string& name) {
        // A row has six cells, at columns 1, 14, 27, 40, 53 and 66. Each is 13 wide: 12 characters
        // of name, then the status character.
        for (int row = browser::listFirstRow; row <= browser::listLastRow; ++row)
            for (int col = 1; col <= 66; col += 13) {
                std::string text;
                for (int i = 0; i < 12; ++i)
                    text += static_cast<char>(platform::cellAt(row, col + i).ch);
                while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ') text.pop_back();
                // The padding has been cut off by now, so the whole name must match. The cast to
                // uint8_t in that cut matters where char is signed: characters above 127 would be
                // negative and be cut as if they were blanks.
                if (text == name) return {row, col};
            }
        // Fails the test without stopping it; the caller goes on with cell 0,0, which is outside
        // the list.
        ADD_FAILURE() << name << " is not on the screen";
        return {0, 0};
    }
    uint8_t statusOf(const std::string& name) {
        auto [row, col] = cellOf(name);
        return browser::cellStatus(row, col);
    }
    void mark(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            auto [row, col] = cellOf(n);
            // The mark is the status character itself, written without going through the marking
            // keys. Names must be those on the screen, so a long name is given in its short form.
            platform::cellAt(row, col + 12).ch = browser::statusMarked;
        }
    }
    bool marked(const std::string& name) { return statusOf(name) == browser::statusMarked; }
    // Copy (or move) with `typed` at the prompt, then `more` keys, each taken.
    fileops::CopyResult copy(const std::string& typed, std::initializer_list<Key> more = {},
                             uint8_t move = 0) {
        // Forgets earlier screens, so saw() speaks of this call alone.
        shown.clear();
        m.type(typed);
        // All input is queued before the call, since copyMarkedFiles does not return until it has
        // taken its answers.
        m.pushKey(enter);
        for (Key k : more) {
            // What the screen shows at the wait the key answers.
            m.then([this] { shown.push_back(screenText(1, 0, 7, 80)); });
            m.pushKey(k);
        }
        fileops::CopyResult r = fileops::copyMarkedFiles(move);
        // A key left over means that a question or message box the test counted on never came.
        EXPECT_EQ(m.pendingEvents(), 0u) << "keys not taken";
        return r;
    }
    // Looks for the text within single captures. Their rows are separated by line feeds, so a
    // message must stand on one row to be found.
    bool saw(const std::string& text) const {
        for (const auto& s : shown)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> names(const std::string& rel) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tree.path(rel)))
            out.push_back(e.path().filename().string());
        // The directory iterator has no fixed order. Sorting is by byte value, which puts
        // "ZED.TXT" before "long report name.txt".
        std::sort(out.begin(), out.end());
        return out;
    }
    time_t mtimeOf(const std::string& rel) {
        struct stat st {};
        stat(tree.path(rel).c_str(), &st);
        return st.st_mtime;
    }
    bool mountTmpfs(const std::string& rel, const char* options) {
        tree.dir(rel);
        // The path is noted before the mount and cleared again if it fails, so TearDown unmounts
        // just what was mounted.
        mounted_ = tree.path(rel);
        if (mount("tmpfs", mounted_.c_str(), "tmpfs", 0, options) == 0) return true;
        mounted_.clear();
        return false;
    }
    std::vector<std::string> shown;
    std::string mounted_;
};

TEST_F(FileOps, CopyKeepsRealNamesBytesAndDatesInScreenOrder) {
    mark({"ZED.TXT", "LONGRE~1.TXT"});
    std::vector<std::string> opened;
    dos::setFaultHook([&](dos::HostCall c, const std::string& host) {
        if (c == dos::HostCall::open) opened.push_back(host.substr(host.find_last_of('/') + 1));
        return 0;
    });
    // BACKUP from \WORK is \BACKUP, not \WORK\BACKUP.
    const fileops::CopyResult r = copy("backup");
    EXPECT_EQ(r.redraw, Redraw::none);
    EXPECT_FALSE(r.ranOutOfRoom);
    EXPECT_EQ(opened, (std::vector<std::string>{"long report name.txt", "ZED.TXT"}));
    EXPECT_EQ(names("BACKUP"), (std::vector<std::string>{"ZED.TXT", "long report name.txt"}));
    EXPECT_EQ(tree.read("BACKUP/long report name.txt"), "a long report\r\n");
    EXPECT_EQ(mtimeOf("BACKUP/ZED.TXT"), mtimeOf("WORK/ZED.TXT"));
    // Unmarked as copied; the sources stay.
    EXPECT_EQ(statusOf("ZED.TXT"), 0x00);
    EXPECT_EQ(tree.read("WORK/ZED.TXT"), "zed\r\n");

    // newCopyDate 1, and only 1: the copy has the time of its writing.
    record.newCopyDate = 2;
    mark({"NOTE.TXT"});
    copy("\\BACKUP\\");
    EXPECT_EQ(mtimeOf("BACKUP/NOTE.TXT"), mtimeOf("WORK/NOTE.TXT"));
    record.newCopyDate = 1;
    mark({"NOTE.TXT"});
    copy("\\BACKUP\\", {asciiKey('y')});
    EXPECT_GT(mtimeOf("BACKUP/NOTE.TXT"), mtimeOf("WORK/NOTE.TXT") + 86400);
}

TEST_F(FileOps, EveryWayOfNamingTheCurrentDirectoryIsRefused) {
    ASSERT_EQ(symlink(tree.path("WORK").c_str(), tree.path("WLINK").c_str()), 0);
    // The spellings differ in case, trailing backslash, drive letter, symbolic link and "..", but
    // all lead to the same directory, so comparing the typed text would not be enough.
    for (const char* typed : {"\\WORK", "\\work\\", "work", "C:\\WORK\\", "C:.", "E:\\WORK",
                              "\\WLINK", "C:\\BACKUP\\..\\WORK"}) {
        SCOPED_TRACE(typed);
        // E: gets the same root as C:, which makes E:\WORK the current directory under another
        // letter.
        enterWork("E=" + tree.root());
        mark({"NOTE.TXT"});
        copy(typed);
        EXPECT_TRUE(saw("Cannot copy file to itself!"));
        EXPECT_TRUE(marked("NOTE.TXT"));
        EXPECT_EQ(tree.read("WORK/NOTE.TXT"), "a note\r\n");
        // Still three files, so the refusal left no partial copy behind.
        EXPECT_EQ(names("WORK").size(), 3u);
    }
    // \WOR is another directory (there is none): not refused.
    copy("\\WOR", {space});
    EXPECT_FALSE(saw("Cannot copy file to itself!"));
    EXPECT_TRUE(saw("Path not found!"));
    // A destination file that is a hard link to the source is the source.
    ASSERT_EQ(link(tree.path("WORK/NOTE.TXT").c_str(), tree.path("BACKUP/NOTE.TXT").c_str()), 0);
    copy("\\BACKUP");
    EXPECT_TRUE(saw("Cannot copy file to itself!"));
    EXPECT_EQ(tree.read("WORK/NOTE.TXT"), "a note\r\n");
    // Enter alone: refused at once with a beep.
    m.beeps = 0;
    copy("");
    EXPECT_EQ(m.beeps, 1);
    EXPECT_TRUE(marked("NOTE.TXT"));
}

TEST_F(FileOps, OverwriteYReplacesNSkipsEscEnds) {
    tree.file("BACKUP/NOTE.TXT", "old note");
    tree.file("BACKUP/ZED.TXT", "old zed");
    mark({"NOTE.TXT", "ZED.TXT"});
    // The n passes over NOTE.TXT and Esc ends the run at ZED.TXT. Neither was copied, so both
    // marks stay and the next call needs no new ones.
    copy("BACKUP", {asciiKey('n'), esc});
    EXPECT_TRUE(saw(" File Exist!  Overwrite? (y/n)"));
    EXPECT_TRUE(marked("NOTE.TXT"));
    EXPECT_TRUE(marked("ZED.TXT"));
    EXPECT_EQ(tree.read("BACKUP/NOTE.TXT"), "old note");
    EXPECT_EQ(tree.read("BACKUP/ZED.TXT"), "old zed");
    // The x is no answer: it is taken and the question stays. The two y's then replace one file
    // each.
    copy("BACKUP", {asciiKey('x'), asciiKey('y'), asciiKey('y')});
    EXPECT_EQ(tree.read("BACKUP/NOTE.TXT"), "a note\r\n");
    EXPECT_EQ(tree.read("BACKUP/ZED.TXT"), "zed\r\n");
    EXPECT_EQ(names("BACKUP"), (std::vector<std::string>{"NOTE.TXT", "ZED.TXT"}));
}

TEST_F(FileOps, AFailureAtAnyStepKeepsTheSourceAndTheOldDestination) {
    // Over 8 MB: copied in pieces, so a write can fail in the middle.
    const std::string big(9u << 20, 'b');
    tree.file("WORK/BIG.DAT", big);
    tree.file("BACKUP/BIG.DAT", "old big");
    enterWork();
    struct Case {
        const char* what;
        dos::HostCall call;
        int err;
        int after;  // calls of that kind that succeed first
        uint8_t move;
    } cases[] = {
        {"a write fails mid-file", dos::HostCall::write, EIO, 1, 0},
        {"the disk fills", dos::HostCall::write, ENOSPC, 0, 0},
        {"the close fails", dos::HostCall::close, EIO, 0, 0},
        {"the rename fails", dos::HostCall::rename, EIO, 0, 0},
        {"a move: the write fails", dos::HostCall::write, EIO, 0, 1},
        {"a move: the delete of the source fails", dos::HostCall::remove, EACCES, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        dos::setFaultHook([&](dos::HostCall call, const std::string&) {
            // Calls of other kinds are not counted. With after = 1 the first write makes calls 1,
            // not above 1, and succeeds; the second makes it 2 and fails, as do any later ones.
            return call == c.call && ++calls > c.after ? c.err : 0;
        });
        mark({"BIG.DAT"});
        // y to the overwrite; a key for the error box, if one waits.
        const bool errorBox = c.err == EIO;
        // In these cases just EIO brings up a box that waits for a key. A full disk and a refused
        // delete end without one, and a spare space would be reported as not taken.
        if (errorBox)
            copy("BACKUP", {asciiKey('y'), space}, c.move);
        else
            copy("BACKUP", {asciiKey('y')}, c.move);
        dos::setFaultHook(nullptr);
        // Compared with == inside EXPECT_TRUE, so a failure does not print nine megabytes twice.
        EXPECT_TRUE(tree.read("WORK/BIG.DAT") == big);
        // Here the copy was already complete when the delete failed, so the new bytes stay at the
        // destination and the file exists in both places. The old destination is put back for any
        // case after this one.
        if (c.call == dos::HostCall::remove) {
            EXPECT_TRUE(tree.read("BACKUP/BIG.DAT") == big);
            tree.file("BACKUP/BIG.DAT", "old big");
        } else {
            EXPECT_EQ(tree.read("BACKUP/BIG.DAT"), "old big");
            EXPECT_TRUE(marked("BIG.DAT"));
        }
        // No half-written file is left under another name.
        EXPECT_EQ(names("BACKUP"), std::vector<std::string>{"BIG.DAT"});
        if (c.err == ENOSPC) {
            EXPECT_TRUE(saw("No room! File not copied."));
        }
        enterWork();
    }
}

TEST_F(FileOps, ANewDestinationThatFailsLeavesNothingAndTheLoopSaysTheDiskIsFull) {
    tree.file("WORK/EXACT.DAT", std::string(47100, 'e'));
    enterWork();
    // The failure stays in force until the hook is cleared below, so a second attempt before that
    // would fail too.
    m.failFileCall(dos::HostCall::write, ENOSPC);
    mark({"EXACT.DAT"});
    fileops::CopyResult r = copy("BACKUP", {}, 1);
    EXPECT_TRUE(r.ranOutOfRoom);
    EXPECT_TRUE(saw("No room to move file!"));
    EXPECT_TRUE(names("BACKUP").empty());
    EXPECT_EQ(tree.read("WORK/EXACT.DAT"), std::string(47100, 'e'));
    dos::setFaultHook(nullptr);
    // The same file whole, exactly one full chunk.
    r = copy("BACKUP", {}, 1);
    EXPECT_FALSE(r.ranOutOfRoom);
    // The source has left WORK, so the list must be drawn anew, unlike after a plain copy.
    EXPECT_EQ(r.redraw, Redraw::full);
    EXPECT_EQ(tree.read("BACKUP/EXACT.DAT"), std::string(47100, 'e'));
    EXPECT_FALSE(tree.exists("WORK/EXACT.DAT"));
    shown.clear();
    // The notice waits for a key, so one is queued before the call.
    m.pushKey(space);
    fileops::diskFullNotice();
    EXPECT_TRUE(saw(" DISK FULL! Save not complete."));
}

TEST_F(FileOps, ASourceGoneSinceMarking) {
    mark({"NOTE.TXT", "ZED.TXT"});
    // Removed behind the program's back: the list is not scanned again, and the cell with its mark
    // still stands on the screen.
    std::filesystem::remove(tree.path("WORK/NOTE.TXT"));
    // Quitting keeps the mark and leaves the later ZED.TXT uncopied. Answering n in the next call
    // clears the mark of the lost file and goes on to ZED.TXT.
    copy("BACKUP", {asciiKey('q')});
    EXPECT_TRUE(saw("Can't find file! [N]ext file     [Q]uit"));
    EXPECT_TRUE(marked("NOTE.TXT"));
    EXPECT_TRUE(names("BACKUP").empty());
    copy("BACKUP", {asciiKey('n')});
    EXPECT_EQ(statusOf("NOTE.TXT"), 0x00);
    EXPECT_EQ(names("BACKUP"), std::vector<std::string>{"ZED.TXT"});
}

TEST_F(FileOps, TheSpaceTestOnARealSmallDisk) {
    // The disk holds 1048576 bytes. After the old files of 10 and 600000 bytes at most 448566 are
    // free, too few for either new file.
    if (!mountTmpfs("SMALL", "size=1m")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    tree.file("SMALL/A.DAT", std::string(10, 'o'));
    tree.file("SMALL/B.DAT", std::string(600000, 'o'));
    tree.file("WORK/A.DAT", std::string(700000, 'n'));
    tree.file("WORK/B.DAT", std::string(500000, 'n'));
    enterWork("E=" + tree.path("SMALL"));
    // Larger than the old file and than the free space: not even tried.
    mark({"A.DAT"});
    // The y is taken although the file cannot fit, so the overwrite question comes before the
    // space test.
    copy("E:", {asciiKey('y')});
    EXPECT_TRUE(saw("No room! File not copied."));
    EXPECT_EQ(tree.read("SMALL/A.DAT"), std::string(10, 'o'));
    EXPECT_TRUE(marked("A.DAT"));
    // Not larger than the old file: tried, the disk fills, the old file stays.
    enterWork("E=" + tree.path("SMALL"));
    mark({"B.DAT"});
    // 500000 bytes are fewer than the old 600000, so the copy is begun and runs out of room. The
    // old file must survive that, which it could not if it were emptied first.
    fileops::CopyResult r = copy("E:", {asciiKey('y')});
    EXPECT_TRUE(r.ranOutOfRoom);
    EXPECT_EQ(tree.read("SMALL/B.DAT"), std::string(600000, 'o'));
    EXPECT_EQ(names("SMALL"), (std::vector<std::string>{"A.DAT", "B.DAT"}));
    // A read-only disk.
    ASSERT_EQ(mount(nullptr, mounted_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    tree.file("WORK/C.DAT", "c");
    enterWork("E=" + tree.path("SMALL"));
    mark({"C.DAT"});
    copy("E:", {space});
    EXPECT_TRUE(saw("Write Protect!"));
}

TEST_F(FileOps, DeleteMarkedFilesCountsWhatWentAndAsksFirst) {
    mark({"NOTE.TXT", "ZED.TXT", "LONGRE~1.TXT"});
    // Refused at the question: nothing is deleted and the marks stay for the second call.
    m.pushKey(asciiKey('n'));
    EXPECT_EQ(fileops::deleteMarkedFiles(), Redraw::none);
    EXPECT_EQ(names("WORK").size(), 3u);
    EXPECT_TRUE(marked("NOTE.TXT"));
    // One of them will not go (read-only; as root, refused by the file layer).
    dos::setFaultHook([this](dos::HostCall c, const std::string& host) {
        if (c != dos::HostCall::remove || !host.ends_with("NOTE.TXT")) return 0;
        // The box with this name is there just while the delete runs, so the screen is taken from
        // inside the hook.
        shown.push_back(screenText(1, 0, 7, 80));  // the box as the delete runs
        return EACCES;
    });
    shown.clear();
    m.keys({asciiKey('x'), asciiKey('y')});
    // Three were marked and one refused, so the count is 2. The list has changed, hence the full
    // redraw.
    EXPECT_EQ(fileops::deleteMarkedFiles(), Redraw::full);
    EXPECT_TRUE(saw("  2 File(s) Deleted."));
    EXPECT_TRUE(saw(" DELETING FILE ...NOTE.TXT Press [Esc] to abort"));
    EXPECT_EQ(names("WORK"), std::vector<std::string>{"NOTE.TXT"});
    dos::setFaultHook(nullptr);
    // Nothing marked: "  0 File(s) Deleted." and no rescan.
    enterWork();
    shown.clear();
    m.pushKey(asciiKey('y'));
    EXPECT_EQ(fileops::deleteMarkedFiles(), Redraw::none);
    EXPECT_TRUE(saw("  0 File(s) Deleted."));
}

TEST_F(FileOps, AltDDeletesTheFileUnderTheCursorAndShowsItDeleted) {
    auto [row, col] = cellOf("NOTE.TXT");
    // The file is chosen by the cursor; it is not marked.
    ui::gotoRC(row, col);
    m.pushKey(asciiKey('y'));
    fileops::deleteFileUnderCursor();
    EXPECT_FALSE(tree.exists("WORK/NOTE.TXT"));
    // The name stays in its cell with another status, which is why it can still be found on the
    // screen.
    EXPECT_EQ(statusOf("NOTE.TXT"), browser::statusDeleted);
    // A second try: the file is gone.
    shown.clear();
    m.beeps = 0;
    m.pushKey(asciiKey('y'));
    // The cursor is not set again, so this also needs the first call to have left it on the cell.
    fileops::deleteFileUnderCursor();
    EXPECT_TRUE(saw("File NOT Deleted.  "));
    EXPECT_EQ(m.beeps, 5);
    // N deletes nothing.
    auto [zr, zc] = cellOf("ZED.TXT");
    ui::gotoRC(zr, zc);
    m.pushKey(asciiKey('n'));
    fileops::deleteFileUnderCursor();
    EXPECT_TRUE(tree.exists("WORK/ZED.TXT"));
}

// Mode 444 keeps a file from both deletes, as the read-only attribute
// does, though the suite runs as root, whom the mode does not stop.
TEST_F(FileOps, BothDeletesKeepAFileNoOneMayWrite) {
    ASSERT_EQ(chmod(tree.path("WORK/NOTE.TXT").c_str(), 0444), 0);
    enterWork();
    mark({"NOTE.TXT", "ZED.TXT"});
    m.pushKey(asciiKey('y'));
    fileops::deleteMarkedFiles();
    EXPECT_TRUE(saw("  1 File(s) Deleted."));
    EXPECT_EQ(names("WORK"), (std::vector<std::string>{"NOTE.TXT", "long report name.txt"}));

    enterWork();
    auto [row, col] = cellOf("NOTE.TXT");
    ui::gotoRC(row, col);
    shown.clear();
    m.pushKey(asciiKey('y'));
    fileops::deleteFileUnderCursor();
    EXPECT_TRUE(saw("File NOT Deleted.  "));
    EXPECT_EQ(tree.read("WORK/NOTE.TXT"), "a note\r\n");
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

TEST_F(FileOps, TheWalkEndsAtTheLastCellOfThePage) {
    // 130 files before the others: the page holds "." and ".." and 112 of
    // them, the rest (and the three of every test) are on the next page.
    for (int i = 0; i < 130; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "WORK/F%03d.TXT", i);
        tree.file(name, std::string(name));
    }
    enterWork();
    // F000 to F111 are the 112 names on the page, which with "." and ".." fill 114 cells, or 19
    // rows of six. F111 is therefore in the last cell, and a walk that stopped one short would
    // miss it.
    mark({"F111.TXT", "F000.TXT"});
    copy("BACKUP");
    EXPECT_EQ(names("BACKUP"), (std::vector<std::string>{"F000.TXT", "F111.TXT"}));
    EXPECT_EQ(statusOf("F111.TXT"), 0x00);
}

TEST_F(FileOps, ALongCopyShowsItsShareAndEscStopsIt) {
    tree.file("WORK/HUGE.DAT", std::string(20u << 20, 'h'));
    tree.file("BACKUP/HUGE.DAT", "old huge");
    enterWork();
    mark({"HUGE.DAT"});
    int writes = 0;
    dos::setFaultHook([&](dos::HostCall c, const std::string&) {
        if (c != dos::HostCall::write) return 0;
        shown.push_back(screenText(1, 0, 3, 80));
        // Esc, pressed while the second piece is being copied.
        if (++writes == 2) platform::pushKey(esc);
        return 0;
    });
    copy("BACKUP", {asciiKey('y')});
    dos::setFaultHook(nullptr);
    EXPECT_TRUE(saw("Copying to: \\BACKUP\\HUGE.DAT"));
    // A fifth of 20 MB, so the figure stands for 4 MB copied.
    EXPECT_TRUE(saw(" 20%"));
    EXPECT_EQ(tree.read("BACKUP/HUGE.DAT"), "old huge");
    EXPECT_EQ(names("BACKUP"), std::vector<std::string>{"HUGE.DAT"});
    // An aborted copy keeps its mark, so the next call can start over without marking again.
    EXPECT_TRUE(marked("HUGE.DAT"));
    // Without Esc it goes to its end.
    copy("BACKUP", {asciiKey('y')});
    EXPECT_EQ(tree.read("BACKUP/HUGE.DAT").size(), 20u << 20);
    EXPECT_FALSE(marked("HUGE.DAT"));
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

TEST_F(FileOps, AFileOverFourGigabytesCopiesWholeAndStaysSparse) {
    const std::string path = tree.path("WORK/HUGE.DAT");
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The shift is done in off_t because 5 << 30 does not fit a 32-bit int. Four bytes from
        // here end the file at exactly 5 GB, and nothing before them is written, which leaves a
        // hole.
        const off_t at = (off_t{5} << 30) - 4;
        ASSERT_EQ(pwrite(fd, "tail", 4, at), 4);
        close(fd);
    }
    enterWork();
    mark({"HUGE.DAT"});
    copy("BACKUP");
    struct stat st {};
    ASSERT_EQ(stat(tree.path("BACKUP/HUGE.DAT").c_str(), &st), 0);
    // A size kept in 32 bits would wrap at 4 GB and come out as 1 GB.
    EXPECT_EQ(st.st_size, off_t{5} << 30);
    // Blocks are counted in units of 512 bytes, so the limit is 32 MB, against more than ten
    // million blocks if the hole were written out.
    EXPECT_LT(st.st_blocks, 1 << 16);  // the hole stayed a hole
    char tail[4] = {};
    int fd = open(tree.path("BACKUP/HUGE.DAT").c_str(), O_RDONLY);
    ASSERT_EQ(pread(fd, tail, 4, (off_t{5} << 30) - 4), 4);
    close(fd);
    // The length is given because the four bytes have no terminator.
    EXPECT_EQ(std::string(tail, 4), "tail");
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

// Files whose DOS names are aliases numbered in host-name order, so that
// acting on one of them renumbers the others: CHAPTE~1.TXT to CHAPTE~4.TXT,
// and A.TXT with its case twins A~1.TXT (A.txt), A~2.TXT (a.TXT) and
// A~3.TXT (a.txt).
const std::vector<std::string> aliased = {"chapter_a.txt", "chapter_b.txt", "chapter_c.txt",
                                          "chapter_d.txt", "A.TXT",         "A.txt",
                                          "a.TXT",         "a.txt"};

class KeptEntries : public FileOps {
  protected:
    void SetUp() override {
        FileOps::SetUp();
        for (const auto& n : aliased) tree.file("WORK/" + n, n, oldTime);
        enterWork();
    }
    // The cell whose entry is this host name, marked.
    void markHost(const std::string& host) {
        for (int i = 0; i < browser::cellsPerPage; ++i) {
            if (browser::cells.entries[static_cast<size_t>(i)].name != host) continue;
            platform::cellAt(browser::listFirstRow + i / 6, 1 + 13 * (i % 6) + 12).ch =
                browser::statusMarked;
            return;
        }
        ADD_FAILURE() << host << " is not listed";
    }
    void cursorOn(const std::string& name) {
        auto [row, col] = cellOf(name);
        ui::gotoRC(row, col);
    }
    // Which of the aliased files are still in WORK.
    std::vector<std::string> left() {
        std::vector<std::string> out;
        for (const auto& n : aliased)
            if (tree.exists("WORK/" + n)) out.push_back(n);
        return out;
    }
};

TEST_F(KeptEntries, EveryActionTakesTheFilesItsCellsListedWhileTheAliasesMoveOn) {
    struct Case {
        std::vector<const char*> cells;
        std::vector<std::string> acted;  // host names, in aliased order
    } cases[] = {
        {{"CHAPTE~1.TXT", "CHAPTE~3.TXT"}, {"chapter_a.txt", "chapter_c.txt"}},
        {{"A~1.TXT", "A~3.TXT"}, {"A.txt", "a.txt"}},
    };
    enum class Action { deleteMarked, moveMarked, altDInTurn };
    for (Action action : {Action::deleteMarked, Action::moveMarked, Action::altDInTurn}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.cells[0]) + " action " +
                         std::to_string(static_cast<int>(action)));
            std::filesystem::remove_all(tree.path("BACKUP"));
            tree.dir("BACKUP");
            for (const auto& n : aliased) tree.file("WORK/" + n, n, oldTime);
            enterWork();
            if (action == Action::altDInTurn) {
                // One after the other, without the list being read again.
                for (const char* cell : c.cells) {
                    cursorOn(cell);
                    m.pushKey(asciiKey('y'));
                    fileops::deleteFileUnderCursor();
                }
            } else {
                for (const char* cell : c.cells) mark({cell});
                if (action == Action::deleteMarked) {
                    m.pushKey(asciiKey('y'));
                    fileops::deleteMarkedFiles();
                } else {
                    copy("BACKUP", {}, 1);
                }
            }
            std::vector<std::string> kept;
            for (const auto& n : aliased)
                if (std::find(c.acted.begin(), c.acted.end(), n) == c.acted.end())
                    kept.push_back(n);
            EXPECT_EQ(left(), kept);
            if (action == Action::moveMarked) {
                std::vector<std::string> moved = c.acted;
                std::sort(moved.begin(), moved.end());
                EXPECT_EQ(names("BACKUP"), moved);
                for (const auto& n : moved) EXPECT_EQ(tree.read("BACKUP/" + n), n);
            }
        }
    }
}

TEST_F(KeptEntries, AMovedSourceThatAnotherProgramRemovesTakesNoOtherFileWithIt) {
    mark({"CHAPTE~1.TXT"});
    // Gone while its copy is being made: its alias now names chapter_b.txt.
    dos::setFaultHook([this](dos::HostCall c, const std::string&) {
        if (c == dos::HostCall::create) std::filesystem::remove(tree.path("WORK/chapter_a.txt"));
        return 0;
    });
    copy("BACKUP", {}, 1);
    dos::setFaultHook(nullptr);
    EXPECT_EQ(tree.read("BACKUP/chapter_a.txt"), "chapter_a.txt");
    EXPECT_EQ(left(), (std::vector<std::string>{"chapter_b.txt", "chapter_c.txt", "chapter_d.txt",
                                                "A.TXT", "A.txt", "a.TXT", "a.txt"}));
    // A file put in a listed file's place (saved over it, as an editor
    // does) is not the file that was listed.
    enterWork();
    mark({"CHAPTE~1.TXT"});
    tree.file("WORK/newcomer", "a newcomer");
    std::filesystem::rename(tree.path("WORK/newcomer"), tree.path("WORK/chapter_b.txt"));
    copy("BACKUP", {asciiKey('n')});
    EXPECT_TRUE(saw("Can't find file! [N]ext file     [Q]uit"));
    EXPECT_FALSE(tree.exists("BACKUP/chapter_b.txt"));
}

TEST_F(KeptEntries, DestinationNamesAreTheSourcesExactHostNames) {
    // A literal alias beside the long name it would be the alias of.
    tree.file("WORK/VERYLO~1.TXT", "literal");
    tree.file("BACKUP/verylongname.txt", "keep");
    // A backslash is a character of a host name, not a way up.
    tree.file("WORK/sub\\..\\..\\victim.txt", "victim");
    tree.dir("BACKUP/deep");
    enterWork();
    mark({"VERYLO~1.TXT"});
    copy("BACKUP");
    EXPECT_FALSE(saw("File Exist!"));
    EXPECT_EQ(tree.read("BACKUP/verylongname.txt"), "keep");
    EXPECT_EQ(tree.read("BACKUP/VERYLO~1.TXT"), "literal");

    markHost("sub\\..\\..\\victim.txt");
    copy("BACKUP\\deep");
    EXPECT_EQ(names("BACKUP/deep"), std::vector<std::string>{"sub\\..\\..\\victim.txt"});
    EXPECT_FALSE(tree.exists("BACKUP/victim.txt"));
    EXPECT_FALSE(tree.exists("victim.txt"));

    // Case twins moved together: none is taken for another at the
    // destination, so nothing asks to be overwritten.
    mark({"A.TXT", "A~1.TXT", "A~3.TXT"});
    shown.clear();
    copy("BACKUP\\deep", {}, 1);
    EXPECT_FALSE(saw("File Exist!"));
    EXPECT_EQ(names("BACKUP/deep"),
              (std::vector<std::string>{"A.TXT", "A.txt", "a.txt", "sub\\..\\..\\victim.txt"}));
    EXPECT_EQ(tree.read("BACKUP/deep/a.txt"), "a.txt");
}

TEST_F(KeptEntries, ANameTheDestinationCannotHaveIsThatFilesErrorAndTheOthersGoOn) {
    tree.file("WORK/tab\there.txt", "tab");
    tree.file("WORK/new\nline.txt", "newline");
    enterWork();
    markHost("tab\there.txt");
    markHost("new\nline.txt");
    mark({"NOTE.TXT"});
    copy("BACKUP", {asciiKey('n'), asciiKey('n')});
    EXPECT_TRUE(saw("Path not found! [N]ext file     [Q]uit"));
    EXPECT_EQ(names("BACKUP"), std::vector<std::string>{"NOTE.TXT"});
    // Listed, they are found, viewed and deleted as any other file.
    for (int i = 0; i < browser::cellsPerPage; ++i) {
        if (browser::cells.entries[static_cast<size_t>(i)].name != "new\nline.txt") continue;
        ui::gotoRC(browser::listFirstRow + i / 6, 1 + 13 * (i % 6));
    }
    m.pushKey(asciiKey('y'));
    fileops::deleteFileUnderCursor();
    EXPECT_FALSE(tree.exists("WORK/new\nline.txt"));
}

TEST_F(KeptEntries, ALongNameStaysInsideTheStatusBox) {
    const std::string name = std::string(200, 'n') + ".txt";
    tree.file("WORK/" + name, "long");
    enterWork();
    markHost(name);
    const std::string list = screenText(4, 0, 21, 80);
    std::string status, listDuring;
    dos::setFaultHook([&](dos::HostCall c, const std::string&) {
        if (c != dos::HostCall::create) return 0;
        status = screenText(2, 3, 1, 76);
        listDuring = screenText(4, 0, 21, 80);
        return 0;
    });
    copy("BACKUP");
    dos::setFaultHook(nullptr);
    // Cut at the box's last column, 78; the list below as it was.
    EXPECT_EQ(status, "Copying to: \\BACKUP\\" + std::string(56, 'n'));
    EXPECT_EQ(listDuring, list);
    EXPECT_EQ(tree.read("BACKUP/" + name), "long");
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

// A file of `size` bytes: `data` bytes of data, the rest a hole.
void sparseFile(const std::string& path, off_t size, size_t data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string bytes(data, 'd');
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST_F(FileOps, ASourceThatShrinksWhileCopiedIsAReadErrorNotACopy) {
    sparseFile(tree.path("WORK/BIG.DAT"), off_t{1} << 30, 24u << 20);
    enterWork();
    mark({"BIG.DAT"});
    // Cut to 1 MB by another program once its copy has begun.
    dos::setFaultHook([this](dos::HostCall c, const std::string&) {
        if (c == dos::HostCall::create) truncate(tree.path("WORK/BIG.DAT").c_str(), 1 << 20);
        return 0;
    });
    copy("BACKUP", {space});
    dos::setFaultHook(nullptr);
    EXPECT_TRUE(saw("Read Error!  Press a key"));
    EXPECT_TRUE(names("BACKUP").empty());
    EXPECT_TRUE(marked("BIG.DAT"));
}

TEST_F(FileOps, AStopSignalDuringACopyLeavesTheSourceAndTheOldDestinationAlone) {
    sparseFile(tree.path("WORK/HUGE.DAT"), off_t{1} << 30, 24u << 20);
    tree.file("BACKUP/HUGE.DAT", "old huge");
    // Each signal with the new file unnamed, and SIGTERM with it hidden
    // under a name of its own, as where the file system has no unnamed files.
    struct Case {
        int signo;
        bool named;
    };
    for (const Case& c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGINT, false},
                          Case{SIGQUIT, false}, Case{SIGTERM, true}}) {
        const int signo = c.signo;
        const bool named = c.named;
        SCOPED_TRACE(std::to_string(signo) + (named ? " named" : " unnamed"));
        enterWork();
        mark({"HUGE.DAT"});
        int writes = 0;
        const std::string backup = tree.path("BACKUP");
        dos::setFaultHook([&, signo, named](dos::HostCall c, const std::string& host) {
            if (named && c == dos::HostCall::create && host == backup) return EOPNOTSUPP;
            if (c == dos::HostCall::write && ++writes == 2) platform::endSignal = signo;
            return 0;
        });
        m.type("BACKUP");
        m.pushKey(enter);
        m.pushKey(asciiKey('y'));
        try {
            fileops::copyMarkedFiles(1);
            ADD_FAILURE() << "the program did not end";
        } catch (const ProgramExited& e) {
            EXPECT_EQ(e.status, 128 + signo);
        }
        dos::setFaultHook(nullptr);
        EXPECT_EQ(names("BACKUP"), std::vector<std::string>{"HUGE.DAT"});
        EXPECT_EQ(tree.read("BACKUP/HUGE.DAT"), "old huge");
        struct stat st {};
        ASSERT_EQ(stat(tree.path("WORK/HUGE.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, off_t{1} << 30);
    }
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

TEST_F(FileOps, ASlowDiskIsWorkNotWaitingBetweenDeletes) {
    // Each delete takes 10 ms: the look at the keyboard after it must not
    // sleep as an idle wait would (the script would run dry there).
    mark({"NOTE.TXT", "ZED.TXT", "LONGRE~1.TXT"});
    dos::setFaultHook([this](dos::HostCall c, const std::string&) {
        if (c == dos::HostCall::remove) m.micros += 10000;
        return 0;
    });
    m.pushKey(asciiKey('y'));
    EXPECT_EQ(fileops::deleteMarkedFiles(), Redraw::full);
    dos::setFaultHook(nullptr);
    EXPECT_EQ(names("WORK"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qmtest
