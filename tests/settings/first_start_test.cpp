// The first start: the AUTOEXEC.BAT stand-in is made once, names the
// settings directory in a way the data-directory lookup finds again, and a
// file that is there is never touched.
#include "settings/first_start.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace {

using namespace qmtest;
using settings::AutoexecSetup;

// Points the program's configuration at a directory inside the test tree and puts the process
// environment back afterwards, since environment variables outlive a single test in the same
// process.
class FirstStart : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "QUILLMARK_AUTOEXEC"}) {
            const char* v = std::getenv(name);
            // Copies the value, because the pointer from getenv may no longer hold after the
            // setenv and unsetenv calls below. nullopt keeps an unset variable apart from one set
            // to an empty string, so TearDown can restore either.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        unsetenv("QUILLMARK_AUTOEXEC");
        setenv("XDG_CONFIG_HOME", tree.path("config").c_str(), 1);
    }
    void TearDown() override {
        // The mount goes before the base fixture is torn down. MNT_DETACH takes it out of the
        // directory tree even if something still holds it open.
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        MachineTest::TearDown();
    }
    // Returns false where mounting is not permitted, and records the path only after success, so
    // TearDown does not try to unmount a plain directory. One path is remembered, so a test can
    // have one such mount. The mount hides whatever the directory held before.
    bool mountTmpfs(const std::string& rel) {
        tree.dir(rel);
        if (mount("tmpfs", tree.path(rel).c_str(), "tmpfs", 0, "size=64k") != 0) return false;
        mounted_ = tree.path(rel);
        return true;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string mounted_;
};

// The drive map is the tree as C, so the settings directory is C:\config\quillmark.
TEST_F(FirstStart, CreatesTheFileTheLookupFindsTheDirectoryBy) {
    const std::string file = tree.path("config/quillmark/autoexec.bat");
    AutoexecSetup setup = settings::setUpAutoexec(file);
    ASSERT_EQ(setup.outcome, AutoexecSetup::created) << setup.problem;
    EXPECT_EQ(setup.directory, tree.path("config/quillmark"));
    EXPECT_EQ(tree.read("config/quillmark/autoexec.bat"), "SET QUILDATA=C:\\config\\quillmark\r\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // A file made with mode 0600, as mkstemp does, would give 0400 here and fail.
    EXPECT_EQ(st.st_mode & 0444, 0444u) << "an ordinary file of the user's, not a private temp";

    // The round trip: the lookup reads the line just written and splits it into a path without its
    // drive and a drive number, where A is 0 and C is 2.
    dos::setAutoexecHostPath(file);
    settings::findDataDirectory();
    EXPECT_STREQ(settings::dataDir.dataDirectory, "\\config\\quillmark");
    EXPECT_EQ(settings::dataDir.dataDrive, 2);

    // The count catches an empty directory, for which the check inside the loop would not run at
    // all.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tree.path("config/quillmark"))) {
        EXPECT_EQ(e.path().filename(), "autoexec.bat") << "nothing is left beside it";
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    tree.file("config/quillmark/autoexec.bat", "REM mine\r\n");
    EXPECT_EQ(settings::setUpAutoexec(file).outcome, AutoexecSetup::present);
    EXPECT_EQ(tree.read("config/quillmark/autoexec.bat"), "REM mine\r\n");
}

TEST_F(FirstStart, Outcomes) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string file;  // relative to the tree
        AutoexecSetup::Outcome outcome;
        std::string problem;  // a part of it
    } cases[] = {
        {"a file of another place: its directory is made, the line names the settings", [] {},
         "elsewhere/deep/a.bat", AutoexecSetup::created, ""},
        {"an existing file is left as it is",
         [&] { tree.file("config/quillmark/autoexec.bat", "@ECHO OFF\r\n"); },
         "config/quillmark/autoexec.bat", AutoexecSetup::present, ""},
        {"a dangling link is left as it is",
         [&] {
             // The link's target does not exist, so a test for the file that follows links would
             // see nothing there. The outcome must still be present.
             tree.dir("config/quillmark");
             ASSERT_EQ(symlink("nowhere", tree.path("config/quillmark/autoexec.bat").c_str()), 0);
         },
         "config/quillmark/autoexec.bat", AutoexecSetup::present, ""},
        {"a file where the directory should be", [&] { tree.file("config", "x"); },
         "config/quillmark/autoexec.bat", AutoexecSetup::failed, "cannot make"},
        {"a directory no drive reaches",
         [&] {
             // Maps C to a sibling directory, so config/quillmark lies outside every mapped drive
             // and has no DOS name to write.
             std::string bad;
             ASSERT_TRUE(dos::configureDrives(("C=" + tree.path("elsewhere")).c_str(), bad));
         },
         "config/quillmark/autoexec.bat", AutoexecSetup::failed, "no drive"},
        {"a path too long for the QUILDATA line",
         [&] { setenv("XDG_CONFIG_HOME", tree.path(std::string(70, 'x')).c_str(), 1); }, "a.bat",
         AutoexecSetup::failed, "longer than the 65 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        // Set again for each case, before arrange, because one case replaces it with a
        // 70-character name that alone exceeds the 65 allowed.
        setenv("XDG_CONFIG_HOME", tree.path("config").c_str(), 1);
        tree.dir("elsewhere");
        c.arrange();
        const std::string before = tree.exists(c.file) ? tree.read(c.file) : "";
        AutoexecSetup setup = settings::setUpAutoexec(tree.path(c.file));
        EXPECT_EQ(setup.outcome, c.outcome) << setup.problem;
        // An empty problem is found at position 0 of any string, so cases without a message pass
        // this check whatever the text.
        EXPECT_NE(setup.problem.find(c.problem), std::string::npos) << setup.problem;
        if (c.outcome == AutoexecSetup::created) {
            // Holds for elsewhere/deep/a.bat too: the directory named comes from XDG_CONFIG_HOME,
            // not from where the file lies.
            EXPECT_EQ(tree.read(c.file), "SET QUILDATA=C:\\config\\quillmark\r\n");
        } else if (c.outcome == AutoexecSetup::failed) {
            EXPECT_FALSE(tree.exists(c.file));
        } else if (!before.empty()) {
            EXPECT_EQ(tree.read(c.file), before);
        }
        // unlink removes a link itself, not its target.
        unlink(tree.path(c.file).c_str());
        std::filesystem::remove_all(tree.path("config"));
        std::filesystem::remove_all(tree.path("elsewhere"));
    }
}

