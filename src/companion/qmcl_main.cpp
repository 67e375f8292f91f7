// The entry of qmcl: the command line, the drives, then the companion on the
// terminal machine when someone sits at a terminal, else on the script
// machine, whose boxes become lines on standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "companion/companion.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/printer_channels.h"
#include "platform/script_machine.h"
#include "platform/terminal_machine.h"

namespace {

constexpr const char* programName = "qmcl";

void printHelp() {
    std::printf(
        "Usage: qmcl [--pdf OUT.pdf] FILE\n"
        "       qmcl --help | --version\n"
        "\n"
        "Prints one plain text file with the settings Quillmark saved last (print\n"
        "mode, header box, control codes, box characters, filter) on the first\n"
        "parallel port, then ends.\n"
        "\n"
        "  --pdf OUT.pdf  print nothing: lay out what would be sent as an Epson FX\n"
        "                 printer would print it, and write those pages to OUT.pdf\n"
        "                 (replaced only when complete; QUILLMARK_LPT is not used);\n"
        "                 - (standard output), a FIFO or a device is written\n"
        "                 straight through\n"
        "\n"
        "The words of the command line are joined without their blanks, as DOS\n"
        "does: \"qmcl my file.txt\" prints myfile.txt; quote a name that holds a\n"
        "blank. A name with '/' is a path of this system; any other name is a DOS\n"
        "path on the QUILLMARK_DRIVES drives.\n"
        "\n"
        "On a terminal a box says what went wrong and waits for a key; elsewhere\n"
        "the box is one line on standard error. Esc, Ctrl-C, SIGINT or SIGTERM stop\n"
        "the print with a form feed and the end code; a stopped --pdf printout is\n"
        "not written.\n"
        "\n"
        "Exit status: 0 printed; 1 printer not ready or out of paper, or the PDF\n"
        "cannot be written; 2 no file name, or the file cannot be opened or read;\n"
        "3 stopped.\n"
        "\n"
        "Environment:\n"
        "  QUILLMARK_LPT       the first parallel port: an lp device, a file\n"
        "                      printed to by appending, pdf:FILE for the pages as\n"
        "                      a PDF at FILE, or pdf:DIR/ for a new PDF in DIR\n"
        "                      (default /dev/lp0, else\n"
        "                      /dev/usb/lp0; without either, a PDF in the documents\n"
        "                      directory, else the home directory, named after the\n"
        "                      file and the time)\n"
        "  QUILLMARK_PDF_FORM  fanfold: PDF pages show the whole continuous form,\n"
        "                      tractor strips and perforations (default plain)\n"
        "  QUILLMARK_DRIVES    drive letters to host directories, as C=/;D=/mnt/usb\n"
        "                      (default C=/, D= the home directory, E= and on the\n"
        "                      media mounted under /media/$USER, /run/media/$USER\n"
        "                      and /mnt)\n"
        "  QUILLMARK_AUTOEXEC  the file that is the start drive's \\AUTOEXEC.BAT, whose\n"
        "                      QUILDATA line names the settings directory\n"
        "                      (default ~/.config/quillmark/autoexec.bat)\n"
        "  NO_COLOR            when set, the monochrome display's settings\n"
        "Also read: TERM and COLORTERM (what the terminal can do), XDG_CONFIG_HOME\n"
        "(default ~/.config), HOME and USER (the home drive, the documents\n"
        "directory, removable media), TMPDIR.\n");
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
    return companion::usage;
}

// What the printer model skipped in a --pdf printout, said once the
// terminal is given back.
std::string pdfPath;
std::vector<std::string> printoutNotes;
std::string printoutFault;
std::string documentsPrintout;

void sayPrintoutNotes() {
    if (!documentsPrintout.empty())
        std::fprintf(stderr, "%s: no printer: the printout is %s\n", programName,
                     companion::printable(documentsPrintout).c_str());
    if (!printoutFault.empty())
        std::fprintf(stderr, "%s: %s\n", programName, companion::printable(printoutFault).c_str());
    for (const std::string& note : printoutNotes)
        std::fprintf(stderr, "%s: %s: %s\n", programName, companion::printable(pdfPath).c_str(),
                     note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // "--" lets a name begin with dashes; before it, dashes mean an option.
    bool names = false;
    for (size_t i = 0; i < args.size() && !names; ++i) {
        if (args[i] == "--") {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            names = true;
        } else if (args[i] == "--help") {
            printHelp();
            return 0;
        } else if (args[i] == "--version") {
            std::printf("%s %s\n", programName, QM_VERSION);
            return 0;
        } else if (args[i] == "--pdf" || args[i].rfind("--pdf=", 0) == 0) {
            if (args[i] == "--pdf") {
                if (i + 1 >= args.size()) return fail("--pdf needs the name of the PDF to write");
                pdfPath = args[i + 1];
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            } else {
                pdfPath = args[i].substr(6);
            }
            if (pdfPath.empty()) return fail("--pdf needs the name of the PDF to write");
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
        } else if (args[i].rfind("--", 0) == 0) {
            return fail("unknown option \"" + companion::printable(args[i]) + "\"; try --help");
        }
    }

    std::string badEntry;
    if (!dos::configureDrives(std::getenv("QUILLMARK_DRIVES"), badEntry))
        return fail("QUILLMARK_DRIVES: malformed entry \"" + companion::printable(badEntry) +
                    "\" (expected letter=/directory, entries separated by ';')");
    const char* autoexec = std::getenv("QUILLMARK_AUTOEXEC");
    dos::setAutoexecHostPath(autoexec && *autoexec ? std::string(autoexec)
                                                   : dos::defaultAutoexecHostPath());

    companion::state.givenName = companion::joinCommandLine(args);
    companion::state.dosName = companion::dosNameFor(companion::state.givenName);
    companion::state.printout = !pdfPath.empty();

    // The printout takes the parallel port's place before the machines
    // make their channels.
    if (!pdfPath.empty()) platform::setParallelPort("pdf:" + pdfPath);

    // A terminal that cannot be taken (no terminfo entry) does not keep the
    // file from printing: the run goes on as from a script. The machines
    // are this process's, kept until its exit handlers have run.
    static platform::TerminalMachine terminal;
    static platform::ScriptMachine script;
    std::string error;
    bool onTerminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && terminal.start(error);
    if (onTerminal) {
        platform::setMachine(&terminal);
    } else {
        // Without a display to ask, the colour display's settings are used,
        // unless NO_COLOR asks for the monochrome one.
        const char* noColor = std::getenv("NO_COLOR");
        platform::video.color = !(noColor && *noColor);
        script.start();
        platform::setMachine(&script);
    }
    companion::state.waitForKey = onTerminal;
    companion::installStopSignals();

    int status = companion::companionMain();
    printoutNotes = platform::takePrintoutNotes();
    documentsPrintout = platform::takeDocumentsPrintout();
    // Why the PDF could not be made, where the box only says the printer
    // was not ready.
    if (!pdfPath.empty()) printoutFault = platform::takePrinterFault();
    std::atexit(sayPrintoutNotes);
    if (!onTerminal && !companion::state.message.empty())
        std::fprintf(stderr, "%s: %s\n", programName, companion::state.message.c_str());
    platform::exitProgram(status);
}
