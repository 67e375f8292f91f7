// Setting a user up on the first start: the file that stands for the start
// drive's AUTOEXEC.BAT, with a QUILDATA line naming the user's settings
// directory, so that settings are kept there wherever the program starts.
#pragma once

#include <string>

namespace settings {

struct AutoexecSetup {
    enum Outcome { present, created, failed };
    Outcome outcome = present;
    std::string file;       // the host file
    std::string directory;  // the host settings directory it names
    std::string line;       // "SET QUILDATA=C:\...", without the CR LF
    std::string problem;    // why nothing was created (failed)
};

// The settings directory: $XDG_CONFIG_HOME/quillmark, or ~/.config/quillmark
// when XDG_CONFIG_HOME is not an absolute path.
std::string defaultSettingsHostDirectory();

// Creates `file` holding one QUILDATA line for the default settings
// directory, making the directory and the file's own directory first. The
// line names the directory by the first drive of the drive map that reaches
// it; a file is written only when that DOS path fits the 65 characters a
// QUILDATA value holds and leads back to the directory. A file that exists,
// even as a dangling link, is left as it is (present); the new one appears
// whole or not at all. Needs the drives configured.
AutoexecSetup setUpAutoexec(const std::string& file);

// The first start: sets up the default file when QUILLMARK_AUTOEXEC is not
// set. When it could not, firstStartNotice says so and where the settings
// are kept, for the screen.
void ensureDefaultAutoexec(const char* programName);
extern std::string firstStartNotice;

// Where the settings are kept when the default file is not there (it could
// not be written, the QUILDATA line being too long for the settings
// directory's DOS path): that directory all the same, by a DOS path that
// leads back to it. Empty when QUILLMARK_AUTOEXEC is set, or no drive
// reaches the directory.
std::string defaultSettingsDosPath();

// `--setup`: sets up QUILLMARK_AUTOEXEC's file, or the default one, and says
// what it did on standard output. The exit status: 0 done or already there,
// 1 not possible.
int setUpAutoexecCommand(const char* programName);

}  // namespace settings
