// The entry of the interactive program, both builds: the command line, the
// checks that need no screen, then the terminal machine and the program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_loop.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/terminal_machine.h"
#include "platform/variant.h"
#include "settings/first_start.h"

namespace {

// The text goes to standard output, and main calls this before its terminal check, so the help can
// be piped or redirected. Three printf calls make one page: the common start, the printer variable
// of this build, the common end.
void printHelp() {
    const char* name = variant::programName;
    // A format string with two %s, both filled with the program name; a literal percent sign added
    // to the text must be doubled.
    std::printf(
        "Usage: %s\n"
        "       %s --setup | --help | --version\n"
        "\n"
        "A full-screen file browser for printing plain text files on dot-matrix and\n"
        "line printers: mark files, then print, view, copy, move, delete or redirect\n"
        "them. It takes no arguments; press H inside for help.\n"
        "\n"
        "On its first start it creates ~/.config/quillmark/autoexec.bat, naming that\n"
        "directory as the place of the settings; --setup does only that.\n"
        "\n"
        "Environment:\n"
        "  QUILLMARK_DRIVES    drive letters to host directories, as C=/;D=/mnt/usb\n"
        "                      (default C=/, D= the home directory, E= and on the\n"
        "                      media mounted under /media/$USER, /run/media/$USER\n"
        "                      and /mnt)\n"
        "  QUILLMARK_AUTOEXEC  the file that is the start drive's \\AUTOEXEC.BAT, whose\n"
        "                      QUILDATA line names the settings directory\n"
        "                      (default ~/.config/quillmark/autoexec.bat)\n",
        name, name);
    // Exactly one printer variable is described: QUILLMARK_PRN when dosDeviceBuild is set,
    // QUILLMARK_LPT otherwise.
    if (variant::dosDeviceBuild)
        std::printf(
            "  QUILLMARK_PRN       the printer: a device or file path, cups:QUEUE for a\n"
            "                      CUPS queue, cups: for the default one (default cups:);\n"
            "                      cups-pdf:QUEUE or cups-pdf: to send each print job\n"
            "                      as PDF pages, for printers that do not understand\n"
            "                      the codes; pdf:FILE for the pages as a PDF, replaced\n"
            "                      by each job, or pdf:DIR/ for a new PDF in DIR for\n"
            "                      each job\n");
    else
        std::printf(
            "  QUILLMARK_LPT       the first parallel port: an lp device, a file printed\n"
            "                      to by appending, pdf:FILE for the pages as a PDF,\n"
            "                      replaced by each print job, or pdf:DIR/ for a new\n"
            "                      PDF in DIR for each (default /dev/lp0, else\n"
            "                      /dev/usb/lp0; without either, a PDF for each print\n"
            "                      job in the documents directory, else the home\n"
            "                      directory, named after the file and the time)\n");
    std::printf(
        "  QUILLMARK_PDF_FORM  fanfold: PDF pages show the whole continuous form\n"
        "  QUILLMARK_MOUSE     0 turns the mouse off\n"
        "  NO_COLOR            when set, the monochrome display\n"
        "Also read: TERM and COLORTERM (what the terminal can do), XDG_CONFIG_HOME\n"
        "(default ~/.config, where quillmark/ is made), HOME and USER (the home\n"
        "drive, the documents directory, removable media), TMPDIR (cups-pdf: jobs).\n");
}

// Outside text echoed in a message, with anything but printable ASCII as
// \xNN, so that it cannot act on the terminal.
std::string shown(const std::string& text) {
    std::string out;
    // The bytes are taken as unsigned: where plain char is signed, 0xC3 would turn negative and
    // print as a run of F digits. As it is, the UTF-8 bytes C3 A9 come out as \xC3\xA9.
    for (unsigned char c : text) {
        // Space (0x20) to tilde (0x7E) pass unchanged; DEL (0x7F) is a control character and is
        // escaped with the rest.
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // An escape takes four characters and the NUL, so eight bytes are enough.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Only prints and hands back exit status 2; the caller must return it to stop the program. The
// message is an argument, not the format, so percent signs in it are harmless, but it is not
// escaped here: main passes the drive entry through shown() first.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", variant::programName, message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            printHelp();
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s %s\n", variant::programName, QM_VERSION);
            return 0;
        }
        // Only a lone --setup gets past this point; "--help extra" has argc 3 and ends here with
        // status 2.
        if (argc != 2 || std::strcmp(argv[1], "--setup") != 0)
            return fail("takes no arguments; try --help");
    }
    // Here argc is 1 or 2, and 2 can only mean --setup.
    const bool setupOnly = argc == 2;
    // Both ends are needed: with output piped to a pager, input is still a terminal but the start
    // is refused. --setup is exempt, so it can run from a script.
    if (!setupOnly && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)))
        return fail("standard input and output must be a terminal");

    std::string badEntry;
    // Done before the --setup branch, so a malformed drive list stops --setup as well.
    if (!dos::configureDrives(std::getenv("QUILLMARK_DRIVES"), badEntry))
        return fail("QUILLMARK_DRIVES: malformed entry \"" + shown(badEntry) +
                    "\" (expected letter=/directory, entries separated by ';')");
    if (setupOnly) return settings::setUpAutoexecCommand(variant::programName);
    settings::ensureDefaultAutoexec(variant::programName);
    const char* autoexec = std::getenv("QUILLMARK_AUTOEXEC");
    // A variable that is set but empty counts as unset and gives the default path.
    dos::setAutoexecHostPath(autoexec && *autoexec ? std::string(autoexec)
                                                   : dos::defaultAutoexecHostPath());

    // The machine of this process, kept until its exit handlers have run;
    // tests make machines of their own and never come here.
    static platform::TerminalMachine terminal;
    std::string error;
    // A failed start returns before the machine is installed, with the reason on standard error.
    if (!terminal.start(error)) return fail(error);
    // Must come before runProgram, whose start-up sets up the video and the mouse at once.
    platform::setMachine(&terminal);
    int status = app::runProgram();
    platform::exitProgram(status);
}
