// The bytes the printer receives, worked out by hand for the cases where the
// byte rules meet: blank-line squeezing around CRs and filtered bytes, the
// 80-column count, page ends from wrapped lines, line numbers across skipped
// pages, the header box, box translation, the control codes, and a restart
// after printer trouble. Each expected stream is built from named pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "platform/machine.h"
#include "platform/variant.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
using Bytes = std::string;

const Bytes CRLF = "\r\n";
const Bytes FF = "\f";

Bytes chars(char c, int n) {
    return Bytes(static_cast<size_t>(n), c);
}

// The default codes.
const Bytes initDefault = "\x1B@", formLengthDefault = "\x1B\x43\x42",
            skipPerfDefault = "\x1BN\x06", releaseSkipDefault = "\x1BO", picaDefault = "\x1BP",
            compressDefault = "\x1B\x0F", nlqDefault = "\x1Bn", endDefault = "\x1B@";
const Bytes setupPicaSkip = initDefault + formLengthDefault + skipPerfDefault + picaDefault;
const Bytes setupPicaRelease = initDefault + formLengthDefault + releaseSkipDefault + picaDefault;

// A printed line number: five columns, leading zeros as blanks, then a
// blank; the parallel-port build puts a CR ahead of it.
Bytes number(int n, bool crAhead = true) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%5d ", n);
    return (crAhead ? "\r" : "") + Bytes(digits);
}

// The header box, drawn with IBM line characters or with user characters.
struct BoxChars {
    char tl, tr, bl, br, cross, v, h, lt, rt, td, tu;
};
const BoxChars ibm{'\xDA', '\xBF', '\xC0', '\xD9', '\xC5', '\xB3',
                   '\xC4', '\xC3', '\xB4', '\xC2', '\xC1'};
const BoxChars plus{'+', '+', '+', '+', '+', '|', '-', '+', '+', '+', '+'};

// name: the bytes of the name field before its padding; now, file: the 22
// columns of date and time.
Bytes headerBox(const Bytes& name, const Bytes& now, const Bytes& file, const BoxChars& b = ibm) {
    auto h = [&](int n) { return chars(b.h, n); };
    Bytes top = b.tl + h(15) + b.td + h(60) + b.tr + CRLF;
    Bytes nameLine = b.v + Bytes(" Filename:") + chars(' ', 5) + b.v + " " + name +
                     chars(' ', 59 - static_cast<int>(name.size())) + b.v + CRLF;
    Bytes sep = b.lt + h(15) + b.cross + h(25) + b.td + h(10) + b.td + h(23) + b.rt + CRLF;
    Bytes dates = b.v + Bytes(" Current date: ") + b.v + " " + now + "  " + b.v + " File:D/T " +
                  b.v + " " + file + b.v + CRLF;
    Bytes bottom = b.bl + h(15) + b.tu + h(25) + b.tu + h(10) + b.tu + h(23) + b.br + CRLF;
    return top + nameLine + sep + dates + bottom + CRLF;
}

// The test machine's clock (7 March 1991, 13:05) and the files' date.
const platform::DateTime fileTime{1991, 3, 7, 9, 41, 0};
const Bytes nowField = Bytes("Mar.  7 1991 ") + "  1:05 PM";
const Bytes fileField = Bytes("Mar.  7 1991 ") + "  9:41 AM";

// Lines of numbered text: prefix and the line's number, CR LF.
Bytes textLine(const char* prefix, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%03d\r\n", prefix, n);
    return buf;
}
Bytes textLines(const char* prefix, int from, int to) {
    Bytes out;
    for (int n = from; n <= to; ++n) out += textLine(prefix, n);
    return out;
}

// Where two streams first differ, with a little of each around it.
::testing::AssertionResult sameStream(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    auto around = [&](const Bytes& s) {
        Bytes out;
        size_t from = at > 12 ? at - 12 : 0;
        for (size_t i = from; i < s.size() && i < at + 12; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, i == at ? "[%02X]" : "%02X ",
                          static_cast<uint8_t>(s[i]));
            out += hex;
        }
        return out;
    };
    return ::testing::AssertionFailure()
           << "streams differ at byte " << at << " (sizes " << actual.size() << " and "
           << expected.size() << ")\n  actual:   " << around(actual)
           << "\n  expected: " << around(expected);
}

