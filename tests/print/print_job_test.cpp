// The print job's byte stream: the per-byte rules, pages, line numbers, the
// header at the top of each file, the choice of files, and printer trouble.
#include "print/print_job.h"

#include <string>
#include <vector>

#include "browser/cells.h"
#include "print/print_support.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace qmtest {
namespace {

using namespace printing;
using platform::keys::enter;
using platform::keys::esc;
using settings::record;

// Runs whole print jobs against a simulated printer and compares the bytes it received, piece by
// piece, with the expected stream. A test makes its settings, puts files into list cells, queues
// keys and screen checks, and then calls printJob, which uses them up while it runs. Printer
// trouble comes from a status function that is given the number of bytes sent so far, so a refusal
// can be placed at an exact byte. The machine collects bytes across jobs, so tests that print more
// than once clear them or replace the machine.
class PrintJobTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        record.headerOff = 1;
    }

    // The files, each in a marked cell from the first on, printed as one job.
    Bytes printMarked(const std::vector<std::pair<std::string, Bytes>>& files) {
        // The order of the vector becomes the order of the cells, and so the order of printing.
        // Marked cells spare the job the question for a name.
        for (size_t i = 0; i < files.size(); ++i) {
            tree.file(files[i].first, files[i].second);
            putFileCell(static_cast<int>(i), files[i].first.c_str(), browser::statusMarked);
        }
        cursorOnCell(0);
        print::printJob();
        return bytesOf(m.lptBytes);
    }
};

// ---- The rules each byte passes --------------------------------------------------

struct RuleCase {
    const char* what;
    Bytes file;
    uint8_t mode;
    bool filter;
    bool box;
    // The text alone; the setup codes, the form feed at the end of the file and the end code are
    // added in the comparison.
    Bytes printed;
};

