// The temporary drive tree and the fixture that stands every test on a fresh
// program state, a fresh test machine and its own drive C.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/dos.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace qmtest {

TempTree::TempTree() {
    std::string pattern = (fs::temp_directory_path() / "quillmark-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a string of
    // its own that can be changed.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Drive mapping compares resolved paths, so the root is kept resolved.
    root_ = fs::canonical(pattern).string();
}

// File errors go into ec, because an exception must not leave a destructor.
TempTree::~TempTree() {
    std::error_code ec;
    // Tests may leave read-only entries behind; make the tree removable.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The rights are added before the iterator steps on, which is when it goes down into the
        // directory. Directories are enough, since removing an entry needs write permission on the
        // directory that holds it.
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& rel) const {
    return rel.empty() ? root_ : root_ + "/" + rel;
}

void TempTree::file(const std::string& rel, std::string_view contents,
                    std::optional<platform::DateTime> mtime) {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    {
        // The inner block closes the file before its time is set; a write flushed later would
        // change the time again.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }
    if (mtime) {
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so March 1991 is stored as 91 and 2.
        tm.tm_year = mtime->year - 1900;
        tm.tm_mon = mtime->month - 1;
        tm.tm_mday = mtime->day;
        tm.tm_hour = mtime->hour;
        tm.tm_min = mtime->minute;
        tm.tm_sec = mtime->second;
        // Lets mktime work out from the local time zone whether summer time applies.
        tm.tm_isdst = -1;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
}

void TempTree::dir(const std::string& rel) {
    fs::create_directories(path(rel));
}

std::string TempTree::read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempTree::exists(const std::string& rel) const {
    std::error_code ec;
    return fs::exists(path(rel), ec);
}

// Makes the directory if needed and goes into it, while drive C is always the root of the tree, so
// a test can start below the root.
void TempTree::enter(const std::string& relDir) {
    dir(relDir);
    if (chdir(path(relDir).c_str()) != 0) throw std::runtime_error("chdir failed");
    std::string bad;
    std::string drives = "C=" + root_;
    if (!dos::configureDrives(drives.c_str(), bad)) throw std::runtime_error("bad drive " + bad);
    dos::setAutoexecHostPath(path("autoexec.bat"));
}

// ---- Fixture ------------------------------------------------------------------

void MachineTest::SetUp() {
    // With a null buffer getcwd allocates the string itself, so it has to be freed here.
    char* cwd = getcwd(nullptr, 0);
    if (cwd) {
        savedCwd_ = cwd;
        std::free(cwd);
    }
    platform::setMachine(&m);
    platform::resetAllState();
    tree.enter();
}

// For tests that restart the program between cases. Files already written stay, and nothing here
// clears the script or counters of m.
void MachineTest::freshState(const std::string& relDir) {
    platform::resetAllState();
    tree.enter(relDir);
}

void MachineTest::TearDown() {
    // Must happen before the tree is destroyed with the fixture, or the process would be left in a
    // removed directory.
    if (!savedCwd_.empty() && chdir(savedCwd_.c_str()) != 0) {
        ADD_FAILURE() << "could not return to " << savedCwd_;
    }
    // The machine is a member of the fixture, so the platform must not keep a pointer to it.
    platform::setMachine(nullptr);
}

}  // namespace qmtest