class StreamCheck : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        settings::dataDir.startDrive = 2;
        settings::dataDir.startDirectory = "";
    }
    void TearDown() override {
        variant::dosDeviceBuild = false;
        MachineTest::TearDown();
    }
    Bytes lpt() const { return Bytes(m.lptBytes.begin(), m.lptBytes.end()); }
    Bytes prn() const { return Bytes(m.prnBytes.begin(), m.prnBytes.end()); }
    void restart() {
        freshState();
        m.lptBytes.clear();
        m.prnBytes.clear();
        variant::dosDeviceBuild = false;
        settings::dataDir.startDrive = 2;
        settings::dataDir.startDirectory = "";
    }
    // One file printed from its first byte, as the job prints each file.
    void printOne(const std::string& name, const Bytes& contents) {
        tree.file(name, contents, fileTime);
        std::strcpy(browser::cells.currentName, name.c_str());
        print::printFile();
    }
    // A whole job from the file list, its first file under the cursor; the
    // test's script answers the name confirmation and what follows.
    void runJob(const std::string& name, const Bytes& contents, bool pageRange = false) {
        tree.file(name, contents, fileTime);
        fillScreen(' ', record.normalColor);
        browser::scanDirectory();
        ui::gotoRC(5, 1);
        print::printJob(pageRange);
    }
};

// ---- Squeezing, the CR at the start of a line, the filter ---------------------

TEST_F(StreamCheck, SqueezingCountsBlankLinesAndLeavesTheirBytes) {
    struct Case {
        uint8_t mode, filter;
        Bytes in, out;
    };
    const Case cases[] = {
        // An empty line sends only its LF.
        {1, 1, "AB\r\n\r\nCD\r\n",
         "AB\r\n"
         "\n"
         "CD\r\n"},
        // Three empty lines, one holding blanks: its blanks and CR still go
        // out, only its LF is dropped.
        {2, 1, "AB\r\n\r\n  \r\n\r\nCD\r\n",
         "AB\r\n"
         "\n"
         "  \r"
         "CD\r\n"},
        {3, 1, "AB\r\n\r\n  \r\n\r\nCD\r\n",
         "AB\r\n"
         "  \r"
         "CD\r\n"},
        {2, 1, "AB\n\n\n\nCD\n",
         "AB\n"
         "\n"
         "CD\n"},
        {3, 1, "AB\n\n\n\nCD\n",
         "AB\n"
         "CD\n"},
        // The run is not reset at the start of a file: it starts where the
        // last one left it (here 0), so two leading empty lines survive.
        {2, 1, "\n\n\nAB\n",
         "\n\n"
         "AB\n"},
        // A run far longer than the counter's range stays one run.
        {2, 1, "AB\n" + chars('\n', 300) + "CD\n",
         "AB\n"
         "\n"
         "CD\n"},
        // A filtered ESC does not end the run; an unfiltered one does.
        {2, 1, "AB\n\n\x1B\n\nCD\n",
         "AB\n"
         "\n"
         "CD\n"},
        {2, 0, "AB\n\n\x1B\n\nCD\n",
         "AB\n"
         "\n"
         "\x1B\n"
         "\n"
         "CD\n"},
        {3, 0, "AB\n\n\x1B\n\nCD\n",
         "AB\n"
         "\x1B\n"
         "CD\n"},
        // Controls other than TAB, LF and CR dropped by the filter; form
        // feeds never sent.
        {1, 1, Bytes("A\x00\x07\tB\x0C\x1A\r\n", 9), "A\tB\r\n"},
        {1, 0, Bytes("A\x00\x07\tB\x0C\x1A\r\n", 9), Bytes("A\x00\x07\tB\x1A\r\n", 8)},
    };
    for (const Case& c : cases) {
        restart();
        record.headerOff = 1;
        record.printMode = c.mode;
        record.filterOn = c.filter;
        printOne("A.TXT", c.in);
        EXPECT_TRUE(sameStream(lpt(), c.out + FF))
            << "mode " << int(c.mode) << " filter " << int(c.filter) << " file " << c.in;
    }
}

// ---- The 80-column count and page ends ----------------------------------------

TEST_F(StreamCheck, LongLinesCountAsThePrinterWrapsThem) {
    record.headerOff = 1;
    record.imitateOn = 1;
    // 80 characters and CR LF: the CR is the 81st column, a second line.
    // 81 characters: the line is counted after the 81st, so its CR stands at
    // column 0 and is not sent. 85: two lines, all sent. 79: one line.
    // A CR at column 0 is not sent but takes a column: CR and 80 more make
    // two lines. 80 and a bare LF: one line; filtered bytes take no column.
    Bytes in = chars('x', 80) + CRLF + chars('y', 81) + CRLF + chars('z', 85) + CRLF +
               chars('w', 79) + CRLF + "\r" + chars('v', 80) + "\n" + chars('u', 80) + "\n" +
               chars('t', 80) + "\x1B\x1B\n";
    Bytes out = chars('x', 80) + CRLF + chars('y', 81) + "\n" + chars('z', 85) + CRLF +
                chars('w', 79) + CRLF + chars('v', 80) + "\n" + chars('u', 80) + "\n" +
                chars('t', 80) + "\n";
    // So far 2 + 2 + 2 + 1 + 2 + 1 + 1 = 11 lines; 49 more fill the page.
    in += textLines("L", 1, 49) + textLine("E", 1);
    out += textLines("L", 1, 49) + FF + textLine("E", 1) + FF;
    printOne("A.TXT", in);
    EXPECT_TRUE(sameStream(lpt(), out));
}