// The modes differ in how many line feeds in a row may pass: without limit in mode 1, two in mode
// 2, one in mode 3. In "a\n\n\n\nb" mode 2 thus keeps the end of line a and one empty line.
// Characters that the filter drops do not interrupt such a run, while characters that are sent do.
TEST_F(PrintJobTest, EachByteFollowsThePrintRules) {
    // Some strings are split after a hex escape because the escape takes in every hex digit that
    // follows: "\x7F" joined directly to "c" would be read as one number.
    const RuleCase cases[] = {
        {"mode 1 CR LF: empty lines keep only their LF", "a\r\n\r\n\r\n\r\nb\r\n", 1, true, false,
         "a\r\n\n\n\nb\r\n"},
        {"mode 2 CR LF: one empty line kept", "a\r\n\r\n\r\n\r\nb\r\n", 2, true, false,
         "a\r\n\nb\r\n"},
        {"mode 3 CR LF: no empty line", "a\r\n\r\n\r\n\r\nb\r\n", 3, true, false, "a\r\nb\r\n"},
        {"mode 1 LF only", "a\n\n\n\nb\n", 1, true, false, "a\n\n\n\nb\n"},
        {"mode 2 LF only", "a\n\n\n\nb\n", 2, true, false, "a\n\nb\n"},
        {"mode 3 LF only", "a\n\n\n\nb\n", 3, true, false, "a\nb\n"},
        {"mode 3: a line of blanks counts as empty, its LF goes", "a\r\n   \r\n\r\nb", 3, true,
         false, "a\r\n   \rb"},
        {"filter on: ESC dropped, the blank run goes on", "x\n\n\x1B\n\ny\n", 2, true, false,
         "x\n\ny\n"},
        {"filter off: ESC sent and ends the blank run", "x\n\n\x1B\n\ny\n", 2, false, false,
         "x\n\n\x1B\n\ny\n"},
        {"filter keeps TAB, drops other controls",
         "a\tb\x01\x7F"
         "c\r\n",
         1, true, false,
         "a\tb\x7F"
         "c\r\n"},
        {"a form feed of the file never reaches the printer",
         "a\x0C"
         "b\n",
         1, false, false, "ab\n"},
        {"single box with user characters", "\xDA\xC4\xC2\xBF\n\xB3\xC5\xB4\xC3\n\xC0\xC1\xD9\n", 1,
         true, true, "+-++\n|+++\n+++\n"},
        {"double box with user characters", "\xC9\xCD\xBB\n\xBA \xBA\n\xC8\xCD\xBC\n", 1, true,
         true, "+-+\n| |\n+-+\n"},
        {"7Fh and an accented letter become the other-character", "\x7F\x82\n", 1, true, true,
         "##\n"},
        {"IBM box graphics pass as they are", "\xC9\xCD\x82\n", 1, true, false, "\xC9\xCD\x82\n"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings of the case follow the reset, and headerOff is set again although SetUp
        // already did so.
        freshState();
        m.lptBytes.clear();
        record.headerOff = 1;
        record.printMode = c.mode;
        record.filterOn = c.filter;
        record.userBoxGraphicsOn = c.box;
        EXPECT_TRUE(streamIs(printMarked({{"A.TXT", c.file}}), {{"setup codes", setupCodes()},
                                                                {"text", c.printed},
                                                                {"end of file", formFeed},
                                                                {"end code", endCode}}));
    }
}

// Shows the order of the two steps: the box character is replaced first and the filter looks at
// the result. The other way round, 01h would reach the printer.
TEST_F(PrintJobTest, UserBoxCharacterBelowBlankIsFilteredLikeAnyControl) {
    record.userBoxGraphicsOn = 1;
    // One entry serves both the single and the double horizontal line, which is why C4h and CDh
    // both vanish from the text.
    record.userBoxChars[6] = 0x01;  // horizontal line
    EXPECT_TRUE(streamIs(printMarked({{"A.TXT",
                                       "a\xC4\xCD"
                                       "b\n"}}),
                         {{"setup codes", setupCodes()},
                          {"text", "ab\n"},
                          {"end of file", formFeed},
                          {"end code", endCode}}));
}

// ---- Lines and pages -----------------------------------------------------------

TEST_F(PrintJobTest, ALineOverEightyColumnsCountsTwice) {
    // With imitate on every 60th counted line ends in a form feed: an 85-
    // column line and an 80-column one (its CR is the 81st column) each count
    // as two, a 79-column one as one, so the page is full after the 58th line
    // of the file.
    record.imitateOn = 1;
    Bytes wide85 = Bytes(85, 'w') + "\r\n", wide80 = Bytes(80, 'v') + "\r\n",
          narrow79 = Bytes(79, 'n') + "\r\n";
    Bytes page1 = wide85 + wide80 + narrow79 + numberedLines(1, 55);
    Bytes rest = numberedLines(56, 57);
    EXPECT_TRUE(
        streamIs(printMarked({{"A.TXT", page1 + rest}}), {{"setup codes", setupCodes('P', true)},
                                                          {"page 1", page1},
                                                          {"page end", formFeed},
                                                          {"page 2", rest},
                                                          {"end of file", formFeed},
                                                          {"end code", endCode}}));
}

struct PageCase {
    const char* what;
    bool header;
    bool imitate;
    // The header's five lines come off the first page alone; later pages hold 60 lines again.
    int firstPageLines;
};

TEST_F(PrintJobTest, PagesHoldSixtyCountedLines) {
    const platform::DateTime fileTime{1991, 3, 7, 9, 41, 0};
    const PageCase cases[] = {
        {"no header, imitate", false, true, 60},
        {"header counts five, imitate", true, true, 55},
        {"no header, skip perforation", false, false, 60},
        {"header, skip perforation", true, false, 55},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        m.lptBytes.clear();
        record.headerOff = c.header ? 0 : 1;
        record.imitateOn = c.imitate;
        // The time is given explicitly because the header box prints it.
        tree.file("A.TXT", numberedLines(1, 130), fileTime);
        putFileCell(0, "A.TXT", browser::statusMarked);
        cursorOnCell(0);
        print::printJob();

        int p1 = c.firstPageLines, p2 = p1 + 60;
        // With imitate off no byte is sent between pages, and the setup codes differ instead. The
        // form feed at the end of the file comes in both settings.
        const Bytes pageEnd = c.imitate ? formFeed : Bytes();
        std::vector<Piece> expected = {{"setup codes", setupCodes('P', c.imitate)}};
        if (c.header) add(expected, headerBox("A.TXT", m.clock, fileTime));
        add(expected, {{"page 1", numberedLines(1, p1)},
                       {"page 1 end", pageEnd},
                       {"page 2", numberedLines(p1 + 1, p2)},
                       {"page 2 end", pageEnd},
                       {"page 3", numberedLines(p2 + 1, 130)},
                       {"end of file", formFeed},
                       {"end code", endCode}});
        EXPECT_TRUE(streamIs(bytesOf(m.lptBytes), expected));
    }
}

TEST_F(PrintJobTest, LineNumbersInBothBuilds) {
    // The parallel-port build sends a CR ahead of every number; after the
    // last line end no number stands alone. Mode 2 numbers only the line
    // ends it keeps.
    record.lineNumbersOn = 1;
    record.printMode = 2;
    // Mode 2 keeps one of the three empty lines, so the numbers run 1, 2, 3 without a gap where
    // the other two were dropped.
    const Bytes file = "a\r\n\r\n\r\n\r\nb\r\n";
    for (bool dosDevice : {false, true}) {
        SCOPED_TRACE(dosDevice ? "DOS printer device" : "parallel port");
        // A named object, so that the chosen variant lasts until the end of this pass of the loop.
        BuildVariant build(dosDevice);
        m.lptBytes.clear();
        m.prnBytes.clear();
        Bytes cr = dosDevice ? "" : "\r";
        Bytes printed = printMarked({{"A.TXT", file}});
        // printMarked returns what went to the parallel port; in this variant the stream is in
        // prnBytes.
        if (dosDevice) printed = bytesOf(m.prnBytes);
        EXPECT_TRUE(streamIs(printed, {{"setup codes", setupCodes()},
                                       {"number 1", cr + "    1 "},
                                       {"line 1", "a\r\n"},
                                       {"number 2", cr + "    2 "},
                                       {"empty line", "\n"},
                                       {"number 3", cr + "    3 "},
                                       {"line 3", "b\r\n"},
                                       {"end of file", formFeed},
                                       {"end code", endCode}}));
    }
}

// ---- The header box ---------------------------------------------------------------

TEST_F(PrintJobTest, HeaderBoxOpensEachFile) {
    // Turns the box on again, which SetUp switched off for the other tests.
    record.headerOff = 0;
    m.clock = {1991, 1, 5, 0, 7, 0};  // midnight: the hour prints as blanks
    // One file time has a one-digit hour and the other minutes below ten, so the padding of both
    // is compared too.
    const platform::DateTime timeA{1991, 3, 7, 9, 41, 0}, timeB{1990, 12, 24, 23, 5, 0};
    tree.file("A.TXT", "a\r\n", timeA);
    tree.file("LONGNAME.DOC", "b\r\n", timeB);
    putFileCell(0, "A.TXT", browser::statusMarked);
    putFileCell(1, "LONGNAME.DOC", browser::statusMarked);
    cursorOnCell(0);
    print::printJob();

    // Setup codes and end code frame the whole job once, while each file brings its own box and
    // its own form feed.
    std::vector<Piece> expected = {{"setup codes", setupCodes()}};
    add(expected, headerBox("A.TXT", m.clock, timeA));
    add(expected, {{"file A", "a\r\n"}, {"end of A", formFeed}});
    add(expected, headerBox("LONGNAME.DOC", m.clock, timeB));
    add(expected, {{"file B", "b\r\n"}, {"end of B", formFeed}, {"end code", endCode}});
    EXPECT_TRUE(streamIs(bytesOf(m.lptBytes), expected));
    // The pieces themselves: 78 columns and CR LF on every line of the box.
    for (const Piece& p : headerBox("A.TXT", m.clock, timeA))
        if (p.name != "header empty line") {
            EXPECT_EQ(p.bytes.size(), 80u) << p.name;
        }
}

// ---- Which files -------------------------------------------------------------------

TEST_F(PrintJobTest, MarkedFilesPrintInScreenOrderAndAreUnmarked) {
    // B.TXT is on the disk but has no cell, and the files are created in another order than they
    // are listed. The cells therefore decide what prints and in which order, not the directory.
    tree.file("B.TXT", "b\n");
    putFileCell(0, "A.TXT", browser::statusMarked);
    putFileCell(1, "SKIP.TXT", browser::statusPlain);
    putFileCell(2, "C.TXT", browser::statusMarkedToday);
    tree.file("A.TXT", "a\n");
    tree.file("SKIP.TXT", "skip\n");
    tree.file("C.TXT", "c\n");
    // The cursor starts behind the first marked cell, so A.TXT prints only if the job searches
    // from the top of the list and not from the cursor.
    cursorOnCell(1);
    print::printJob();
    EXPECT_TRUE(streamIs(bytesOf(m.lptBytes), {{"setup codes", setupCodes()},
                                               {"A", "a\n" + formFeed},
                                               {"C", "c\n" + formFeed},
                                               {"end code", endCode}}));
    // Unmarking takes away the mark alone: a plain marked cell goes to 0, while one marked as of
    // today keeps its today status.
    EXPECT_EQ(cellStatusAt(0), 0x00);
    EXPECT_EQ(cellStatusAt(2), browser::statusToday);
    // Back on the cell the job started from.
    EXPECT_EQ(ui::screen.cursorRow, 5);
    EXPECT_EQ(ui::screen.cursorCol, 14);
    EXPECT_EQ(print::printer.printerStatus, 0);
}

TEST_F(PrintJobTest, NothingMarkedConfirmsTheNameUnderTheCursor) {
    tree.file("A.TXT", "a\n");
    tree.file("B.TXT", "b\n");
    // This file is in no cell and in another directory, and it is typed in lower case below.
    tree.file("SUB/TYPED.TXT", "typed\n");
    struct Case {
        const char* what;
        std::string keys;
        Bytes printed;
    } cases[] = {
        {"Enter keeps the name", "\r", "a\n" + formFeed},
        {"a typed name is printed as typed", "sub/typed.txt\r", "typed\n" + formFeed},
        {"Esc cancels: setup and end code only", "\x1B", ""},
        {"Esc while typing cancels", "zz\x1B", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This loop has no reset between its cases, so the bytes of the previous case are removed
        // here and the cells are put back below.
        m.lptBytes.clear();
        putFileCell(0, "A.TXT", browser::statusPlain);
        putFileCell(1, "B.TXT", browser::statusPlain);
        cursorOnCell(0);
        m.type(c.keys);
        print::printJob();
        EXPECT_TRUE(
            streamIs(bytesOf(m.lptBytes),
                     {{"setup codes", setupCodes()}, {"file", c.printed}, {"end code", endCode}}));
        // A key left over would mean that the question closed earlier than the case expects.
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
}

// Screen checks and keys share one queue and are taken in order, so the first check sees the box
// before "x" arrives and the second one after it.
TEST_F(PrintJobTest, ConfirmBoxShowsTheNameThenTheWideEntry) {
    tree.file("A.TXT", "a\n");
    putFileCell(7, "A.TXT", browser::statusPlain);
    cursorOnCell(7);  // row 6, column 14
    m.then([] {
        EXPECT_EQ(screenText(5, 13, 3, 15),
                  "╔═════════════╗\n"
                  "║A.TXT        ║\n"
                  "╚═════════════╝");
    });
    // The first letter replaces the offered name instead of extending it, and the box widens to
    // columns 1 to 69 to make room for a path.
    m.type("x");
    m.then([] {
        EXPECT_EQ(screenText(5, 1, 3, 8), "╔═══════\n║x      \n╚═══════");
        EXPECT_EQ(screenText(5, 62, 3, 8), "═══════╗\n       ║\n═══════╝");
    });
    // Ends the entry so that printJob can return; nothing is to be printed here.
    m.pushKey(esc);
    print::printJob();
}

// GONE.TXT has a marked cell but is not created on the disk, so the job finds out when it opens
// the file, after the setup codes have been sent.
TEST_F(PrintJobTest, FileGoneSinceMarkingEndsTheJobForARedraw) {
    tree.file("C.TXT", "c\n");
    putFileCell(0, "GONE.TXT", browser::statusMarked);
    putFileCell(1, "C.TXT", browser::statusMarked);
    cursorOnCell(0);
    m.then([] {
        EXPECT_EQ(screenText(2, 2, 2, 28),
                  "GONE.TXT                    \n"
                  "File not found!  Press a key");
        EXPECT_EQ(attrAt(3, 2), 0x40);
    });
    m.type("x");
    // The full redraw is asked for because the list on the screen no longer matches the directory.
    EXPECT_EQ(print::printJob(), browser::Redraw::full);
    // Nothing after the setup codes: no end code, the other file not printed.
    EXPECT_TRUE(streamIs(bytesOf(m.lptBytes), {{"setup codes", setupCodes()}}));
    // The job stopped before this cell, so its mark stays and the file can be printed by the next
    // job.
    EXPECT_EQ(cellStatusAt(1), browser::statusMarked);
}

TEST_F(PrintJobTest, ThePrintersOwnFileIsNotPrintedIntoItself) {
    // Read while it grows by what is printed, it would never end.
    tree.file("OUT.PRN", "earlier output\r\n");
    // The same path as the file in the marked cell, so source and output are one file.
    m.printerOutputFile = tree.path("OUT.PRN");
    putFileCell(0, "OUT.PRN", browser::statusMarked);
    cursorOnCell(0);
    m.then([] {
        EXPECT_EQ(screenText(3, 2, 1, 47), "The printer prints into this file!  Press a key");
    });
    m.type("x");
    // Ends like a missing file does: the setup codes are out, no end code follows, and the caller
    // is told to redraw everything.
    EXPECT_EQ(print::printJob(), browser::Redraw::full);
    EXPECT_TRUE(streamIs(bytesOf(m.lptBytes), {{"setup codes", setupCodes()}}));
}

// ---- Esc while printing ------------------------------------------------------------

TEST_F(PrintJobTest, EscPromptWithThreeMarkedFiles) {
    const Bytes a = numberedLines(1, 3), b = numberedLines(4, 6), c = numberedLines(7, 9);
    const size_t setup = setupCodes().size();
    // Esc arrives as the 5th byte of B goes out.
    const size_t escAt = setup + a.size() + 1 + 4;
    struct Case {
        const char* what;
        char answer;
        std::vector<Piece> after;  // what follows B's first five bytes
    } cases[] = {
        {"T ends this file and goes on",
         'T',
         {{"end of B", formFeed}, {"C", c + formFeed}, {"end code", endCode}}},
        {"C continues",
         'c',
         {{"rest of B", b.substr(5) + formFeed}, {"C", c + formFeed}, {"end code", endCode}}},
        {"Esc ends the job", 0x1B, {{"form feed", formFeed}, {"end code", endCode}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        freshState();
        record.headerOff = 1;
        m.lptBytes.clear();
        m.keyAtLptByte(escAt, esc);
        // Stands ahead of the real answer in the queue, so the prompt must stay open after it. The
        // Esc case goes without it.
        if (k.answer == 'T' || k.answer == 'c') m.pushKey('x');  // not an answer: ignored
        m.then([] {
            // The print status line over the menu bar, and the prompt.
            EXPECT_EQ(rowText(2),
                      "  B.TXT              PAGE # :     1           Printing.. Press [Esc] "
                      "to abort   ");
            EXPECT_EQ(screenText(12, 0, 1, 72),
                      "                    [Esc] Abort ALL  [T]his file or  [C]ontinue         ");
        });
        m.type(std::string(1, k.answer));
        // The fifth byte still goes out before the prompt opens, so the start of B is the same in
        // all three cases; they differ in what follows.
        std::vector<Piece> expected = {
            {"setup codes", setupCodes()}, {"A", a + formFeed}, {"start of B", b.substr(0, 5)}};
        add(expected, k.after);
        EXPECT_TRUE(streamIs(printMarked({{"A.TXT", a}, {"B.TXT", b}, {"C.TXT", c}}), expected));
        EXPECT_EQ(m.pendingEvents(), 0u);
        // A new machine drops the key tied to a byte position and the bytes collected so far, and
        // it is then handed to the platform again for the next case.
        m = TestMachine{};
        platform::setMachine(&m);
    }
}

// ---- Printer trouble ----------------------------------------------------------------

constexpr uint8_t ready = 0x98, offLine = 0x10, outOfPaper = 0x30;

// The status is tested before the setup codes, so a printer that is not ready receives not even
// those. The third case has the no-error bit set and prints normally, without a notice.
TEST_F(PrintJobTest, NotReadyAtTheStartSendsNothing) {
    struct Case {
        uint8_t status;
        const char* notice;
    } cases[] = {
        {offLine, "PRINTER NOT READY or Serial Printer."},
        {outOfPaper, "PRINTER OUT OF PAPER!"},
        {0x18, "PRINTER NOT READY or Serial Printer."},  // busy is no error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        m.lptBytes.clear();
        uint8_t status = c.status;
        // The same status at each byte count, captured by value so that it does not depend on the
        // loop's variable.
        m.lptStatus = [status](size_t) { return status; };
        tree.file("A.TXT", "a\n");
        putFileCell(0, "A.TXT", browser::statusMarked);
        cursorOnCell(0);
        bool readyPrinter = c.status & print::statusNoError;
        if (!readyPrinter) {
            // rfind with position 0 tests whether the row begins with the notice. The 36 columns
            // read fit the longer notice exactly, and the shorter one is followed by other
            // characters.
            m.then([&c] { EXPECT_EQ(screenText(11, 21, 1, 36).rfind(c.notice, 0), 0u); });
            // The notice waits for a key; without one the job could not go on.
            m.type(" ");
        }
        print::printJob();
        EXPECT_EQ(m.lptBytes.empty(), !readyPrinter);
        EXPECT_EQ(m.pendingEvents(), 0u);
    }
}

TEST_F(PrintJobTest, RefusedByteRestartsTheFileAtTheChosenPage) {
    // 130 lines, imitate on; the printer goes off line in the middle of page
    // 2. "y", a letter (refused with a beep) and then page 2: the setup codes
    // again, page 1 run through without output, page 2 printed from its top.
    record.imitateOn = 1;
    const Bytes file = numberedLines(1, 130);
    const Bytes setup = setupCodes('P', true);
    // Ten bytes to a line: 600 for page 1, one form feed, 19 lines of page 2 (190) and 4 bytes of
    // the next line. The 194 bytes of page 2 expected below are these 190 + 4.
    const size_t refusedAt = setup.size() + 60 * 10 + 1 + 19 * 10 + 4;
    bool offline = true;
    // The count stands still while a byte is refused, so the printer has to be switched back on
    // before the job tries again, or the first setup byte would be refused at the same count. The
    // callback at the prompt does this.
    m.lptStatus = [&](size_t sent) { return sent == refusedAt && offline ? offLine : ready; };
    m.then([&] {
        EXPECT_EQ(screenText(3, 2, 1, 30), "OFF Line!     Continue?  (y/n)");
        offline = false;
    });
    m.type("qy");  // q is ignored
    m.then([] { EXPECT_EQ(screenText(11, 27, 1, 14), "Start at page:"); });
    // The letter is refused and leaves the field empty, and Enter on the empty field brings the
    // question again.
    m.type("x\r");
    int beepsBefore = 0;
    // Runs inside printMarked below and writes to the local variable, so the number is taken at
    // the second question, before the job's later beeps.
    m.then([&] {
        beepsBefore = m.beeps;
        EXPECT_EQ(screenText(11, 27, 1, 20), "Start at page:      ");
    });
    m.type("2\r");
    Bytes printed = printMarked({{"A.TXT", file}});
    EXPECT_TRUE(streamIs(printed, {{"setup codes", setup},
                                   {"page 1", numberedLines(1, 60) + formFeed},
                                   {"page 2 up to the refused byte", file.substr(600, 194)},
                                   {"setup codes again", setup},
                                   {"page 2", numberedLines(61, 120) + formFeed},
                                   {"page 3", numberedLines(121, 130)},
                                   {"end of file", formFeed},
                                   {"end code", endCode}}));
    EXPECT_GE(beepsBefore, 2);  // the prompt's beep and the refused letter's
    EXPECT_EQ(m.pendingEvents(), 0u);
}

// Whether the answer is n, Esc at the prompt or Esc at the page question, the stream stops at the
// refused byte: no form feed and no end code are sent to a printer that takes no bytes.
TEST_F(PrintJobTest, GivingUpEndsTheJobWithoutTheEndCode) {
    struct Case {
        const char* what;
        uint8_t status;
        const char* prompt;
        // The capital Y in the last case is accepted like the small one and leads on to the page
        // question, where Esc gives up.
        std::string keys;
    } cases[] = {
        {"off line, n", offLine, "OFF Line!     Continue?  (y/n)", "n"},
        {"out of paper, Esc", outOfPaper, "Out of Paper! Continue?  (y/n)", "\x1B"},
        {"Esc at the page question", offLine, "OFF Line!     Continue?  (y/n)", "Y\x1B"},
    };
    const Bytes file = "abc\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        record.headerOff = 1;
        m.lptBytes.clear();
        // Two bytes of the file pass, "ab", and the "c" is refused.
        const size_t refusedAt = setupCodes().size() + 2;
        uint8_t status = c.status;
        // Nothing turns this printer back on: the status holds as long as the count stays at the
        // refused byte.
        m.lptStatus = [=](size_t sent) { return sent == refusedAt ? status : ready; };
        std::string prompt = c.prompt;
        m.then([prompt] { EXPECT_EQ(screenText(3, 2, 1, 30), prompt); });
        m.type(c.keys);
        EXPECT_TRUE(streamIs(printMarked({{"A.TXT", file}}),
                             {{"setup codes", setupCodes()}, {"up to the refusal", "ab"}}));
        // The trouble is cleared when the job ends, so it does not carry over into the next print.
        EXPECT_EQ(print::printer.printerStatus, 0);
        EXPECT_EQ(m.pendingEvents(), 0u);
        // The status function belongs to the machine, so replacing the machine also removes the
        // refusal before the next case sends its setup codes.
        m = TestMachine{};
        platform::setMachine(&m);
    }
}

// 70 lines make two pages, so with page 9 as the start the whole file is run through without
// output. The restart leaves just a second set of setup codes in the stream.
TEST_F(PrintJobTest, StartPageBeyondTheFileSendsNoEndCode) {
    const Bytes file = numberedLines(1, 70);
    const size_t refusedAt = setupCodes().size() + 3;
    bool offline = true;
    m.lptStatus = [&](size_t sent) { return sent == refusedAt && offline ? offLine : ready; };
    // Runs when the prompt waits, before "y" is taken, so the setup codes of the restart are
    // accepted.
    m.then([&] { offline = false; });
    m.type("y9\r");
    EXPECT_TRUE(streamIs(printMarked({{"A.TXT", file}}), {{"setup codes", setupCodes()},
                                                          {"up to the refusal", "lin"},
                                                          {"setup codes again", setupCodes()}}));
    // A form feed from the print menu afterwards still reaches the printer.
    m.lptBytes.clear();
    // The job ended while it was still skipping pages. That state must end with it, or this form
    // feed would be swallowed too.
    print::printerSendFormFeed();
    EXPECT_EQ(bytesOf(m.lptBytes), formFeed);
}

}  // namespace
}  // namespace qmtest
