// The redirect: the bytes written for each setting, the target checked by
// what it names, an old target replaced only whole, and full or read-only
// disks.
#include "print/redirect.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "browser/cells.h"
#include "platform/dos.h"
#include "print/box.h"
#include "print/byte_rules.h"
#include "print/print_job.h"
#include "print/print_support.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace qmtest {
namespace {

using namespace printing;
using namespace platform::keys;
using browser::Redraw;
using platform::asciiKey;
using settings::record;

class RedirectTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        fillScreen(' ', record.normalColor);
        // Every picture that reaches the terminal, rows 8 to 14 (the boxes)
        // and 23 to 24.
        m.onPresent = [this] {
            shown.push_back(screenText(8, 0, 7, 80) + screenText(23, 0, 2, 80));
        };
    }
    // Some picture showed this text.
    bool saw(const std::string& text) const {
        for (const auto& s : shown)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    // Short delays since the last look.
    size_t shortDelays() const {
        return static_cast<size_t>(std::count(m.sleeps.begin(), m.sleeps.end(), 50000));
    }
    void TearDown() override {
        dos::setFaultHook(nullptr);
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        MachineTest::TearDown();
    }
    // The source under the cursor, `typed` and Enter at the prompt, then
    // `more` keys, every one of them taken; what the redirect returned.
    Redraw run(const char* cellName, const char* typed, std::initializer_list<Key> more = {}) {
        putFileCell(0, cellName, 0);
        cursorOnCell(0);
        shown.clear();
        m.type(typed);
        m.pushKey(enter);
        for (Key k : more) m.pushKey(k);
        const Redraw out = print::redirectChosen();
        EXPECT_EQ(m.pendingEvents(), 0u);
        return out;
    }
    // The target's bytes after redirecting `source` with the settings given.
    std::string redirected(const std::string& source) {
        tree.file("SRC.TXT", source);
        std::filesystem::remove(tree.path("OUT.TXT"));
        EXPECT_EQ(run("SRC.TXT", "OUT.TXT"), Redraw::full);
        return tree.read("OUT.TXT");
    }
    std::vector<std::string> names(const std::string& rel = "") {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tree.path(rel)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool mountTmpfs(const std::string& rel, const char* options) {
        tree.dir(rel);
        mounted_ = tree.path(rel);
        if (mount("tmpfs", mounted_.c_str(), "tmpfs", 0, options) == 0) return true;
        mounted_.clear();
        return false;
    }
    std::vector<std::string> shown;
    std::string mounted_;
};

TEST_F(RedirectTest, TheBytesWrittenForEachSetting) {
    struct Case {
        const char* what;
        uint8_t mode, filter, box;
        std::string in, out;
    } cases[] = {
        {"mode 1 keeps every line", 1, 0, 0, "a\r\n\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\n\r\nb\r\n"},
        {"mode 2 keeps one empty line", 2, 0, 0, "a\r\n\r\n\r\n\r\nb\r\n  \r\n\r\nc",
         "a\r\n\r\nb\r\n  \r\nc"},
        {"mode 3 keeps none", 3, 0, 0, "a\r\n\r\n\r\n\r\nb\r\n \r\n\r\nc", "a\r\nb\r\n c"},
        {"LF-only lines are not squeezed", 3, 0, 0, "a\n\n\n\nb\n", "a\n\n\n\nb\n"},
        {"the filter drops control characters inside lines", 1, 1, 0,
         "a\x1B"
         "b\x01"
         "c\tX\r\n\x7F",
         "abc\tX\r\n\x7F"},
        {"the filter off keeps them", 1, 0, 0,
         "a\x1B"
         "b\x01"
         "c\tX\r\n",
         "a\x1B"
         "b\x01"
         "c\tX\r\n"},
        {"a control character the filter drops still ends a run", 3, 1, 0, "a\r\n\x1B\r\n\r\nb",
         "a\r\n\r\nb"},
        {"form feeds go in every mode", 1, 0, 0,
         "a\x0C\r\n\x0C"
         "b",
         "a\r\nb"},
        {"box graphics, single, double and from 7Fh up", 1, 0, 1,
         "\xDA\xC4\xBF\r\n\xB3 \xB3\r\n\xC9\xCD\xBB\xBA\x7F\x80\xFF", "+-+\r\n| |\r\n+-+|###"},
        {"a long line stays one line", 1, 0, 0, std::string(200, 'x') + "\r\n",
         std::string(200, 'x') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record.printMode = c.mode;
        record.filterOn = c.filter;
        record.userBoxGraphicsOn = c.box;
        EXPECT_EQ(escaped(redirected(c.in)), escaped(c.out));
    }
}

TEST_F(RedirectTest, TheResultDoesNotDependOnWhereAReadEndsNorOnAnEarlierPrint) {
    record.printMode = 3;
    record.filterOn = 0;
    // The run of empty lines put at every place around the 23,550-byte
    // boundary, so that a dropped CR is the last byte read at some point.
    for (size_t before = 23540; before <= 23552; ++before) {
        SCOPED_TRACE(before);
        const std::string text(before, 'x');
        EXPECT_EQ(redirected(text + "\r\n\r\n\r\n\r\n\r\ny"), text + "\r\ny");
    }
    // A blank run left by a print does not reach into the redirect.
    print::job.blankRunCount = 200;
    EXPECT_EQ(redirected("\r\n\r\na"), "\r\na");
}

TEST_F(RedirectTest, AHundredMegabytesThroughManyChunks) {
    record.printMode = 2;
    record.filterOn = 1;
    const std::string block = "a line of text\x1B\r\n\r\n\r\n\r\n\x0C";
    const std::string kept = "a line of text\r\n\r\n";
    std::string in, out;
    in.reserve(100 << 20);
    while (in.size() < (100u << 20)) {
        in += block;
        out += kept;
    }
    EXPECT_TRUE(redirected(in) == out);
}

TEST_F(RedirectTest, TheSourceItselfIsRefusedHoweverItIsNamed) {
    tree.file("long source.txt", "precious\r\n");
    tree.dir("SUB");
    tree.file("SUB/LONGSO~1.TXT", "another file\r\n");
    ASSERT_EQ(symlink(tree.path("long source.txt").c_str(), tree.path("LINK.TXT").c_str()), 0);
    ASSERT_EQ(link(tree.path("long source.txt").c_str(), tree.path("HARD.TXT").c_str()), 0);
    for (const char* typed : {"longso~1.txt", "C:LONGSO~1.TXT", "\\LONGSO~1.TXT", ".\\longso~1.txt",
                              "C:\\long source.txt", "LONG SOURCE.TXT", "link.txt", "HARD.TXT",
                              "SUB\\..\\LONGSO~1.TXT"}) {
        SCOPED_TRACE(typed);
        m.beeps = 0;
        EXPECT_EQ(run("LONGSO~1.TXT", typed, {space}), Redraw::none);
        EXPECT_TRUE(saw("Cannot copy file to itself!"));
        EXPECT_EQ(tree.read("long source.txt"), "precious\r\n");
        EXPECT_EQ(m.beeps, 1);
    }
    // The same name in another directory is another file: it may be replaced.
    EXPECT_EQ(run("LONGSO~1.TXT", "SUB\\LONGSO~1.TXT", {asciiKey('y')}), Redraw::full);
    EXPECT_TRUE(saw(" File Exist!  Overwrite? (y/n)"));
    EXPECT_EQ(tree.read("SUB/LONGSO~1.TXT"), "precious\r\n");
}

TEST_F(RedirectTest, OverwriteYReplacesNAndEscLeaveTheOldTarget) {
    tree.file("SRC.TXT", "new\r\n");
    tree.file("OUT.TXT", "old\r\n");
    for (Key k : {asciiKey('n'), esc}) {
        EXPECT_EQ(run("SRC.TXT", "out.txt", {k}), Redraw::none);
        EXPECT_EQ(tree.read("OUT.TXT"), "old\r\n");
    }
    EXPECT_EQ(run("SRC.TXT", "out.txt", {asciiKey('x'), asciiKey('y')}), Redraw::full);
    EXPECT_EQ(tree.read("OUT.TXT"), "new\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"OUT.TXT", "SRC.TXT"}));
}

TEST_F(RedirectTest, AFullDiskNeverCostsTheOldTargetAndLeavesNoStrayFile) {
    tree.file("SRC.TXT", std::string(100000, 'n'));
    tree.file("OUT.TXT", "old\r\n");
    m.failFileCall(dos::HostCall::write, ENOSPC);
    run("SRC.TXT", "OUT.TXT", {asciiKey('y'), space});
    EXPECT_TRUE(saw(" DISK FULL! Save not complete."));
    EXPECT_FALSE(saw(" DELETING FILE"));
    EXPECT_EQ(tree.read("OUT.TXT"), "old\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"OUT.TXT", "SRC.TXT"}));
    // A write that fails, and a flush or rename that fails at the end.
    for (auto [call, err] :
         {std::pair{dos::HostCall::write, EIO}, std::pair{dos::HostCall::sync, EIO},
          std::pair{dos::HostCall::rename, EIO}}) {
        m.failFileCall(call, err);
        run("SRC.TXT", "OUT.TXT", {asciiKey('y')});
        EXPECT_TRUE(saw("WRITE ERROR!   Disk in drive? "));
        EXPECT_EQ(tree.read("OUT.TXT"), "old\r\n");
        EXPECT_EQ(names(), (std::vector<std::string>{"OUT.TXT", "SRC.TXT"}));
    }
}

TEST_F(RedirectTest, ANewTargetOnAFullDiskLeavesNothingBehind) {
    tree.file("SRC.TXT", std::string(100000, 'n'));
    m.failFileCall(dos::HostCall::write, ENOSPC);
    run("SRC.TXT", "NEW.TXT", {space});
    EXPECT_TRUE(saw(" DISK FULL! Save not complete."));
    EXPECT_TRUE(saw(" DELETING FILE ...NEW.TXT"));
    EXPECT_FALSE(tree.exists("NEW.TXT"));
    // The disk fills during the second chunk: a new file that is not
    // complete is no file at all, not one that looks whole.
    int writes = 0;
    dos::setFaultHook([&](dos::HostCall c, const std::string&) {
        return c == dos::HostCall::write && ++writes > 1 ? ENOSPC : 0;
    });
    run("SRC.TXT", "NEW.TXT", {space});
    EXPECT_TRUE(saw(" DELETING FILE ...NEW.TXT"));
    EXPECT_EQ(names(), std::vector<std::string>{"SRC.TXT"});
}

TEST_F(RedirectTest, RealSmallAndReadOnlyDisks) {
    if (!mountTmpfs("SMALL", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    tree.file("SRC.TXT", std::string(200000, 'n'));
    tree.file("SMALL/OUT.TXT", "old\r\n");
    run("SRC.TXT", "SMALL\\OUT.TXT", {asciiKey('y'), space});
    EXPECT_EQ(tree.read("SMALL/OUT.TXT"), "old\r\n");
    EXPECT_EQ(names("SMALL"), std::vector<std::string>{"OUT.TXT"});
    run("SRC.TXT", "SMALL\\NEW.TXT", {space});
    EXPECT_EQ(names("SMALL"), std::vector<std::string>{"OUT.TXT"});
    ASSERT_EQ(mount(nullptr, mounted_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_EQ(run("SRC.TXT", "SMALL\\OTHER.TXT"), Redraw::none);
    EXPECT_TRUE(saw("Write Protect!"));
}

TEST_F(RedirectTest, ALinkInTheTargetsPlaceIsRefusedAndLeftAsItIs) {
    tree.file("SRC.TXT", "text\r\n");
    tree.dir("ELSEWHERE");
    tree.file("ELSEWHERE/KEPT.TXT", "kept\r\n");
    const std::string outside = tree.path("ELSEWHERE/outside_created.txt");
    ASSERT_EQ(symlink(outside.c_str(), tree.path("dang.txt").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("ELSEWHERE/KEPT.TXT").c_str(), tree.path("kept.txt").c_str()), 0);
    EXPECT_EQ(run("SRC.TXT", "dang.txt"), Redraw::none);
    EXPECT_TRUE(saw("No Access"));
    EXPECT_FALSE(tree.exists("ELSEWHERE/outside_created.txt"));
    // Over a link that leads to a file: asked, then refused the same way.
    EXPECT_EQ(run("SRC.TXT", "kept.txt", {asciiKey('y')}), Redraw::none);
    EXPECT_EQ(tree.read("ELSEWHERE/KEPT.TXT"), "kept\r\n");
    struct stat st {};
    EXPECT_EQ(lstat(tree.path("kept.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The reason stands on a row of its own, not over the question.
    EXPECT_TRUE(saw("No Access                       "));
    EXPECT_EQ(names(), (std::vector<std::string>{"ELSEWHERE", "SRC.TXT", "dang.txt", "kept.txt"}));
}

TEST_F(RedirectTest, AnEndingSignalOrAKillLeavesNoFileButTheSource) {
    // A gigabyte source: the signal comes after its second chunk.
    {
        int fd = open(tree.path("SRC.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string line(100000, 'x');
        ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
        close(fd);
    }
    tree.file("OLD.TXT", "old\r\n");
    for (const char* typed : {"NEW.TXT", "OLD.TXT"}) {
        SCOPED_TRACE(typed);
        const bool old = std::string(typed) == "OLD.TXT";
        int writes = 0;
        dos::setFaultHook([&](dos::HostCall c, const std::string&) {
            if (c == dos::HostCall::write && ++writes == 2) platform::endSignal = SIGTERM;
            return 0;
        });
        putFileCell(0, "SRC.TXT", 0);
        cursorOnCell(0);
        m.type(typed);
        m.pushKey(enter);
        if (old) m.pushKey(asciiKey('y'));
        EXPECT_THROW(print::redirectChosen(), ProgramExited);
        EXPECT_EQ(names(), (std::vector<std::string>{"OLD.TXT", "SRC.TXT"}));
        EXPECT_EQ(tree.read("OLD.TXT"), "old\r\n");
        // Killed outright: what is left is not under the name asked for,
        // where it would look complete.
        dos::setFaultHook(nullptr);
        writes = 0;
        dos::setFaultHook([&](dos::HostCall c, const std::string&) {
            if (c == dos::HostCall::write && ++writes == 2) throw ProgramKilled{};
            return 0;
        });
        putFileCell(0, "SRC.TXT", 0);
        cursorOnCell(0);
        m.type(typed);
        m.pushKey(enter);
        if (old) m.pushKey(asciiKey('y'));
        EXPECT_THROW(print::redirectChosen(), ProgramKilled);
        dos::setFaultHook(nullptr);
        EXPECT_EQ(tree.read("OLD.TXT"), "old\r\n");
        EXPECT_FALSE(tree.exists("NEW.TXT"));
        // A new file is made without a name, so that a kill leaves nothing
        // (a hidden file where the file system cannot do that).
        const int probe = open(tree.root().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe >= 0)
            close(probe);
        else
            dos::removePartialFiles();
        EXPECT_EQ(names(), (std::vector<std::string>{"OLD.TXT", "SRC.TXT"}));
    }
}

TEST_F(RedirectTest, WhatTheMainLoopChecksFirst) {
    tree.dir("DIR");
    tree.file("EMPTY.TXT", "");
    struct Case {
        const char* cell;
        bool notValid;
    } cases[] = {{"DIR", true}, {"", true}, {"EMPTY.TXT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        putFileCell(0, c.cell, 0);
        cursorOnCell(0);
        m.beeps = 0;
        m.sleeps.clear();
        shown.clear();
        EXPECT_EQ(print::redirectChosen(), Redraw::none);
        EXPECT_EQ(m.beeps, c.notValid ? 1 : 0);
        EXPECT_EQ(shortDelays(), c.notValid ? 11u : 0u);
        EXPECT_EQ(saw("This is not a Valid Text File!"), c.notValid);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"DIR", "EMPTY.TXT"}));
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

// The rules one byte at a time, as plainly as they can be written: what the
// fast paths of the program must agree with.
std::vector<uint8_t> plainRules(const std::vector<uint8_t>& in) {
    const settings::SettingsRecord& r = settings::record;
    const bool squeeze = r.printMode != 1;
    const int limit = r.printMode == 2 ? 2 : 1;
    std::vector<uint8_t> out;
    int run = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        uint8_t b = in[i];
        if (r.userBoxGraphicsOn && b >= 0x7F) b = print::boxTranslate(b);
        if (b == 0x0C) continue;
        if (squeeze && b == 0x0D) {
            run = std::min(run + 1, 255);
            if (run > limit) {
                if (i + 1 < in.size() && in[i + 1] == 0x0A) ++i;
                continue;
            }
        } else if (squeeze && b != 0x0A && b != ' ') {
            run = 0;
        }
        if (r.filterOn && b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) continue;
        out.push_back(b);
    }
    return out;
}

// The text rules over a whole input at once and over the same input cut
// at random places must give the same bytes, for every setting: the blocks
// of plain bytes, the CR LF shortcut and the byte-by-byte rules meet at
// the cuts and at every special byte.
TEST(TextRules, AgreeWithTheRulesByteByByteWhereverTheInputIsCut) {
    std::mt19937 rng(7);
    const uint8_t alphabet[] = {'a',  'b',  ' ',  ' ',  '\r', '\n', '\r', '\n', 0x0C, 0x1B,
                                0x09, 0x00, 0x7F, 0x80, 0xC4, 0xFF, 'z',  '\r', '\n', ' '};
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> in(1 + rng() % 3000);
        for (auto& b : in)
            b = rng() % 4 ? alphabet[rng() % sizeof alphabet] : static_cast<uint8_t>(rng());
        settings::record = settings::SettingsRecord{};
        settings::record.printMode = static_cast<uint8_t>(1 + round % 3);
        settings::record.filterOn = static_cast<uint8_t>(round / 3 % 2);
        settings::record.userBoxGraphicsOn = static_cast<uint8_t>(round / 6 % 2);
        std::vector<uint8_t> whole(in.size()), cut(in.size());
        print::TextRun a, b;
        whole.resize(
            print::textRulesRun(in.data(), static_cast<uint32_t>(in.size()), whole.data(), a));
        size_t at = 0, kept = 0;
        while (at < in.size()) {
            const size_t n = std::min<size_t>(in.size() - at, 1 + rng() % 40);
            kept +=
                print::textRulesRun(in.data() + at, static_cast<uint32_t>(n), cut.data() + kept, b);
            at += n;
        }
        cut.resize(kept);
        ASSERT_EQ(whole, cut) << "round " << round;
        ASSERT_EQ(whole, plainRules(in)) << "round " << round;
        // Nothing the rules keep is a form feed, and squeezing only drops.
        EXPECT_EQ(std::count(whole.begin(), whole.end(), 0x0C), 0);
        EXPECT_LE(whole.size(), in.size());
    }
}

}  // namespace
}  // namespace qmtest