TEST_F(StreamCheck, APageEndsWhereTheCountReachesSixtyInsideALine) {
    struct Case {
        const char* what;
        uint8_t lineNumbers, mode;
        Bytes in, out;
    };
    const Bytes page = textLines("L", 1, 59);
    Bytes numberedPage;
    for (int n = 1; n <= 59; ++n) numberedPage += number(n) + textLine("L", n);
    // Each text line followed by two empty ones: mode 3 counts only the
    // text lines, mode 2 one empty line each.
    Bytes spaced, mode3, mode2;
    for (int n = 1; n <= 61; ++n) {
        spaced += textLine("L", n) + "\r\n\r\n";
        mode3 += textLine("L", n) + (n == 60 ? FF : "");
        if (n <= 31) mode2 += textLine("L", n) + "\n" + (n == 30 ? FF : "");
    }
    const Case cases[] = {
        {"the 81st character ends line 60", 0, 1, page + chars('a', 85) + CRLF + textLine("E", 1),
         page + chars('a', 81) + FF + chars('a', 4) + CRLF + textLine("E", 1) + FF},
        {"the CR after 80 characters ends line 60", 0, 1, page + chars('b', 80) + CRLF,
         page + chars('b', 80) + "\r" + FF + "\n" + FF},
        // The printer's own wrap takes no number; the next line end of the
        // file does.
        {"numbered", 1, 1, page + chars('a', 85) + CRLF + textLine("E", 1),
         numberedPage + number(60) + chars('a', 81) + FF + chars('a', 4) + CRLF + number(61) +
             textLine("E", 1) + FF},
        // A page ended by an LF: the next number heads the new page.
        {"numbered, page ended by LF", 1, 1, page + textLine("L", 60) + textLine("L", 61),
         numberedPage + number(60) + textLine("L", 60) + FF + number(61) + textLine("L", 61) + FF},
        // A page ended by the file's last LF: no number heads an empty page.
        {"numbered, the last line ends the page", 1, 1, page + textLine("L", 60),
         numberedPage + number(60) + textLine("L", 60) + FF + FF},
        // Dropped line ends take no place on the page.
        {"mode 3", 0, 3, spaced, mode3 + FF},
        {"mode 2", 0, 2, spaced.substr(0, 31 * 10), mode2 + FF},
    };
    for (const Case& c : cases) {
        restart();
        record.headerOff = 1;
        record.imitateOn = 1;
        record.lineNumbersOn = c.lineNumbers;
        record.printMode = c.mode;
        printOne("A.TXT", c.in);
        EXPECT_TRUE(sameStream(lpt(), c.out)) << c.what;
    }
}

TEST_F(StreamCheck, HeaderTakesFiveLinesOfTheFirstPageAndImitateFeedsEveryPage) {
    const Bytes box = headerBox("A.TXT", nowField, fileField);
    const Bytes in = textLines("Line", 1, 130);

    record.imitateOn = 1;
    printOne("A.TXT", in);
    EXPECT_TRUE(sameStream(lpt(), box + textLines("Line", 1, 55) + FF + textLines("Line", 56, 115) +
                                      FF + textLines("Line", 116, 130) + FF));

    restart();
    printOne("A.TXT", in);
    EXPECT_TRUE(sameStream(lpt(), box + in + FF));
}

// ---- Line numbers -------------------------------------------------------------

