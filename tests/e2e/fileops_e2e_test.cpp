// Files written by the program in a real terminal: the redirect into a new
// ASCII file, and the copy, move and delete of marked files, checked on the
// real files afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::eventually;
using qmtest::key;
using qmtest::readAll;
using qmtest::TmuxOptions;
using qmtest::TmuxSession;

const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";
const platform::DateTime fileTime{1991, 3, 7, 9, 41, 0};

class FilesInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=E:\\DATA\r\n");
    }

    // Drive C is the tree, started in `cwd`; E holds the settings.
    TmuxOptions options(const std::string& cwd, std::string drives = "") {
        TmuxOptions o;
        o.cwd = tree.path(cwd);
        if (drives.empty()) drives = "C=" + tree.root() + ";E=" + tree.root();
        o.env = {{"QUILLMARK_DRIVES", drives},
                 {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
                 {"QUILLMARK_LPT", tree.path("printer.out")},
                 {"QUILLMARK_MOUSE", "0"}};
        return o;
    }

    static void toMainScreen(TmuxSession& s, const std::string& firstCell) {
        qmtest::toMainScreen(s, "Redirect>file", firstCell);
    }

    time_t mtimeOf(const std::string& rel) {
        struct stat st {};
        stat(tree.path(rel).c_str(), &st);
        return st.st_mtime;
    }
    // The File menu, an item, a path at the prompt and Enter.
    static void fileCommand(TmuxSession& s, const char* item, const char* prompt,
                            const std::string& path) {
        key(s, "f", "[C]opy");
        key(s, item, prompt);
        s.sendText(path);
        s.sendKeys({"Enter"});
    }
    void TearDown() override {
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    }

    qmtest::TempTree tree;
    std::string mounted_;
};

// The list in \WORK: ".", "..", LONGRE~1.TXT, NOTE.TXT, ZED.TXT; the cursor
// on the first.
class MarkedFiles : public FilesInATerminal {
  protected:
    void SetUp() override {
        FilesInATerminal::SetUp();
        if (IsSkipped()) return;
        tree.file("WORK/long report name.txt", "a long report\r\n", fileTime);
        tree.file("WORK/NOTE.TXT", "a note\r\n", fileTime);
        tree.file("WORK/ZED.TXT", "zed\r\n", fileTime);
        tree.dir("BACKUP");
    }
    // Right `n` times from the first cell, then Space (which marks and moves on).
    // A key the list answers by changing the screen (the cursor bar, a mark):
    // the next key waits for that, as a burst of keys would count once.
    static void step(TmuxSession& s, const std::string& key) {
        const std::string before = s.captureWithEscapes();
        s.sendKeys({key});
        ASSERT_TRUE(eventually([&] { return s.captureWithEscapes() != before; }))
            << s.lastCapture();
    }
    // The cursor onto the n-th cell of the first row.
    static void cursorTo(TmuxSession& s, int n, const std::string& name) {
        key(s, "Home", ".  ROOT");
        for (int i = 0; i < n; ++i) step(s, "Right");
        ASSERT_TRUE(s.waitFor(name + std::string(18 - name.size(), ' ') + "FILE SIZE"))
            << s.lastCapture();
    }
    static void markAt(TmuxSession& s, int n, const std::string& name) {
        cursorTo(s, n, name);
        step(s, "Space");
    }
};

