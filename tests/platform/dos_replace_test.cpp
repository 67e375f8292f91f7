// What a path names whatever its spelling, files replaced only by complete
// new ones, and data copied file to file (holes kept, a full disk told).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/test_machine.h"

namespace {

using qmtest::MachineTest;

// Lays out one file, WORK/NOTE.TXT, that can be reached through a symbolic link, a hard link, a
// linked directory and a second drive letter. Beside it stands an unrelated file of the same name.
// The test asks whether two DOS paths lead to the same entry, which comparing their text could not
// answer.
class Identity : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Too long for a DOS name, so it is also known by the alias LONGRE~1.TXT.
        tree.file("WORK/long report name.txt", "source");
        tree.file("WORK/NOTE.TXT", "note");
        // Same name, other file: a comparison of the last path component alone would wrongly call
        // the two equal.
        tree.file("OTHER/NOTE.TXT", "another note");
        ASSERT_EQ(symlink(tree.path("WORK/NOTE.TXT").c_str(), tree.path("OTHER/LINK.TXT").c_str()),
                  0);
        // A hard link is a second directory entry for the same file. There is no link to follow
        // here, so resolving paths would not reveal it.
        ASSERT_EQ(link(tree.path("WORK/NOTE.TXT").c_str(), tree.path("OTHER/HARD.TXT").c_str()), 0);
        ASSERT_EQ(symlink(tree.path("WORK").c_str(), tree.path("WLINK").c_str()), 0);
        std::string bad;
        // E: a second letter for the same directory as C:.
        ASSERT_TRUE(dos::configureDrives(("C=" + tree.root() + ";E=" + tree.root()).c_str(), bad));
        // Comes after configureDrives, which works out the current directory anew. The bare names
        // and "." in the cases start from here.
        ASSERT_EQ(dos::changeDirectory("\\WORK"), dos::ok);
    }
};

