// The companion's run on the test machine: the saved settings honoured as
// the print job honours them, its own pages, Esc and stop signals, the usage
// and printer boxes on a terminal and from a script, and the name taken from
// the command line.
#include "companion/companion.h"

#include <csignal>
#include <string>
#include <vector>

#include "browser/cells.h"
#include "print/print_job.h"
#include "print/print_support.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace qmtest {
namespace {

using namespace printing;
using platform::keys::esc;
using settings::record;

// One row of a framed box, `width` cells wide, the text from its third cell.
std::string boxRow(const std::string& text, int width) {
    return "║ " + text + std::string(static_cast<size_t>(width - 3) - text.size(), ' ') + "║";
}
std::string boxEdge(bool top, int width) {
    std::string out = top ? "╔" : "╚";
    for (int i = 0; i < width - 2; ++i) out += "═";
    return out + (top ? "╗" : "╝");
}
std::string boxPicture(const std::vector<std::string>& lines, int width) {
    std::string out = boxEdge(true, width);
    for (const std::string& l : lines) {
        out += '\n';
        out += boxRow(l, width);
    }
    return out + "\n" + boxEdge(false, width);
}

class CompanionTest : public MachineTest {
  protected:
    // The record as the interactive program left it in the settings file
    // (the fallback place: the start directory).
    void saveSettings(const settings::SettingsRecord& r, const std::string& rel = "quil5.dat") {
        tree.file(rel, std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
    }

    int run(const std::string& name, bool terminal = true) {
        companion::state.givenName = name;
        companion::state.dosName = companion::dosNameFor(name);
        companion::state.waitForKey = terminal;
        return companion::companionMain();
    }
};

// ---- The same bytes as the interactive job ----------------------------------------

TEST_F(CompanionTest, SavedSettingsPrintAsTheInteractiveJobPrintsThem) {
    struct Case {
        const char* what;
        uint8_t headerOff;
        Bytes file;
    };
    // Blank runs, controls, a form feed, box graphics and a line past 80
    // columns; long enough to turn pages where both page ends agree.
    Bytes mixed = "\xC9\xCD\xBB title\r\n\r\n\r\n  \r\nbody\x01\x1B\x0C text\t end\r\n" +
                  std::string(85, 'x') + "\r\n\r\n\x82" + "nd\r\n";
    const Case cases[] = {
        {"header on, one page", 0, mixed + numberedLines(1, 30)},
        {"header off, several pages", 1, mixed + numberedLines(1, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        m.lptBytes.clear();
        settings::SettingsRecord saved;
        saved.printMode = 3;
        saved.filterOn = 1;
        saved.imitateOn = 1;
        saved.userBoxGraphicsOn = 1;
        saved.headerOff = c.headerOff;
        saved.initCode[0] = 0x12;  // a code of the user's own
        saved.initCode[1] = 0xFF;
        tree.file("autoexec.bat", "SET QUILDATA=C:\\DATA\r\n");
        saveSettings(saved, "DATA/quil5.dat");
        tree.file("A.TXT", c.file);

        ASSERT_EQ(run("A.TXT"), companion::printed);
        Bytes fromCompanion = bytesOf(m.lptBytes);
        ASSERT_EQ(fromCompanion.substr(0, 1), "\x12");

        freshState();
        m.lptBytes.clear();
        settings::startUpSettings();
        putFileCell(0, "A.TXT", browser::statusMarked);
        cursorOnCell(0);
        print::printJob();
        EXPECT_EQ(escaped(fromCompanion), escaped(bytesOf(m.lptBytes)));
    }
}

// ---- Pages ----------------------------------------------------------------------------

TEST_F(CompanionTest, WithTheHeaderLaterPagesHoldFiftyFourLines) {
    settings::SettingsRecord saved;
    saved.imitateOn = 1;
    saveSettings(saved);
    const platform::DateTime fileTime{1990, 11, 2, 9, 41, 0};
    tree.file("PAGES.TXT", numberedLines(1, 200), fileTime);

    ASSERT_EQ(run("pages.txt"), companion::printed);
    EXPECT_EQ(m.beeps, 0) << "no AUTOEXEC.BAT, no data directory: silently";
    std::vector<Piece> expected = {{"setup codes", setupCodes('P', true)}};
    add(expected, headerBox("pages.txt", m.clock, fileTime));
    add(expected, {{"page 1: 55 lines", numberedLines(1, 55)},
                   {"page end 1", formFeed},
                   {"page 2: 54 lines", numberedLines(56, 109)},
                   {"page end 2", formFeed},
                   {"page 3: 54 lines", numberedLines(110, 163)},
                   {"page end 3", formFeed},
                   {"page 4", numberedLines(164, 200)},
                   {"end of file", formFeed},
                   {"end code", endCode}});
    EXPECT_TRUE(streamIs(bytesOf(m.lptBytes), expected));
}

// ---- Stopping ---------------------------------------------------------------------------

TEST_F(CompanionTest, EscOrAStopSignalEndsThePrintAtOnce) {
    settings::SettingsRecord saved;
    saved.headerOff = 1;
    const Bytes setup = setupCodes();
    const size_t fifthTextByte = setup.size() + 4;
    struct Case {
        const char* what;
        bool terminal;
        bool bySignal;
    };
    const Case cases[] = {
        {"Esc on a terminal", true, false},
        {"SIGTERM from a script", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        m.lptBytes.clear();
        saveSettings(saved);
        tree.file("A.TXT", numberedLines(1, 100));
        if (c.bySignal) {
            companion::installStopSignals();
            // Raised just before the fifth byte of text goes out.
            m.lptStatus = [&](size_t sent) {
                if (sent == fifthTextByte) std::raise(SIGTERM);
                return uint8_t{0x98};
            };
        } else {
            m.keyAtLptByte(fifthTextByte, esc);
        }
        fillScreen('.', 0x07);
        const int waitsBefore = m.waits;

        EXPECT_EQ(run("A.TXT", c.terminal), companion::stopped);
        EXPECT_TRUE(streamIs(bytesOf(m.lptBytes), {{"setup codes", setup},
                                                   {"text to the key", "line "},
                                                   {"form feed", formFeed},
                                                   {"end code", endCode}}));
        EXPECT_EQ(m.waits, waitsBefore) << "nothing is asked";
        EXPECT_EQ(screenText(10, 15, 7, 51), screenText(0, 0, 7, 51)) << "window taken away";
        m.lptStatus = [](size_t) { return uint8_t{0x98}; };
    }
    // The second signal would end the program as before.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// ---- Boxes ----------------------------------------------------------------------------------

TEST_F(CompanionTest, NoFileToPrintShowsTheUsageBoxUntilAKey) {
    tree.file("A.TXT", "text\r\n");
    for (const char* name : {"", "MISSING.TXT"}) {
        SCOPED_TRACE(name);
        freshState();
        fillScreen('.', 0x07);
        std::string shown;
        uint8_t colour = 0;
        m.then([&] {
             shown = screenText(16, 0, 9, 61);
             colour = attrAt(17, 2);
         }).type("x");

        EXPECT_EQ(run(name), companion::usage);
        // A name that cannot be opened: the row under the title says why.
        const std::string why = *name ? "No such file or directory" : "";
        EXPECT_EQ(shown, boxPicture({"Quillmark Command Line Companion.", why,
                                     "SYNTAX:", "QMCL [filename]", "", "Press a Key", ""},
                                    61));
        EXPECT_EQ(colour, record.hiliteColor);
        EXPECT_EQ(m.pendingEvents(), 0u);
        EXPECT_EQ(screenText(10, 0, 15, 80), screenText(0, 0, 15, 80)) << "screen given back";
        EXPECT_TRUE(m.lptBytes.empty());
    }
}

TEST_F(CompanionTest, FromAScriptABoxIsOneLineAndNothingWaits) {
    struct Case {
        const char* name;
        uint8_t port;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"", 0x98, companion::usage, "Quillmark Command Line Companion.  SYNTAX: QMCL [filename]"},
        {"NO\x1B[2J.TXT", 0x98, companion::usage,
         "cannot open \"NO\\x1B[2J.TXT\": No such file or directory.  SYNTAX: QMCL [filename]"},
        {"A.TXT", 0x00, companion::printerTrouble, "Printer not ready!"},
        // Read while it grows by what it prints, the printer's own file would never end.
        {"OUT.PRN", 0x98, companion::usage,
         "\"OUT.PRN\" is the printer's own output file; printing it would never end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        tree.file("A.TXT", "text\r\n");
        tree.file("OUT.PRN", "earlier output\r\n");
        m.printerOutputFile = tree.path("OUT.PRN");
        m.lptStatus = [&](size_t) { return c.port; };
        EXPECT_EQ(run(c.name, false), c.status);
        EXPECT_EQ(companion::state.message, c.line);
        EXPECT_EQ(m.waits, 0);
        EXPECT_TRUE(m.lptBytes.empty());
    }
}

TEST_F(CompanionTest, PrinterTroubleShowsItsBoxAndSendsNoMore) {
    settings::SettingsRecord saved;
    saved.headerOff = 1;
    const Bytes setup = setupCodes();
    struct Case {
        const char* what;
        size_t failsFrom;  // bytes accepted before the port fails
        uint8_t port;
        const char* text;
        Bytes printed;
    };
    const Case cases[] = {
        {"not ready at the start", 0, 0x00, "Printer not ready!", ""},
        {"out of paper at the start", 0, 0x20, "Printer out of Paper!", ""},
        {"off line in the middle", setup.size() + 3, 0x00, "Printer not ready!", setup + "lin"},
        {"paper out in the middle", setup.size() + 3, 0x20, "Printer out of Paper!", setup + "lin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        m.lptBytes.clear();
        saveSettings(saved);
        tree.file("A.TXT", numberedLines(1, 10));
        m.lptStatus = [&](size_t sent) { return sent < c.failsFrom ? uint8_t{0x98} : c.port; };
        fillScreen('.', 0x07);
        std::string shown;
        uint8_t colour = 0;
        m.then([&] {
             shown = screenText(18, 0, 7, 61);
             colour = attrAt(19, 2);
         }).type("x");

        EXPECT_EQ(run("A.TXT"), companion::printerTrouble);
        EXPECT_EQ(
            shown,
            boxPicture({"Quillmark Command Line Companion", "", c.text, "", "Press a Key"}, 61));
        EXPECT_EQ(colour, record.normalColor);
        EXPECT_EQ(escaped(bytesOf(m.lptBytes)), escaped(c.printed)) << "no form feed, no end code";
        EXPECT_EQ(screenText(10, 0, 15, 80), screenText(0, 0, 15, 80)) << "screen given back";
    }
}

TEST_F(CompanionTest, PrintingWindowShowsTheNameAsGiven) {
    tree.file("A.TXT", numberedLines(1, 3));
    std::string shown;
    m.lptStatus = [&](size_t sent) {
        if (sent == 20) shown = screenText(10, 15, 7, 51);
        return uint8_t{0x98};
    };
    ASSERT_EQ(run("a.txt"), companion::printed);
    EXPECT_EQ(
        shown,
        boxPicture({"", "Quillmark Command Line Companion   Printing...", "", "a.txt", ""}, 51));
}

// ---- The name from the command line ----------------------------------------------------------

TEST_F(CompanionTest, TheNameFromTheCommandLine) {
    struct Join {
        std::vector<std::string> args;
        std::string name;
    };
    const Join joins[] = {
        {{}, ""},
        {{"file.txt"}, "file.txt"},
        {{"my", "file.txt"}, "myfile.txt"},
        {{"my file.txt"}, "my file.txt"},  // quoted: the blank belongs to the name
        {{"c:\\docs\\", "long", "name.txt"}, "c:\\docs\\longname.txt"},
    };
    for (const Join& j : joins) EXPECT_EQ(companion::joinCommandLine(j.args), j.name);

    tree.file("SUB/B.TXT", "b");
    struct Resolve {
        std::string given;
        std::string dos;
    };
    const Resolve names[] = {
        {"B.TXT", "B.TXT"},  // a DOS name stays as it is
        {"sub\\b.txt", "sub\\b.txt"},
        {"C:/SUB/B.TXT", "C:/SUB/B.TXT"},  // a drive letter: a DOS path
        {"SUB/b.txt",
         "C:\\SUB\\b.txt"},  // a host path (as the host spells it), from the working directory
        {tree.path("SUB/b.txt"), "C:\\SUB\\b.txt"},
        {tree.path("SUB/../SUB/./b.txt"), "C:\\SUB\\b.txt"},
        {tree.path("SUB") + "/", ""},  // ends in '/': a directory
        {"/etc/passwd", ""},           // on no drive: nothing is printed in its place
        {"nowhere/b.txt", ""},
    };
    for (const Resolve& r : names) EXPECT_EQ(companion::dosNameFor(r.given), r.dos) << r.given;

    // The header box names the file as the file list does, by its DOS
    // name, whatever path named it: a long name by its alias, not a DOS
    // path cut to the box.
    tree.file("SUB/a long report name.txt", "r");
    const struct {
        std::string given, header;
    } headers[] = {
        {tree.path("SUB/B.TXT"), "B.TXT"},
        {"sub\\b.txt", "B.TXT"},
        {tree.path("SUB/a long report name.txt"), "ALONGR~1.TXT"},
    };
    for (const auto& h : headers) {
        m.lptBytes.clear();
        ASSERT_EQ(run(h.given, false), companion::printed) << h.given;
        EXPECT_EQ(
            escaped(bytesOf(m.lptBytes).substr(bytesOf(m.lptBytes).find("\xB3 Filename:"), 78)),
            escaped("\xB3 Filename:     \xB3 " + h.header + std::string(59 - h.header.size(), ' ') +
                    "\xB3"))
            << h.given;
    }

    // A name given in UTF-8 is taken in code page 437, for the file and for
    // the header box: résumé.txt, é as 82h, whose DOS name has É (90h).
    tree.file("r\xC3\xA9sum\xC3\xA9.txt", "cv\r\n");
    EXPECT_EQ(companion::dosNameFor("r\xC3\xA9sum\xC3\xA9.txt"), "r\x82sum\x82.txt");
    EXPECT_EQ(companion::dosNameFor(tree.path("r\xC3\xA9sum\xC3\xA9.txt")), "C:\\r\x82sum\x82.txt");
    m.lptBytes.clear();
    ASSERT_EQ(run("r\xC3\xA9sum\xC3\xA9.txt", false), companion::printed);
    const Bytes printed = bytesOf(m.lptBytes);
    EXPECT_NE(printed.find("\xB3 R\x90SUM\x90.TXT "), std::string::npos) << escaped(printed);
    EXPECT_NE(printed.find("cv\r\n"), std::string::npos) << escaped(printed);
}

}  // namespace
}  // namespace qmtest