TEST_F(StreamCheck, LineNumbersGoOnKeptLineEndsWithTheBuildsCr) {
    struct Case {
        bool dosDevice;
        uint8_t mode;
        Bytes in, out;
    };
    const Bytes blanks = "AB\r\n\r\n\r\n\r\nCD\r\n";
    // A number stands only before a line: none after the file's last line
    // end, and none in an empty file.
    const Case cases[] = {
        {false, 1, "AB\r\nCD\r\n", number(1) + "AB\r\n" + number(2) + "CD\r\n" + FF},
        {true, 1, "AB\r\nCD\r\n", number(1, false) + "AB\r\n" + number(2, false) + "CD\r\n" + FF},
        {false, 1, "AB\r\nCD", number(1) + "AB\r\n" + number(2) + "CD" + FF},
        {false, 1, "", FF},
        // Dropped blank lines take no numbers; the kept empty line sends its
        // number and its LF (its CR stands at column 0).
        {false, 2, blanks, number(1) + "AB\r\n" + number(2) + "\n" + number(3) + "CD\r\n" + FF},
        {false, 3, blanks, number(1) + "AB\r\n" + number(2) + "CD\r\n" + FF},
        // What only counts or is dropped after the last line end makes no
        // line: a form feed, a CR at column 0, a filtered control character.
        {false, 1, "AB\r\n\f\r\x1A", number(1) + "AB\r\n" + FF},
    };
    for (const Case& c : cases) {
        restart();
        variant::dosDeviceBuild = c.dosDevice;
        record.headerOff = 1;
        record.lineNumbersOn = 1;
        record.printMode = c.mode;
        printOne("A.TXT", c.in);
        EXPECT_TRUE(sameStream(c.dosDevice ? prn() : lpt(), c.out))
            << "dos device " << c.dosDevice << " mode " << int(c.mode);
        EXPECT_TRUE((c.dosDevice ? lpt() : prn()).empty());
    }

    // Every number of a long file, through each carry into a new place;
    // five digits fill the field with no blank before them, and past 99,999
    // the number takes a sixth place (and 65,536 follows 65,535).
    restart();
    record.headerOff = 1;
    record.lineNumbersOn = 1;
    printOne("A.TXT", chars('\n', 100001) + "x");
    Bytes all;
    for (int k = 1; k <= 100001; ++k) all += number(k) + "\n";
    all += "\r100002 x" + FF;
    EXPECT_TRUE(sameStream(lpt(), all));
}

TEST_F(StreamCheck, StartPageThreeCarriesTheFilesOwnNumbers) {
    struct Case {
        uint8_t headerOff;
        int first, pageEnd;  // the first line printed, the last line of page 3
    };
    // Under the box page 1 is lines 1-55 and page 2 lines 56-115; page 3
    // counts from 6, so it holds 54 lines, 116-169. Without the box the
    // pages are 60 lines each.
    for (Case c : {Case{0, 116, 169}, Case{1, 121, 180}}) {
        restart();
        record.headerOff = c.headerOff;
        record.imitateOn = 1;
        record.lineNumbersOn = 1;
        // As the trouble prompt leaves a restart at page 3.
        print::job.startPage = 3;
        print::job.outputSuppressed = 1;
        printOne("A.TXT", textLines("T", 1, 200));
        Bytes out = c.headerOff ? "" : headerBox("A.TXT", nowField, fileField);
        for (int n = c.first; n <= c.pageEnd; ++n) out += number(n) + textLine("T", n);
        out += FF;
        for (int n = c.pageEnd + 1; n <= 200; ++n) out += number(n) + textLine("T", n);
        out += FF;
        EXPECT_TRUE(sameStream(lpt(), out)) << "header off " << int(c.headerOff);
    }
}

// ---- Files longer than one read ---------------------------------------------------

TEST_F(StreamCheck, CountsCarryOverFromOneReadToTheNext) {
    record.headerOff = 1;
    record.imitateOn = 1;
    constexpr size_t chunk = 47100;

    // 15,659 lines (59 past the last full page) end at byte 47,047, so the
    // line of 85 that follows crosses into the second read before its 81st
    // character ends the page.
    Bytes in = "T" + chars('p', 70) + CRLF;
    Bytes out;
    for (int n = 2; n <= 15659; ++n) in += "T\r\n";
    ASSERT_EQ(in.size(), 47047u);
    for (int n = 1; n <= 15659; ++n) {
        out += n == 1 ? "T" + chars('p', 70) + CRLF : Bytes("T\r\n");
        if (n % 60 == 0) out += FF;
    }
    in += chars('z', 85) + CRLF + textLine("E", 1);
    out += chars('z', 81) + FF + chars('z', 4) + CRLF + textLine("E", 1) + FF;
    printOne("A.TXT", in);
    EXPECT_TRUE(sameStream(lpt(), out)) << "a long line across the reads";

    // Print mode 3 and line numbers: the first read ends between CR and LF,
    // the empty lines after it are dropped in the second read.
    restart();
    record.headerOff = 1;
    record.printMode = 3;
    record.lineNumbersOn = 1;
    in = "PP\r\n";
    for (int n = 2; n <= 15699; ++n) in += "T\r\n";
    in += "Q\r";
    ASSERT_EQ(in.size(), chunk);
    in += "\n\r\n\r\nE\r\n";
    out.clear();
    for (int n = 1; n <= 15701; ++n)
        out += number(n) + (n == 1       ? "PP\r\n"
                            : n == 15700 ? "Q\r\n"
                            : n == 15701 ? "E\r\n"
                                         : "T\r\n");
    out += FF;
    printOne("A.TXT", in);
    EXPECT_TRUE(sameStream(lpt(), out)) << "squeezing across the reads";

    // Exactly one full read, then a read that finds nothing.
    restart();
    record.headerOff = 1;
    in.clear();
    for (int n = 1; n <= 15700; ++n) in += "T\r\n";
    ASSERT_EQ(in.size(), chunk);
    printOne("A.TXT", in);
    EXPECT_TRUE(sameStream(lpt(), in + FF)) << "one full read";
}