TEST_F(MarkedFiles, CopyIntoBackupTypedFromWorkKeepsRealNamesBytesAndDates) {
    TmuxSession s({quillmark}, options("WORK"));
    toMainScreen(s, "NOTE.TXT");
    markAt(s, 2, "LONGRE~1.TXT");
    markAt(s, 3, "NOTE.TXT");
    fileCommand(s, "c", "Enter path to copy to:", "BACKUP");
    ASSERT_TRUE(eventually([&] { return tree.exists("BACKUP/NOTE.TXT"); })) << s.lastCapture();
    ASSERT_TRUE(s.waitForGone("Copying to:")) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("BACKUP/long report name.txt")), "a long report\r\n");
    EXPECT_EQ(readAll(tree.path("BACKUP/NOTE.TXT")), "a note\r\n");
    EXPECT_EQ(mtimeOf("BACKUP/NOTE.TXT"), mtimeOf("WORK/NOTE.TXT"));
    EXPECT_FALSE(tree.exists("BACKUP/LONGRE~1.TXT"));
    EXPECT_FALSE(tree.exists("WORK/BACKUP"));
    // Each way of naming \WORK is refused, and nothing is written.
    markAt(s, 4, "ZED.TXT");
    for (const char* typed : {"\\WORK", "work", "C:\\WORK\\", "C:."}) {
        SCOPED_TRACE(typed);
        fileCommand(s, "c", "Enter path to copy to:", typed);
        ASSERT_TRUE(s.waitFor("Cannot copy file to itself!")) << s.lastCapture();
        ASSERT_TRUE(s.waitForGone("Cannot copy file to itself!")) << s.lastCapture();
    }
    EXPECT_EQ(readAll(tree.path("WORK/ZED.TXT")), "zed\r\n");
    // The overwrite question: N keeps the old file, Y replaces it.
    tree.file("BACKUP/ZED.TXT", "old zed");
    fileCommand(s, "c", "Enter path to copy to:", "BACKUP");
    ASSERT_TRUE(s.waitFor(" File Exist!  Overwrite? (y/n)")) << s.lastCapture();
    key(s, "n", "Redirect>file");
    EXPECT_EQ(readAll(tree.path("BACKUP/ZED.TXT")), "old zed");
    fileCommand(s, "c", "Enter path to copy to:", "BACKUP");
    ASSERT_TRUE(s.waitFor(" File Exist!  Overwrite? (y/n)")) << s.lastCapture();
    s.sendKeys({"y"});
    ASSERT_TRUE(eventually([&] { return readAll(tree.path("BACKUP/ZED.TXT")) == "zed\r\n"; }));
}

// The path line stays whole through a page down and a copy: the frame's
// joint at column 38 is drawn only where the path leaves the border free.
TEST_F(FilesInATerminal, ThePathLineStaysWholeAfterPageDownAndACopy) {
    for (int i = 0; i < 120; ++i)
        tree.file("QANEW/FILES/F" + std::to_string(1000 + i) + ".TXT", "f\r\n", fileTime);
    tree.dir("BACKUP");
    TmuxSession s({quillmark}, options("QANEW/FILES"));
    toMainScreen(s, "F1000.TXT");
    const std::string path = "PATH:C:\\QANEW\\FILES\xE2\x95\x90";  // then the border
    ASSERT_EQ(s.rowText(0, 24, 20), path);
    key(s, "PageDown", "F1112.TXT");
    EXPECT_EQ(s.rowText(0, 24, 20), path) << "after PgDn";
    key(s, "Space", "F1112.TXT   \xE2\x97\x84");  // 11h, marked
    fileCommand(s, "c", "Enter path to copy to:", "\\BACKUP");
    ASSERT_TRUE(eventually([&] { return tree.exists("BACKUP/F1112.TXT"); })) << s.lastCapture();
    ASSERT_TRUE(s.waitForGone("Copying to:")) << s.lastCapture();
    EXPECT_EQ(s.rowText(0, 24, 20), path) << "after the copy";
}