// Uses a read-only mount rather than permission bits, because root, who is needed for the mount,
// is not stopped by permission bits.
TEST_F(FirstStart, AFileThatCannotBeWrittenLeavesNothing) {
    if (!mountTmpfs("config")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    // Made while the mount is still writable; otherwise the failure would come from making the
    // directory and not from writing the file.
    tree.dir("config/quillmark");
    ASSERT_EQ(mount(nullptr, mounted_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    AutoexecSetup setup = settings::setUpAutoexec(tree.path("config/quillmark/autoexec.bat"));
    EXPECT_EQ(setup.outcome, AutoexecSetup::failed);
    EXPECT_NE(setup.problem.find("cannot write"), std::string::npos) << setup.problem;
    EXPECT_FALSE(tree.exists("config/quillmark/autoexec.bat"));
    EXPECT_TRUE(std::filesystem::is_empty(tree.path("config/quillmark")));
}

TEST_F(FirstStart, AChosenAutoexecIsNeverSetUpOnTheFirstStart) {
    setenv("QUILLMARK_AUTOEXEC", tree.path("mine.bat").c_str(), 1);
    settings::ensureDefaultAutoexec("quillmark");
    EXPECT_FALSE(tree.exists("mine.bat"));
    EXPECT_FALSE(tree.exists("config"));

    // The same call without the variable does create the file, which shows that the first half
    // passed because of the variable.
    unsetenv("QUILLMARK_AUTOEXEC");
    settings::ensureDefaultAutoexec("quillmark");
    EXPECT_EQ(tree.read("config/quillmark/autoexec.bat"), "SET QUILDATA=C:\\config\\quillmark\r\n");
}

}  // namespace