// ---- The header box -------------------------------------------------------------

TEST_F(StreamCheck, HeaderBoxNameDatesAndTimes) {
    struct Case {
        const char* name;  // as held in currentName
        Bytes field;       // as printed before the padding
        platform::DateTime now, file;
        Bytes nowText, fileText;
    };
    const Case cases[] = {
        {"ABCDEFGH.TXT",
         "ABCDEFGH.TXT",
         {1991, 3, 7, 13, 5, 0},
         {1991, 3, 7, 9, 41, 0},
         "Mar.  7 1991   1:05 PM",
         "Mar.  7 1991   9:41 AM"},
        // Lower case is printed in capitals; the hour after noon is 12 A M,
        // an hour of 0 is two blanks.
        {"abcdefgh.txt",
         "ABCDEFGH.TXT",
         {1999, 12, 31, 12, 30, 0},
         {1985, 5, 17, 0, 5, 0},
         "Dec. 31 1999  12:30 AM",
         "May  17 1985    :05 AM"},
        {"SUBDIR01\\SUBDIR02\\SUBDIR03\\SUBDIR4\\A.TXT",
         "SUBDIR01\\SUBDIR02\\SUBDIR03\\SUBDIR4\\A.TXT",
         {2024, 1, 1, 23, 59, 0},
         {1980, 2, 29, 10, 0, 0},
         "Jan.  1 2024  11:59 PM",
         "Feb. 29 1980  10:00 AM"},
        // A name longer than the field is cut at 55 bytes.
        {"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG.TXT",
         "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\G",
         {1991, 3, 7, 13, 5, 0},
         {1991, 3, 7, 9, 41, 0},
         nowField,
         fileField},
    };
    for (const Case& c : cases) {
        restart();
        m.clock = c.now;
        std::string hostPath = c.name;
        for (char& ch : hostPath)
            if (ch == '\\') ch = '/';
        tree.file(hostPath, "x\r\n", c.file);
        std::strcpy(browser::cells.currentName, c.name);
        print::printFile();
        EXPECT_TRUE(sameStream(lpt(), headerBox(c.field, c.nowText, c.fileText) + "x\r\n" + FF))
            << c.name;
    }
    EXPECT_EQ(Bytes("SUBDIR01\\SUBDIR02\\SUBDIR03\\SUBDIR4\\A.TXT").size(), 40u);
}

TEST_F(StreamCheck, HeaderBoxNameSkipsControlBytes) {
    // The name is sent without control bytes and counts only what it sent;
    // the box itself needs the file's date, so the file is one the name
    // reaches when the control bytes are part of a host name.
    tree.file("A\001B.TXT", "x\r\n", fileTime);
    std::strcpy(browser::cells.currentName, "a\001b.txt");
    print::printFile();
    EXPECT_TRUE(sameStream(lpt(), headerBox("AB.TXT", nowField, fileField) + "x\r\n" + FF));
}

TEST_F(StreamCheck, HeaderBoxWithUserBoxCharacters) {
    record.userBoxGraphicsOn = 1;
    printOne("A.TXT", "\xDA\xC4\xBF\r\n");
    EXPECT_TRUE(sameStream(lpt(), headerBox("A.TXT", nowField, fileField, plus) + "+-+\r\n" + FF));
}

TEST_F(StreamCheck, HeaderBoxNameIsNotTranslated) {
    record.userBoxGraphicsOn = 1;
    tree.file("\x82T.TXT", "x\r\n", fileTime);
    std::strcpy(browser::cells.currentName, "\x82T.TXT");
    print::printFile();
    EXPECT_TRUE(
        sameStream(lpt(), headerBox("\x82T.TXT", nowField, fileField, plus) + "x\r\n" + FF));
}

// ---- Box translation ------------------------------------------------------------

TEST_F(StreamCheck, BoxTranslationBySlot) {
    record.headerOff = 1;
    record.userBoxGraphicsOn = 1;
    std::memcpy(record.userBoxChars, "abcdefghijkl", 12);
    const Bytes in =
        "\xDA\xD5\xC9\xD6 \xBF\xB8\xBB\xB7 \xC0\xD4\xC8\xD3 \xD9\xBE\xBC\xBD \xC5\xD8\xCE\xD7\r\n"
        "\xB3\xBA \xC4\xCD \xC3\xC6\xCC\xC7 \xB4\xB5\xB9\xB6 \xC2\xD1\xCB\xD2 \xC1\xCF\xCA\xD0\r\n"
        "~\x7F\x80\x82\xB0\xDB\xE1\xFE\xFF\r\n";
    const Bytes out =
        "aaaa bbbb cccc dddd eeee\r\n"
        "ff gg hhhh iiii jjjj kkkk\r\n"
        "~llllllll\r\n";
    printOne("A.TXT", in);
    EXPECT_TRUE(sameStream(lpt(), out + FF));
}

