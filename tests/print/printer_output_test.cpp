// Single bytes to the printer, the control codes, the header's dates, times
// and name field, and the box translation table.
#include <string>
#include <vector>

#include "print/box.h"
#include "print/codes.h"
#include "print/header.h"
#include "print/print_job.h"
#include "print/print_support.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace qmtest {
namespace {

using namespace printing;
using print::job;
using print::printer;
using settings::record;

class PrinterOutputTest : public MachineTest {};

// ---- One byte ------------------------------------------------------------------

TEST_F(PrinterOutputTest, ParallelPortStatusDecidesEachByte) {
    // Bit 3 decides first: 0xB8 has it set, so its paper-end bit is ignored and the byte goes out.
    // With bit 3 clear, bit 5 picks the reason: 0x90 gives state 1 and status 3, 0xB0 gives 2 and
    // 2.
    struct Case {
        const char* what;
        uint8_t status;
        bool sent;
        uint8_t printerState, printerStatus;
    } cases[] = {
        {"ready", 0x98, true, 0, 0},
        {"paper end alone is not an error", 0xB8, true, 0, 0},
        {"error line without paper end: off line", 0x90, false, 1, 3},
        {"error line and paper end: out of paper", 0xB0, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The captured bytes accumulate across calls, so each case starts from an empty list;
        // otherwise the size would count earlier cases too.
        m.lptBytes.clear();
        uint8_t status = c.status;
        m.lptStatus = [status](size_t) { return status; };
        print::printerSendByte('x');
        EXPECT_EQ(m.lptBytes.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(printer.printerState, c.printerState);
        EXPECT_EQ(printer.printerStatus, c.printerStatus);
    }
}

TEST_F(PrinterOutputTest, SuppressedOutputNeitherQueriesNorSends) {
    int queries = 0;
    m.lptStatus = [&](size_t) {
        ++queries;
        return uint8_t{0x90};
    };
    // A stale error is planted first, so the final 0 proves that a suppressed call clears the
    // status and does not merely leave it alone.
    printer.printerStatus = 3;
    job.outputSuppressed = 1;
    print::printerSendByte('x');
    EXPECT_EQ(queries, 0);
    EXPECT_TRUE(m.lptBytes.empty());
    EXPECT_EQ(printer.printerStatus, 0);
}

TEST_F(PrinterOutputTest, DosDeviceBuildNeverSeesTheParallelPort) {
    BuildVariant build(true);
    int queries = 0;
    m.lptStatus = [&](size_t) {
        ++queries;
        // The port would answer off line, so a status query by mistake would show up in the
        // counter and could also stop the byte.
        return uint8_t{0x90};
    };
    print::printerSendByte('a');
    print::printerSendByteViaDos('1');
    print::printerSendNewLine();
    // All three calls end up in the DOS printer's bytes, in call order, and the new line is CR LF.
    EXPECT_EQ(bytesOf(m.prnBytes), "a1\r\n");
    EXPECT_EQ(printer.printerStatus, 0);
    EXPECT_EQ(queries, 0);
    EXPECT_TRUE(m.lptBytes.empty());
}

TEST_F(PrinterOutputTest, DigitsViaDosReachTheFirstPortWithoutAStatusCheck) {
    // In the parallel-port build the DOS printer is that same port.
    int queries = 0;
    m.lptStatus = [&](size_t) {
        ++queries;
        return uint8_t{0x90};
    };
    // With suppression on and the port off line, printerSendByte would send nothing; the digit
    // still arrives because this path looks at neither.
    job.outputSuppressed = 1;
    print::printerSendByteViaDos('7');
    EXPECT_EQ(bytesOf(m.lptBytes), "7");
    EXPECT_EQ(queries, 0);
    EXPECT_TRUE(m.prnBytes.empty());
}

TEST_F(PrinterOutputTest, CompanionRulesKeepNotReadyAndIgnoreSuppression) {
    // With companion set, the byte 'a' goes out although output is suppressed. Off line still
    // holds back 'b', but the status becomes 1, where the ordinary rules above give 3.
    printer.companion = 1;
    job.outputSuppressed = 1;
    print::printerSendByte('a');
    EXPECT_EQ(bytesOf(m.lptBytes), "a");
    m.lptStatus = [](size_t) { return uint8_t{0x90}; };
    print::printerSendByte('b');
    EXPECT_EQ(printer.printerStatus, 1);
    EXPECT_EQ(bytesOf(m.lptBytes), "a");
}

// ---- Control codes -------------------------------------------------------------------

TEST_F(PrinterOutputTest, SetupCodesFollowImitateAndPitch) {
    struct Case {
        const char* what;
        uint8_t pica, nlq, compress, imitate;
        // The literals are split after \x1B where C and B follow, because both are hex digits and
        // would be taken into the escape. The B is data here: 42h, a form length of 66 lines.
        Bytes codes;
    } cases[] = {
        {"pica, skip perforation", 1, 0, 0, 0,
         "\x1B@"
         "\x1B"
         "CB"
         "\x1BN\x06"
         "\x1BP"},
        {"compress, imitate", 0, 0, 1, 1,
         "\x1B@"
         "\x1B"
         "CB"
         "\x1BO"
         "\x1B\x0F"},
        {"nlq", 0, 1, 0, 0,
         "\x1B@"
         "\x1B"
         "CB"
         "\x1BN\x06"
         "\x1Bn"},
        {"no pitch", 0, 0, 0, 1,
         "\x1B@"
         "\x1B"
         "CB"
         "\x1BO"},
        {"every flag set: compress, pica, nlq", 1, 1, 1, 0,
         "\x1B@"
         "\x1B"
         "CB"
         "\x1BN\x06"
         "\x1B\x0F"
         "\x1BP"
         "\x1Bn"},
    };
    // The pitch flags do not exclude one another: the last case sends compress, pica and nlq in
    // that order. Imitate instead swaps one code for another, ESC O in place of ESC N 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.lptBytes.clear();
        record.picaOn = c.pica;
        record.nlqOn = c.nlq;
        record.compressOn = c.compress;
        record.imitateOn = c.imitate;
        print::printerSendSetupCodes();
        EXPECT_EQ(escaped(bytesOf(m.lptBytes)), escaped(c.codes));
    }
}

TEST_F(PrinterOutputTest, CodeSlotsEndAtFFhOrAfterNineBytes) {
    // Bytes 10 and 11 lie past the nine-byte limit and must not be sent, although no FFh comes
    // before them.
    const uint8_t nine[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::copy(nine, nine + 11, record.initCode);  // no FFh among the nine
    record.formLengthCode[0] = 0xFF;              // deselected
    record.skipPerfCode[1] = 0xFF;                // one byte only
    // No pitch code may follow, so the output is exactly 9 bytes from the first slot, none from
    // the second and one ESC from the third.
    record.picaOn = 0;
    print::printerSendSetupCodes();
    EXPECT_EQ(escaped(bytesOf(m.lptBytes)), escaped("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x1B"));
}

TEST_F(PrinterOutputTest, SetupCodesGoOutWhileSuppressedTheEndCodeDoesNot) {
    job.outputSuppressed = 1;
    print::printerSendSetupCodes();
    print::printerSendEndCode();
    EXPECT_EQ(escaped(bytesOf(m.lptBytes)), escaped(setupCodes()));
    // The setup codes get through suppression, yet the flag must still be set afterwards, or the
    // end code just sent would have gone out.
    EXPECT_EQ(job.outputSuppressed, 1);
    job.outputSuppressed = 0;
    print::printerSendEndCode();
    // The bytes were not cleared in between, so this also shows that the end code was sent once
    // and not twice.
    EXPECT_EQ(escaped(bytesOf(m.lptBytes)), escaped(setupCodes() + endCode));
}

// ---- The header's fields ---------------------------------------------------------------

TEST_F(PrinterOutputTest, DatesAndTimesAreBlankPadded) {
    struct Case {
        int year, month, day, hour, minute;
        // Dates are 13 columns and times 9, whatever the values. The month name fills five columns
        // and the day two, so "May " and "June" keep the day in the same place; 13:05 prints as
        // 1:05 PM.
        Bytes date, time;
    } cases[] = {
        {1991, 1, 5, 0, 5, "Jan.  5 1991 ", "   :05 AM"},
        {1991, 3, 7, 9, 41, "Mar.  7 1991 ", "  9:41 AM"},
        {1991, 5, 31, 12, 0, "May  31 1991 ", " 12:00 AM"},
        {2024, 6, 10, 13, 5, "June 10 2024 ", "  1:05 PM"},
        {1999, 12, 1, 23, 59, "Dec.  1 1999 ", " 11:59 PM"},
    };
    for (const Case& c : cases) {
        m.lptBytes.clear();
        print::printDate(c.year, c.month, c.day);
        print::printTime(c.hour, c.minute);
        EXPECT_EQ(bytesOf(m.lptBytes), c.date + c.time);
    }
}

TEST_F(PrinterOutputTest, NameFieldIsFiftyNineColumns) {
    tree.file("SUBDIR01/SUBDIR02/SUBDIR03/FILE0001.TXT", "x");
    tree.file("README12.TXT", "x");
    struct Case {
        const char* name;
        // Each name is padded to 59 columns: 12 + 47 for the short one, 40 + 19 for the path. Both
        // are typed in lower case and printed in upper case.
        Bytes field;
    } cases[] = {
        {"readme12.txt", "README12.TXT" + Bytes(47, ' ')},
        {"\\subdir01\\subdir02\\subdir03\\file0001.txt",
         "\\SUBDIR01\\SUBDIR02\\SUBDIR03\\FILE0001.TXT" + Bytes(19, ' ')},
    };
    for (const Case& c : cases) {
        m.lptBytes.clear();
        print::printHeader(c.name);
        Bytes printed = bytesOf(m.lptBytes);
        // Line 2 of the box: 18 columns of template, the field, the stroke.
        EXPECT_EQ(printed.substr(80 + 18, 59), c.field);
        EXPECT_EQ(printed.substr(80 + 77, 3), "\xB3\r\n");
    }
}

TEST_F(PrinterOutputTest, UserBoxGraphicsDrawTheHeaderTemplateOnly) {
    record.userBoxGraphicsOn = 1;
    tree.file("A.TXT", "x");
    print::printHeader("a.txt");
    Bytes printed = bytesOf(m.lptBytes);
    // 1 + 15 + 1 + 60 + 1 columns and CR LF make the 80 bytes of the first line.
    EXPECT_EQ(printed.substr(0, 80), "+" + Bytes(15, '-') + "+" + Bytes(60, '-') + "+\r\n");
    EXPECT_EQ(printed.substr(80, 24), "| Filename:     | A.TXT ");
}

// ---- Box translation ---------------------------------------------------------------------

TEST_F(PrinterOutputTest, BoxTranslationTable) {
    // Twelve distinct letters, one for each row of the table below and 'l' for the rest, so a
    // wrong slot shows as a wrong letter.
    const char* user = "abcdefghijkl";
    std::copy(user, user + 12, record.userBoxChars);
    // A row's index is its slot in userBoxChars. The single, double and mixed forms of one shape
    // share a slot: C9h is in row 0 and becomes 'a', CDh is in row 6 and becomes 'g'.
    const std::vector<std::vector<uint8_t>> rows = {
        {0xDA, 0xD5, 0xC9, 0xD6},
        {0xBF, 0xB8, 0xBB, 0xB7},
        {0xC0, 0xD4, 0xC8, 0xD3},
        {0xD9, 0xBE, 0xBC, 0xBD},
        {0xC5, 0xD8, 0xCE, 0xD7},
        {0xB3, 0xBA},
        {0xC4, 0xCD},
        {0xC3, 0xC6, 0xCC, 0xC7},
        {0xB4, 0xB5, 0xB9, 0xB6},
        {0xC2, 0xD1, 0xCB, 0xD2},
        {0xC1, 0xCF, 0xCA, 0xD0},
    };
    for (int b = 0; b < 256; ++b) {
        // Below 7Fh a byte passes unchanged. From 7Fh up the twelfth character is the default,
        // which the rows then override; 80h is in no row and stays 'l'.
        char expected = b < 0x7F ? static_cast<char>(b) : 'l';
        for (size_t slot = 0; slot < rows.size(); ++slot)
            for (uint8_t listed : rows[slot])
                if (listed == b) expected = user[slot];
        // Both sides are compared as char, so the cast from the unsigned result cannot make equal
        // bytes differ in sign.
        EXPECT_EQ(static_cast<char>(print::boxTranslate(static_cast<uint8_t>(b))), expected)
            << "byte " << b;
    }
}

}  // namespace
}  // namespace qmtest
