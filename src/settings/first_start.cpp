// The first start of an installed program: without this the settings would
// be kept in whatever directory the program happened to start in.
#include "settings/first_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

namespace settings {

namespace {

// A QUILDATA value holds 65 characters, the drive letter among them and the
// colon not.
constexpr size_t maxValueChars = 65;

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p: every missing directory of `path`; false with errno set when one
// cannot be made or a name on the way is not a directory.
bool makeDirectories(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    std::string parent = parentOf(path);
    if (parent != path && !makeDirectories(parent)) return false;
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The DOS path of a host directory: the first mapped drive, from C, whose
// root holds it, '\' between the names.
std::string dosPathOf(const std::string& directory) {
    for (uint8_t drive = 2; drive < 26; ++drive) {
        if (!dos::driveMapped(drive)) continue;
        char letter = static_cast<char>('A' + drive);
        std::string rootSpec = std::string(1, letter) + ":\\";
        std::string root = dos::hostPath(rootSpec.c_str());
        if (root.empty()) continue;
        std::string rest;
        if (root == "/") {
            rest = directory;
        } else if (directory.compare(0, root.size(), root) == 0 && directory.size() > root.size() &&
                   directory[root.size()] == '/') {
            rest = directory.substr(root.size());
        } else {
            continue;
        }
        for (char& c : rest)
            if (c == '/') c = '\\';
        return std::string(1, letter) + ":" + rest;
    }
    return {};
}

// Writes the whole file beside its place, then links it in: link() never
// replaces a file that appeared meanwhile.
bool writeNew(AutoexecSetup& setup) {
    std::string text = setup.line + "\r\n";
    std::string temp = setup.file + ".new-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int saved = errno;
    // mkstemp makes the file 0600; the file is the user's like any other.
    mode_t mask = umask(0);
    umask(mask);
    if (written && fchmod(fd, 0666 & ~mask) != 0) written = false, saved = errno;
    if (close(fd) != 0 && written) written = false, saved = errno;
    if (written && link(temp.c_str(), setup.file.c_str()) != 0) {
        saved = errno;
        written = false;
        if (saved == EEXIST) setup.outcome = AutoexecSetup::present;
    }
    unlink(temp.c_str());
    errno = saved;
    return written;
}

AutoexecSetup failedWith(AutoexecSetup setup, const std::string& problem) {
    setup.outcome = AutoexecSetup::failed;
    setup.problem = problem;
    return setup;
}

}  // namespace

std::string defaultSettingsHostDirectory() {
    return parentOf(dos::defaultAutoexecHostPath());
}

std::string firstStartNotice;

namespace {
// The settings directory's DOS path where a drive leads back to it.
std::string reachableSettingsDosPath() {
    const std::string dir = defaultSettingsHostDirectory();
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    const std::string dosPath = dosPathOf(dir);
    if (dosPath.empty() || !sameFile(dos::hostPath(dosPath.c_str()), dir)) return {};
    return dosPath;
}
}  // namespace

std::string defaultSettingsDosPath() {
    const char* chosen = std::getenv("QUILLMARK_AUTOEXEC");
    if ((chosen && *chosen) || dos::autoexecHostPath() != dos::defaultAutoexecHostPath()) return {};
    return reachableSettingsDosPath();
}

AutoexecSetup setUpAutoexec(const std::string& file) {
    AutoexecSetup setup;
    setup.file = file;
    setup.directory = defaultSettingsHostDirectory();
    struct stat st;
    if (lstat(file.c_str(), &st) == 0) return setup;

    for (const std::string& dir : {setup.directory, parentOf(file)}) {
        if (!makeDirectories(dir))
            return failedWith(setup, "cannot make " + dir + ": " + std::strerror(errno));
    }
    std::string dosPath = dosPathOf(setup.directory);
    if (dosPath.empty() || !sameFile(dos::hostPath(dosPath.c_str()), setup.directory))
        return failedWith(setup, "no drive of QUILLMARK_DRIVES reaches " + setup.directory);
    if (dosPath.size() - 1 > maxValueChars)
        return failedWith(setup, dosPath + " is longer than the 65 characters a QUILDATA line " +
                                     "holds; set XDG_CONFIG_HOME to a shorter directory");
    setup.line = "SET QUILDATA=" + dosPath;
    setup.outcome = AutoexecSetup::created;
    if (!writeNew(setup) && setup.outcome != AutoexecSetup::present)
        return failedWith(setup, "cannot write " + file + ": " + std::strerror(errno));
    return setup;
}

void ensureDefaultAutoexec(const char* programName) {
    const char* chosen = std::getenv("QUILLMARK_AUTOEXEC");
    if (chosen && *chosen) return;
    AutoexecSetup setup = setUpAutoexec(dos::defaultAutoexecHostPath());
    if (setup.outcome != AutoexecSetup::failed) return;
    // Said on the screen, once the program has it: written here it would
    // only be seen after the program ends.
    (void)programName;
    firstStartNotice =
        reachableSettingsDosPath().empty()
            ? "Settings are kept in the start directory: " + setup.problem
            : "Settings are kept in " + setup.directory + " all the same: " + setup.problem;
}

int setUpAutoexecCommand(const char* programName) {
    const char* chosen = std::getenv("QUILLMARK_AUTOEXEC");
    AutoexecSetup setup =
        setUpAutoexec(chosen && *chosen ? std::string(chosen) : dos::defaultAutoexecHostPath());
    switch (setup.outcome) {
        case AutoexecSetup::present:
            std::printf("%s exists; left as it is\n", setup.file.c_str());
            return 0;
        case AutoexecSetup::created:
            std::printf("Created %s: settings are kept in %s\n", setup.file.c_str(),
                        setup.directory.c_str());
            return 0;
        case AutoexecSetup::failed:
            break;
    }
    std::fprintf(stderr, "%s: %s\n", programName, setup.problem.c_str());
    return 1;
}

}  // namespace settings