TEST_F(StreamCheck, BoxTranslationFeedsTheLaterRules) {
    struct Case {
        const char* what;
        uint8_t boxOn, filter;
        char other, vertical;  // slots 12 and 6
        Bytes in, out;
    };
    const Case cases[] = {
        {"double box, defaults", 1, 1, '#', '|', "\xC9\xCD\xBB\r\n\xBA \xBA\r\n\xC8\xCD\xBC\r\n",
         "+-+\r\n| |\r\n+-+\r\n"},
        {"accented letter and DEL", 1, 1, '#', '|', "\x82t\x7F\r\n", "#t#\r\n"},
        {"translation off", 0, 1, '#', '|', "\xDA\x82\x7F\xFF\r\n", "\xDA\x82\x7F\xFF\r\n"},
        {"ESC as a user character, filtered", 1, 1, '\x1B', '|', "A\x82\x42\r\n", "AB\r\n"},
        {"ESC as a user character, unfiltered", 1, 0, '\x1B', '|', "A\x82\x42\r\n",
         "A\x1B\x42\r\n"},
        {"form feed as a user character", 1, 0, '#', '\x0C', "A\xB3\x42\r\n", "AB\r\n"},
    };
    for (const Case& c : cases) {
        restart();
        record.headerOff = 1;
        record.userBoxGraphicsOn = c.boxOn;
        record.filterOn = c.filter;
        record.userBoxChars[11] = static_cast<uint8_t>(c.other);
        record.userBoxChars[5] = static_cast<uint8_t>(c.vertical);
        printOne("A.TXT", c.in);
        EXPECT_TRUE(sameStream(lpt(), c.out + FF)) << c.what;
    }
}

// ---- Control codes ---------------------------------------------------------------