TEST_F(MarkedFiles, MoveRescansAndDeleteCountsWhatWent) {
    TmuxSession s({quillmark}, options("WORK"));
    toMainScreen(s, "NOTE.TXT");
    markAt(s, 3, "NOTE.TXT");
    fileCommand(s, "m", "Enter path to move files to:", "\\BACKUP");
    ASSERT_TRUE(s.waitForGone("NOTE.TXT")) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("BACKUP/NOTE.TXT")), "a note\r\n");
    EXPECT_FALSE(tree.exists("WORK/NOTE.TXT"));
    // Both that are left, deleted.
    markAt(s, 2, "LONGRE~1.TXT");
    markAt(s, 3, "ZED.TXT");
    key(s, "f", "[D]elete");
    key(s, "d", "DELETE ALL OF THE MARK FILES !!!   (y/n)");
    key(s, "y", "  2 File(s) Deleted.");
    ASSERT_TRUE(s.waitForGone("ZED.TXT")) << s.lastCapture();
    EXPECT_FALSE(tree.exists("WORK/ZED.TXT"));
    EXPECT_FALSE(tree.exists("WORK/long report name.txt"));
}

TEST_F(MarkedFiles, AltDShowsTheFileDeletedAndASecondTryFails) {
    TmuxSession s({quillmark}, options("WORK"));
    toMainScreen(s, "NOTE.TXT");
    cursorTo(s, 3, "NOTE.TXT");
    key(s, "M-d", " DELETE this FILE?  (y/n) ");
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("NOTE.TXT    \xE2\x96\x92")) << s.lastCapture();  // B1h
    EXPECT_FALSE(tree.exists("WORK/NOTE.TXT"));
    key(s, "M-d", " DELETE this FILE?  (y/n) ");
    key(s, "y", "File NOT Deleted.  ");
}

TEST_F(MarkedFiles, AFullDiskLosesNothingAndAReadOnlyDiskIsWriteProtected) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    tree.dir("SMALL");
    mounted_ = tree.path("SMALL");
    if (mount("tmpfs", mounted_.c_str(), "tmpfs", 0, "size=64k") != 0) {
        mounted_.clear();
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    tree.file("SMALL/NOTE.TXT", "old note on the small disk");
    tree.file("WORK/NOTE.TXT", std::string(200000, 'n'), fileTime);
    TmuxSession s({quillmark}, options("WORK", "C=" + tree.root() + ";E=" + tree.root() +
                                                   ";F=" + tree.path("SMALL")));
    toMainScreen(s, "NOTE.TXT");
    markAt(s, 3, "NOTE.TXT");
    markAt(s, 4, "ZED.TXT");
    fileCommand(s, "c", "Enter path to copy to:", "F:");
    // The old NOTE.TXT: too small to hold the new one, so not even tried.
    ASSERT_TRUE(s.waitFor(" File Exist!  Overwrite? (y/n)")) << s.lastCapture();
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("No room! File not copied.")) << s.lastCapture();
    ASSERT_TRUE(eventually([&] { return tree.exists("SMALL/ZED.TXT"); })) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("SMALL/NOTE.TXT")), "old note on the small disk");
    // A new name that does not fit: nothing left of it, and the box after the end.
    std::filesystem::remove(tree.path("SMALL/NOTE.TXT"));
    fileCommand(s, "c", "Enter path to copy to:", "F:");
    ASSERT_TRUE(s.waitFor("No room! File not copied.")) << s.lastCapture();
    ASSERT_TRUE(s.waitFor(" DISK FULL! Save not complete.", 10000)) << s.lastCapture();
    // The box pauses before it waits for the key that closes it, and a key
    // typed during the pause is dropped: press until it is gone.
    ASSERT_TRUE(eventually([&] {
        s.sendKeys({"Space"});
        return s.waitForGone(" DISK FULL! Save not complete.", 200);
    })) << s.lastCapture();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree.path("SMALL")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ZED.TXT"});
    // Read-only.
    ASSERT_EQ(mount(nullptr, mounted_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    fileCommand(s, "c", "Enter path to copy to:", "F:");
    ASSERT_TRUE(s.waitFor("Write Protect!")) << s.lastCapture();
}

TEST_F(FilesInATerminal, RedirectWritesTheSqueezedTextAndListsTheNewFile) {
    tree.file("docs/alpha.txt", "alpha 1\r\n\r\n\r\n\r\nalpha\x0C 5\r\n", fileTime);
    // Drive D is the directory of the file alone: the cursor starts on it.
    TmuxSession s({quillmark}, options("docs", "C=/;D=" + tree.path("docs") + ";E=" + tree.root()));
    toMainScreen(s, "ALPHA.TXT");
    key(s, "r", "[R]edirect to an ASCII file");
    key(s, "F3", "Pmode: III");
    key(s, "r", " Enter Filename to Redirect: ALPHA.TXT > to:");
    s.sendText("out.txt");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("OUT.TXT")) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("docs/out.txt")), "alpha 1\r\nalpha 5\r\n");
    // Typed again in another case: the file exists now, and it is not the source.
    key(s, "r", "[R]edirect to an ASCII file");
    key(s, "r", " > to:");
    s.sendText("ALPHA.TXT");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Cannot copy file to itself!")) << s.lastCapture();
    s.sendKeys({"Space"});
    ASSERT_TRUE(s.waitForGone("Cannot copy file to itself!")) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("docs/alpha.txt")), "alpha 1\r\n\r\n\r\n\r\nalpha\x0C 5\r\n");
}