// The pairs mix letter case, drive letters, relative steps, aliases and links, for files and for
// directories. A name that leads to no entry equals nothing, so MISSING.TXT is not even the same
// as itself.
TEST_F(Identity, EveryWayOfNamingAFileOrADirectoryIsTheSameEntry) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"NOTE.TXT", "note.txt", true},
        {"NOTE.TXT", "C:NOTE.TXT", true},
        {"NOTE.TXT", "C:\\WORK\\NOTE.TXT", true},
        {"NOTE.TXT", ".\\NOTE.TXT", true},
        {"NOTE.TXT", "E:\\WORK\\NOTE.TXT", true},
        {"NOTE.TXT", "\\OTHER\\LINK.TXT", true},
        {"NOTE.TXT", "\\OTHER\\HARD.TXT", true},
        {"NOTE.TXT", "\\WLINK\\NOTE.TXT", true},
        {"NOTE.TXT", "\\OTHER\\NOTE.TXT", false},
        {"LONGRE~1.TXT", "long report name.txt", true},
        {"LONGRE~1.TXT", "LONG REPORT NAME.TXT", true},
        {"\\WORK", "C:.", true},
        {"\\WORK\\", "..\\work", true},
        {"C:\\WORK\\.", "E:\\WORK", true},
        {"\\WLINK", ".", true},
        {"\\WOR", ".", false},
        {"NOTE.TXT", "MISSING.TXT", false},
        {"MISSING.TXT", "MISSING.TXT", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos::sameEntry(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
    dos::Identity id;
    // A missing last name and a missing directory on the way to it give different codes.
    EXPECT_EQ(dos::identityOf("MISSING.TXT", id), dos::fileNotFound);
    EXPECT_EQ(dos::identityOf("\\NOWHERE\\X.TXT", id), dos::pathNotFound);
}

// Tests for replacing a file through a handle: beginReplacement opens the new contents, writeFile
// fills them, and commitReplacement puts them under the old name. Until that last step succeeds
// the old file must stay readable and unchanged.
class Replacement : public MachineTest {
  protected:
    // Reads the host directory itself, so a hidden temporary file that a plain DOS search would
    // pass over is listed too. The host gives the entries in no fixed order, hence the sort.
    std::vector<std::string> names(const std::string& rel) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tree.path(rel)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    uint16_t writeAll(dos::Handle h, const std::string& text) {
        uint32_t n = 0;
        uint16_t rc = dos::writeFile(h, text.data(), static_cast<uint32_t>(text.size()), n);
        // A write to a full disk may return ok with a smaller count, so the count is checked as
        // well; FFFFh reports such a short write to the caller.
        return rc != dos::ok ? rc : n == text.size() ? uint16_t{dos::ok} : uint16_t{0xFFFF};
    }
};

TEST_F(Replacement, TheOldFileStaysUntilTheNewOneIsCompleteAndInPlace) {
    tree.file("D/T.TXT", "old");
    dos::Handle h = -1;
    std::string reason;
    ASSERT_EQ(dos::beginReplacement("\\D\\T.TXT", h, reason), dos::ok);
    EXPECT_EQ(writeAll(h, "new contents"), dos::ok);
    // The data is written but not committed, and the name still leads to the old contents.
    EXPECT_EQ(tree.read("D/T.TXT"), "old");
    // The new file has no name until it is in place, where the file
    // system can make such a file; else a hidden one beside it.
    EXPECT_LE(names("D").size(), 2u);
    EXPECT_EQ(dos::commitReplacement(h, reason), dos::ok) << reason;
    EXPECT_EQ(tree.read("D/T.TXT"), "new contents");
    EXPECT_EQ(names("D"), std::vector<std::string>{"T.TXT"});
}

// Ends a half-written replacement in five ways, by an explicit abandon, a plain close, or a commit
// in which one host call fails. They must all come out alike: the old contents, and no second file
// in the directory.
TEST_F(Replacement, AbandonedOrFailingAtAnyStepLeavesTheOldFileAndNoTrace) {
    struct Case {
        const char* what;
        dos::HostCall call;
        int err;
        bool abandon;  // given up by the program rather than failing
    } cases[] = {
        {"Esc: abandoned", dos::HostCall::write, 0, true},
        {"closed without commit", dos::HostCall::write, 0, false},
        {"the flush fails", dos::HostCall::sync, EIO, false},
        {"the close fails", dos::HostCall::close, EIO, false},
        {"the rename fails", dos::HostCall::rename, EROFS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so that a file damaged in one round does not fail the next
        // ones.
        tree.file("D/T.TXT", "old");
        dos::Handle h = -1;
        std::string reason;
        ASSERT_EQ(dos::beginReplacement("\\D\\T.TXT", h, reason), dos::ok);
        EXPECT_EQ(writeAll(h, "half"), dos::ok);
        if (c.err != 0) {
            // Set after the data is written, so the failure hits a call made by the commit and not
            // the preparation.
            m.failFileCall(c.call, c.err);
            EXPECT_NE(dos::commitReplacement(h, reason), dos::ok);
            // The reason has to begin with the host path of the file to be replaced, not with that
            // of a temporary file.
            EXPECT_EQ(reason.substr(0, tree.path("D/T.TXT").size()), tree.path("D/T.TXT"));
            // The hook is shared by the whole file layer and stays set until it is cleared.
            dos::setFaultHook(nullptr);
        } else if (c.abandon) {
            dos::abandonReplacement(h);
        } else {
            // Closing the handle without a commit counts as giving up: the half-written data is
            // dropped.
            dos::closeFile(h);
        }
        EXPECT_EQ(tree.read("D/T.TXT"), "old");
        EXPECT_EQ(names("D"), std::vector<std::string>{"T.TXT"});
    }
}

TEST_F(Replacement, AFileTheUserMayNotWriteOrADirectoryIsNotReplaced) {
    tree.file("D/T.TXT", "old");
    tree.dir("D/SUB");
    dos::Handle h = -1;
    std::string reason;
    // The trailing "." makes the path name the directory itself, which cannot be replaced by a
    // file.
    EXPECT_EQ(dos::beginReplacement("\\D\\SUB\\.", h, reason), dos::accessDenied);
    if (geteuid() != 0) {
        chmod(tree.path("D/T.TXT").c_str(), 0444);
        EXPECT_EQ(dos::beginReplacement("\\D\\T.TXT", h, reason), dos::accessDenied);
    }
    // Here the host refuses to make the new file, and EACCES has to come out as the DOS code for
    // denied access.
    m.failFileCall(dos::HostCall::create, EACCES);
    EXPECT_EQ(dos::beginReplacement("\\D\\T.TXT", h, reason), dos::accessDenied);
    dos::setFaultHook(nullptr);
    // The refused attempts have left nothing beside the two entries made above.
    EXPECT_EQ(names("D"), (std::vector<std::string>{"SUB", "T.TXT"}));
}

// Copies a whole file through copyData, `step` bytes a call.
std::string copyThrough(const char* from, const char* to, uint64_t step, bool& full) {
    dos::Handle a = -1, b = -1;
    if (dos::openFile(from, dos::openRead, a) != dos::ok) return "no source";
    if (dos::createFile(to, 0, b) != dos::ok) return "no target";
    uint64_t copied = 0;
    // Cleared here since the loop tests it, and the caller may pass in true.
    full = false;
    uint16_t rc = dos::ok;
    do {
        // A call that copies less than step has reached the end. With 200000 bytes and a step of
        // 47100, four calls copy 188400 and the fifth the last 11600, which ends the loop. An
        // error or a full disk ends it as well.
        rc = dos::copyData(a, b, step, copied, full);
    } while (rc == dos::ok && !full && copied == step);
    dos::closeFile(a);
    dos::closeFile(b);
    // An empty string means no error code, which is also the case for a full disk, so callers must
    // look at full too.
    return rc == dos::ok ? "" : "error " + std::to_string(rc);
}

TEST_F(Replacement, CopyDataKeepsTheBytesAndTheHoles) {
    std::string text;
    // The added i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1793 modulo 256, which is 1. A block copied to the wrong place would therefore be seen.
    for (int i = 0; i < 200000; ++i) text += static_cast<char>(i * 7 + i / 251);
    tree.file("A.DAT", text);
    bool full = true;
    // The first step needs several calls, with the file positions carried on between them; the
    // second is far larger than the file and does it in one.
    for (uint64_t step : {uint64_t{47100}, uint64_t{1} << 40}) {
        EXPECT_EQ(copyThrough("A.DAT", "B.DAT", step, full), "");
        EXPECT_FALSE(full);
        EXPECT_EQ(tree.read("B.DAT"), text);
    }
    // A sparse file: 8 MB of hole, a little data, 8 MB of hole.
    {
        int fd = open(tree.path("S.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Writing at 8 MB in an empty file leaves the part before it as a hole, and the ftruncate
        // below adds another behind the four bytes.
        ASSERT_EQ(pwrite(fd, "data", 4, 8 << 20), 4);
        ASSERT_EQ(ftruncate(fd, 16 << 20), 0);
        close(fd);
    }
    EXPECT_EQ(copyThrough("S.DAT", "T.DAT", 1 << 20, full), "");
    struct stat st {};
    ASSERT_EQ(stat(tree.path("T.DAT").c_str(), &st), 0);
    // The data ends four bytes past 8 MB, so this size is reached only if the hole at the end is
    // carried over too.
    EXPECT_EQ(st.st_size, 16 << 20);
    EXPECT_EQ(tree.read("T.DAT"), tree.read("S.DAT"));
    struct stat src {};
    stat(tree.path("S.DAT").c_str(), &src);
    // Some file systems store holes as real blocks, so the target is held to this only where the
    // source took less space than its size. st_blocks counts units of 512 bytes.
    if (src.st_blocks * 512 < src.st_size) {
        EXPECT_LT(st.st_blocks * 512, 1 << 20);
    }
}

// The host's ENOSPC is told by the full flag with no error code, while EIO comes back as an error.
// A caller can thus tell a disk that needs room from one that is failing.
TEST_F(Replacement, CopyDataTellsAFullDiskFromAFailedWrite) {
    tree.file("A.DAT", std::string(100000, 'a'));
    bool full = false;
    m.failFileCall(dos::HostCall::write, ENOSPC);
    EXPECT_EQ(copyThrough("A.DAT", "B.DAT", 47100, full), "");
    EXPECT_TRUE(full);
    m.failFileCall(dos::HostCall::write, EIO);
    EXPECT_NE(copyThrough("A.DAT", "B.DAT", 47100, full), "");
    m.failFileCall(dos::HostCall::read, EIO);
    // 30 is the DOS code for a read fault.
    EXPECT_EQ(copyThrough("A.DAT", "B.DAT", 47100, full), "error 30");
    dos::setFaultHook(nullptr);
}

}  // namespace