TEST_F(StreamCheck, SetupAndEndCodesOfAJobCancelledAtTheName) {
    struct Case {
        const char* what;
        uint8_t pica, nlq, compress, imitate;
        void (*edit)();
        Bytes out;
    };
    const Case cases[] = {
        {"pica, skip", 1, 0, 0, 0, nullptr, setupPicaSkip + endDefault},
        {"compress, imitate", 0, 0, 1, 1, nullptr,
         initDefault + formLengthDefault + releaseSkipDefault + compressDefault + endDefault},
        {"nlq", 0, 1, 0, 0, nullptr,
         initDefault + formLengthDefault + skipPerfDefault + nlqDefault + endDefault},
        {"every pitch flag: compress, pica, nlq", 1, 1, 1, 0, nullptr,
         initDefault + formLengthDefault + skipPerfDefault + compressDefault + picaDefault +
             nlqDefault + endDefault},
        {"no pitch", 0, 0, 0, 0, nullptr,
         initDefault + formLengthDefault + skipPerfDefault + endDefault},
        {"init deselected", 1, 0, 0, 0, [] { record.initCode[0] = 0xFF; },
         formLengthDefault + skipPerfDefault + picaDefault + endDefault},
        {"a slot with no end mark sends nine bytes", 1, 0, 0, 0,
         [] {
             std::memcpy(record.formLengthCode, "ABCDEFGHIJKL", 12);
             std::memcpy(record.endCode, "abcdefghijkl", 12);
             std::memcpy(record.picaCode, "MNOPQRSTUVW", 11);
         },
         initDefault + "ABCDEFGHI" + skipPerfDefault + "MNOPQRSTU" + "abcdefghi"},
        {"an end mark inside a slot", 1, 0, 0, 0,
         [] {
             const uint8_t code[11] = {1, 2, 0xFF, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
             std::memcpy(record.skipPerfCode, code, 11);
         },
         initDefault + formLengthDefault + "\x01\x02" + picaDefault + endDefault},
    };
    for (const Case& c : cases) {
        restart();
        record.picaOn = c.pica;
        record.nlqOn = c.nlq;
        record.compressOn = c.compress;
        record.imitateOn = c.imitate;
        if (c.edit) c.edit();
        m.pushKey(platform::keys::esc);
        runJob("A.TXT", "text\r\n");
        EXPECT_TRUE(sameStream(lpt(), c.out)) << c.what;
    }
}

// Ctrl-P: the job is cancelled before the range is asked for, or at it;
// either way the printer is put back with the end code.
TEST_F(StreamCheck, APageRangeJobCancelledStillEndsWithTheEndCode) {
    for (platform::Key key : {platform::keys::esc, platform::keys::enter}) {
        restart();
        m.pushKey(key);
        // The name kept: Esc at the start-page question.
        if (key == platform::keys::enter) m.pushKey(platform::keys::esc);
        runJob("A.TXT", "text\r\n", true);
        EXPECT_TRUE(sameStream(lpt(), setupPicaSkip + endDefault))
            << (key == platform::keys::esc ? "Esc at the name" : "the range cancelled");
    }
}

TEST_F(StreamCheck, AFileThatCannotBeOpenedGetsNoEndCode) {
    m.pushKey(platform::asciiKey('N')).type("OPE.TXT").pushKey(platform::keys::enter);
    m.pushKey(platform::keys::enter);  // the "File not found!" box
    runJob("A.TXT", "text\r\n");
    EXPECT_TRUE(sameStream(lpt(), setupPicaSkip));
}

TEST_F(StreamCheck, AWholeJobFromTheList) {
    record.headerOff = 1;
    m.pushKey(platform::keys::enter);
    runJob("A.TXT", "text\r\n");
    EXPECT_TRUE(sameStream(lpt(), setupPicaSkip + "text\r\n" + FF + endDefault));

    // The DOS-device build: the same bytes, all through the DOS printer.
    restart();
    variant::dosDeviceBuild = true;
    record.headerOff = 1;
    m.lptStatus = [](size_t) { return uint8_t{0x10}; };  // never looked at
    m.pushKey(platform::keys::enter);
    runJob("A.TXT", "text\r\n");
    EXPECT_TRUE(lpt().empty());
    EXPECT_TRUE(sameStream(prn(), setupPicaSkip + "text\r\n" + FF + endDefault));
}

TEST_F(StreamCheck, EscWhilePrinting) {
    struct Case {
        Key answer;
        bool whole;  // the file printed to its end
    };
    const Bytes text = textLines("R", 1, 20);
    const size_t at = setupPicaSkip.size() + 7;  // the 8th byte of the text
    for (Case c : {Case{platform::keys::esc, false}, Case{platform::asciiKey('t'), false},
                   Case{platform::asciiKey('c'), true}}) {
        restart();
        record.headerOff = 1;
        m.keyAtLptByte(at, platform::keys::esc);
        m.pushKey(platform::keys::enter).pushKey(c.answer);
        runJob("A.TXT", text);
        EXPECT_TRUE(sameStream(
            lpt(), setupPicaSkip + (c.whole ? text : text.substr(0, 8)) + FF + endDefault))
            << "answer " << std::hex << c.answer;
    }
}

TEST_F(StreamCheck, MarkedFilesCarryTheBlankRunFromOneToTheNext) {
    record.printMode = 2;
    tree.file("A.TXT", "A\n\n\n", fileTime);
    tree.file("B.TXT", "not marked\n", fileTime);
    tree.file("C.TXT", "\nC\n", fileTime);
    fillScreen(' ', record.normalColor);
    browser::scanDirectory();
    int marked = 0;
    for (int col = 1; col < 79; col += 13) {
        ui::gotoRC(5, col);
        browser::readCellName();
        if (!std::strcmp(browser::cells.currentName, "A.TXT") ||
            !std::strcmp(browser::cells.currentName, "C.TXT")) {
            browser::toggleMark();
            ++marked;
        }
    }
    ASSERT_EQ(marked, 2);
    ui::gotoRC(5, 1);
    print::printJob();
    // A's third LF makes a run of 3 and is dropped; C's first LF makes 4.
    EXPECT_TRUE(sameStream(lpt(), setupPicaSkip + headerBox("A.TXT", nowField, fileField) +
                                      "A\n\n" + FF + headerBox("C.TXT", nowField, fileField) +
                                      "C\n" + FF + endDefault));
}

// ---- Printer trouble (parallel-port build) -------------------------------------

TEST_F(StreamCheck, RestartAfterARefusedByte) {
    struct Case {
        const char* what;
        uint8_t status;
        std::vector<Key> answer;
        const char* prompt;
        Bytes after;  // what follows the refused byte
        uint8_t numbers = 0;
    };
    const Bytes box = headerBox("A.TXT", nowField, fileField);
    const Bytes setup = setupPicaRelease;  // imitate on
    const Bytes text = textLines("R", 1, 70);
    const char* offLine = "OFF Line!     Continue?  (y/n)";
    const char* paper = "Out of Paper! Continue?  (y/n)";
    auto typed = [](const char* s) {
        std::vector<Key> k;
        for (const char* p = s; *p; ++p) k.push_back(platform::asciiKey(static_cast<uint8_t>(*p)));
        k.push_back(platform::keys::enter);
        return k;
    };
    std::vector<Key> y2 = typed("y2");
    std::vector<Key> other = typed("xY2");
    const Case cases[] = {
        // Page 1 (lines 1-55) run through without output, page 2 printed
        // under the header that was sent again, no form feed between.
        {"off line, page 2", 0x10, y2, offLine,
         setup + box + textLines("R", 56, 70) + FF + endDefault},
        {"other keys ignored", 0x10, other, offLine,
         setup + box + textLines("R", 56, 70) + FF + endDefault},
        {"out of paper, from the start", 0x30, typed("y"), paper,
         setup + box + textLines("R", 1, 55) + FF + textLines("R", 56, 70) + FF + endDefault},
        {"give up", 0x30, {platform::asciiKey('n')}, paper, ""},
        {"Esc at the page", 0x10, {platform::asciiKey('y'), platform::keys::esc}, offLine, ""},
        // Output still suppressed when the job ends: no form feed, no end code.
        {"page beyond the end", 0x10, typed("y9"), offLine, setup + box},
        // Numbers count again from 1: page 2 begins with line 56's own.
        {"numbered, page 2", 0x10, y2, offLine, "", 1},
    };
    for (const Case& c : cases) {
        restart();
        record.imitateOn = 1;
        record.lineNumbersOn = c.numbers;
        Bytes before = setup + box, after = c.after;
        if (c.numbers) {
            before += number(1);
            for (int n = 1; n <= 10; ++n) before += textLine("R", n) + number(n + 1);
            after = setup + box;
            for (int n = 56; n <= 70; ++n) after += number(n) + textLine("R", n);
            after += FF + endDefault;
        } else {
            before += text.substr(0, 50);
        }
        const size_t refused = before.size();  // line 11's first byte
        bool once = false;
        m.lptStatus = [refused, status = c.status, once](size_t n) mutable {
            if (n == refused && !once) {
                once = true;
                return status;
            }
            return uint8_t{0x98};
        };
        std::string shown;
        m.pushKey(platform::keys::enter);
        m.then([&] { shown = screenText(3, 2, 1, 30); });
        for (Key k : c.answer) m.pushKey(k);
        runJob("A.TXT", text);
        EXPECT_EQ(shown, c.prompt) << c.what;
        EXPECT_TRUE(sameStream(lpt(), before + after)) << c.what;
        // Whatever the job ended in, the print menu's form feed goes out.
        print::printerSendFormFeed();
        EXPECT_TRUE(sameStream(lpt(), before + after + FF)) << c.what << ", then a form feed";
    }
}

// "Start at page: 0" must not lose page 1: there is no page before it to
// skip, so the file prints from its start as for page 1 or an empty answer.
TEST_F(StreamCheck, StartPageZeroPrintsTheWholeFile) {
    record.headerOff = 1;
    const Bytes text = textLines("R", 1, 70);
    const size_t refused = setupPicaSkip.size() + 50;
    bool once = false;
    m.lptStatus = [refused, once](size_t n) mutable {
        if (n == refused && !once) {
            once = true;
            return uint8_t{0x10};
        }
        return uint8_t{0x98};
    };
    m.pushKey(platform::keys::enter).type("y0").pushKey(platform::keys::enter);
    runJob("A.TXT", text);
    EXPECT_TRUE(sameStream(
        lpt(), setupPicaSkip + text.substr(0, 50) + setupPicaSkip + text + FF + endDefault));
}

TEST_F(StreamCheck, PrinterNotReadyAtTheStartSendsNothing) {
    for (uint8_t status : {uint8_t{0x10}, uint8_t{0x30}}) {
        restart();
        m.lptStatus = [status](size_t) { return status; };
        std::string shown;
        const std::string expected =
            status == 0x30 ? "PRINTER OUT OF PAPER!" : "PRINTER NOT READY or Serial Printer.";
        m.then([&] { shown = screenText(11, 21, 1, static_cast<int>(expected.size())); });
        m.pushKey(platform::keys::enter);
        runJob("A.TXT", "text\r\n");
        EXPECT_TRUE(lpt().empty());
        EXPECT_EQ(shown, expected);
    }
}

// A form feed refused at the end of the file: no file byte follows to
// notice it, so the job ends on the last status query and explains it
// instead of sending the end code.
TEST_F(StreamCheck, ARefusedClosingFormFeedEndsWithTheNotice) {
    record.headerOff = 1;
    const size_t feedAt = setupPicaSkip.size() + 6;
    m.lptStatus = [feedAt](size_t n) { return n == feedAt ? uint8_t{0x10} : uint8_t{0x98}; };
    std::string shown;
    m.pushKey(platform::keys::enter);
    m.then([&] { shown = screenText(11, 21, 1, 36); });
    m.pushKey(platform::keys::enter);
    runJob("A.TXT", "text\r\n");
    EXPECT_EQ(shown, "PRINTER NOT READY or Serial Printer.");
    EXPECT_TRUE(sameStream(lpt(), setupPicaSkip + "text\r\n"));
}

}  // namespace