TEST_F(MarkedFiles, DeleteOfThreeWithOneReadOnlyAsAnOrdinaryUser) {
    // Root may write anything: the program runs as nobody, where a file
    // without write permission is read-only.
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as an ordinary user";
    for (const char* d : {"", "WORK", "data", "BACKUP"}) chmod(tree.path(d).c_str(), 0777);
    for (const char* f : {"WORK/long report name.txt", "WORK/ZED.TXT"})
        chmod(tree.path(f).c_str(), 0666);
    chmod(tree.path("WORK/NOTE.TXT").c_str(), 0444);
    chmod(tree.path("autoexec.bat").c_str(), 0644);
    TmuxSession s(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", quillmark},
        options("WORK"));
    toMainScreen(s, "NOTE.TXT");
    markAt(s, 2, "LONGRE~1.TXT");
    markAt(s, 3, "NOTE.TXT");
    markAt(s, 4, "ZED.TXT");
    key(s, "f", "[D]elete");
    key(s, "d", "DELETE ALL OF THE MARK FILES !!!   (y/n)");
    key(s, "y", "  2 File(s) Deleted.");
    ASSERT_TRUE(s.waitForGone("ZED.TXT")) << s.lastCapture();
    // The rescan shows the read-only file again, unmarked.
    EXPECT_EQ(s.rowText(5, 27, 13), "NOTE.TXT     ");
    EXPECT_TRUE(tree.exists("WORK/NOTE.TXT"));
    EXPECT_FALSE(tree.exists("WORK/ZED.TXT"));
}

TEST_F(MarkedFiles, ASourceGoneSinceMarkingAsksForTheNextFile) {
    TmuxSession s({quillmark}, options("WORK"));
    toMainScreen(s, "NOTE.TXT");
    markAt(s, 3, "NOTE.TXT");
    markAt(s, 4, "ZED.TXT");
    std::filesystem::remove(tree.path("WORK/NOTE.TXT"));
    fileCommand(s, "c", "Enter path to copy to:", "BACKUP");
    ASSERT_TRUE(s.waitFor("Can't find file! [N]ext file     [Q]uit")) << s.lastCapture();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitForGone("[N]ext file")) << s.lastCapture();
    EXPECT_FALSE(tree.exists("BACKUP/ZED.TXT"));
    fileCommand(s, "c", "Enter path to copy to:", "BACKUP");
    ASSERT_TRUE(s.waitFor("Can't find file! [N]ext file     [Q]uit")) << s.lastCapture();
    s.sendKeys({"n"});
    ASSERT_TRUE(eventually([&] { return tree.exists("BACKUP/ZED.TXT"); })) << s.lastCapture();
}

}  // namespace
