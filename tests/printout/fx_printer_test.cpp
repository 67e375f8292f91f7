// The printer model on its own: small streams and the forms they give, as
// runs of characters (form position, pitch, style and text).
#include "printout/fx_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charset/cp437.h"
#include "print/print_support.h"

namespace {

using printout::FxPrinter;
using printout::Page;
using qmtest::printing::Bytes;
using namespace std::string_literals;

// A form as text: "page N length L", then one line per run of characters
// that stand side by side on one line in one pitch and style:
// "y,x width+styles: text", styles B bold, D double strike, I italic,
// U underline, W double width, Q letter quality.
std::string runLabel(const printout::Glyph& g) {
    std::string s = std::to_string(g.y) + "," + std::to_string(g.x) + " " + std::to_string(g.width);
    // The letter at index i stands for style bit 1 << i, so this order must follow the order of
    // the style bits. A style with bits 0 and 4 set on a glyph 120 wide at the origin gives "0,0
    // 120BW".
    const char letters[] = "BDIUWQ";
    for (int i = 0; i < 6; ++i)
        if (g.style & (1 << i)) s += letters[i];
    return s;
}

// The forms one stream gave, flattened into one list: each form puts its "page" line first and its
// runs after it, so a blank form still shows as an entry.
struct Layout {
    std::vector<std::string> runs;
    std::vector<std::string> skipped;
    int pages = 0;
};

// Feeds the stream byte by byte (so escapes are cut everywhere) and whole,
// and checks both give the same forms.
Layout layout(const Bytes& stream) {
    Layout whole, pieces;
    // Each way of feeding gets a printer of its own, so no pitch, position or half-read escape
    // passes from one to the other.
    for (Layout* l : {&whole, &pieces}) {
        FxPrinter p;
        p.pageDone = [l](const Page& page) {
            std::vector<std::string> runs;
            // Points into page.glyphs, so it is good just for the length of this call; the
            // finished text is copied out to l->runs before the callback returns.
            const printout::Glyph* last = nullptr;
            std::string line;
            runs.push_back("page " + std::to_string(page.number) + " length " +
                           std::to_string(page.length));
            for (const printout::Glyph& g : page.glyphs) {
                // A glyph joins when it starts exactly where the last one ended. In "AB", B at 72
                // follows A at 0 with width 72; after a bare CR the next glyph is back at 0 and
                // opens a second run on the same line. Glyphs are taken in the order the page
                // holds them, not sorted, so overprinting stays visible.
                const bool joins = last && g.y == last->y && g.x == last->x + last->width &&
                                   g.width == last->width && g.style == last->style;
                if (!joins) {
                    if (last) runs.push_back(line);
                    line = runLabel(g) + ": ";
                }
                // Turned into UTF-8 so that the expected runs can be written as plain text, box
                // characters included.
                charset::appendUtf8(line, charset::cp437ToUnicode[g.ch]);
                last = &g;
            }
            // The loop stores a run when the next one starts, so the last run is still pending
            // here. A form without glyphs has none, and must not add an empty line.
            if (last) runs.push_back(line);
            l->runs.insert(l->runs.end(), runs.begin(), runs.end());
            ++l->pages;
        };
        if (l == &whole) {
            printout::feed(p, stream);
        } else {
            // The count constructor keeps a NUL as a one-byte string; going through a C string
            // would lose it, and NUL is a parameter or a terminator in several escapes.
            for (char c : stream) printout::feed(p, std::string(1, c));
        }
        // Hands over the form still in the printer. Without it a stream such as "AB", which has no
        // form feed, would give no page at all.
        printout::finish(p);
        l->skipped = p.skipped;
    }
    EXPECT_EQ(whole.runs, pieces.runs) << "fed byte by byte";
    return whole;
}

using Runs = std::vector<std::string>;
// The default form: vertical units are 1/216 inch, so 2376 is 11 inches, or 66 lines of 36 units.
const std::string page1 = "page 1 length 2376";

// Streams that hold a NUL need the s suffix or Bytes(1, 0), as a plain literal would end at the
// NUL. Literals are split after a hex escape when the next character is itself a hex digit:
// "\x0FA" would be read as one escape, not as SI and an A.
struct Case {
    const char* what;
    Bytes stream;
    Runs runs;
};

void checkCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(layout(c.stream).runs, c.runs) << c.what;
}

// Tab stops are 8 characters of the current pitch apart: 8 * 72 = 576 in pica, 8 * 42 = 336 in
// condensed. After 79 characters the next multiple of 8 would be column 80, the right margin, so
// the tab does not move; y takes the last column and z wraps.
TEST(FxPrinter, CarriageLineAndTabs) {
    checkCases({
        {"CR LF", "AB\r\nC", {page1, "0,0 72: AB", "36,0 72: C"}},
        {"LF returns the carriage too", "AB\nC", {page1, "0,0 72: AB", "36,0 72: C"}},
        {"CR alone overprints", "AB\rC", {page1, "0,0 72: AB", "0,0 72: C"}},
        {"BS steps back one character", "AB\bC", {page1, "0,0 72: AB", "0,72 72: C"}},
        {"BS at the margin stays", "\bA", {page1, "0,0 72: A"}},
        {"HT every 8 columns", "A\tB\tC", {page1, "0,0 72: A", "0,576 72: B", "0,1152 72: C"}},
        {"HT in condensed",
         "\x0F"
         "A\tB",
         {page1, "0,0 42: A", "0,336 42: B"}},
        {"HT past the last stop does nothing",
         Bytes(79, 'x') + "\tyz",
         {page1, "0,0 72: " + std::string(79, 'x') + "y", "36,0 72: z"}},
        {"VT feeds a line",
         "A\x0B"
         "B",
         {page1, "0,0 72: A", "36,0 72: B"}},
        {"other control codes do nothing",
         "A\x00\x07\x7F\x18"s
         "B" +
             Bytes(1, 0),
         {page1, "0,0 72: AB"}},
    });
}

// Double width doubles whatever pitch is set: 72 to 144, 42 to 84, 60 to 120. SO lasts until DC4
// or the line feed, while ESC W holds until it is switched off. On/off parameters come both as the
// byte 1 and as the digit "1". The master select value 29h sets bits 0, 3 and 5, seen here as
// elite, bold and double width: "120BW".
TEST(FxPrinter, PitchAndStyles) {
    checkCases({
        {"ESC M elite, ESC P pica", "\x1BMab\x1BPc", {page1, "0,0 60: ab", "0,120 72: c"}},
        {"SI condensed, DC2 off, ESC SI on",
         "\x0F"
         "a\x12"
         "b\x1B\x0F"
         "c",
         {page1, "0,0 42: a", "0,42 72: b", "0,114 42: c"}},
        {"elite takes precedence over condensed", "\x0F\x1BMa", {page1, "0,0 60: a"}},
        {"ESC E/F bold",
         "\x1B"
         "Ea\x1B"
         "Fb",
         {page1, "0,0 72B: a", "0,72 72: b"}},
        {"ESC G/H double strike", "\x1BGa\x1BHb", {page1, "0,0 72D: a", "0,72 72: b"}},
        {"ESC 4/5 italic",
         "\x1B"
         "4a\x1B"
         "5b",
         {page1, "0,0 72I: a", "0,72 72: b"}},
        {"ESC - 1/0 underline",
         "\x1B-\x01"
         "a\x1B-0b",
         {page1, "0,0 72U: a", "0,72 72: b"}},
        {"ESC W 1/0 double width",
         "\x1BW1ab\x1BW\x00"s
         "c",
         {page1, "0,0 144W: ab", "0,288 72: c"}},
        {"SO double width ends at the line feed",
         "\x0E"
         "ab\r\ncd",
         {page1, "0,0 144W: ab", "36,0 72: cd"}},
        {"DC4 ends SO",
         "\x0E"
         "a\x14"
         "b",
         {page1, "0,0 144W: a", "0,144 72: b"}},
        {"ESC SO as SO",
         "\x1B\x0E"
         "a\r\nb",
         {page1, "0,0 144W: a", "36,0 72: b"}},
        {"double-width condensed",
         "\x0F\x0E"
         "a",
         {page1, "0,0 84W: a"}},
        {"ESC x and ESC n: letter quality, same layout",
         "a\x1Bx\x01"
         "b\x1Bx0c\x1Bnd",
         {page1, "0,0 72: a", "0,72 72Q: b", "0,144 72: c", "0,216 72Q: d"}},
        {"ESC ! master select",
         "\x1B!\x29"
         "a\x1B!\x00"s
         "b",
         {page1, "0,0 120BW: a", "0,120 72: b"}},
        {"ESC @ resets pitch, styles and spacing",
         "\x1BM\x1B"
         "E\x1B"
         "0\x1B@a\nb",
         {page1, "0,0 72: a", "36,0 72: b"}},
    });
}

// Spacings come out in units of 1/216 inch: 1/8 is 27, 7/72 is 21, 10/72 is 30. ESC J moves the
// paper but not the carriage, so b lands at x 72, where a line feed would have put it at 0.
TEST(FxPrinter, LineSpacing) {
    checkCases({
        {"ESC 0 1/8 inch",
         "\x1B"
         "0a\nb",
         {page1, "0,0 72: a", "27,0 72: b"}},
        {"ESC 1 7/72 inch",
         "\x1B"
         "1a\nb",
         {page1, "0,0 72: a", "21,0 72: b"}},
        {"ESC 2 back to 1/6",
         "\x1B"
         "0\x1B"
         "2a\nb",
         {page1, "0,0 72: a", "36,0 72: b"}},
        {"ESC 3 n n/216",
         "\x1B"
         "3\x14"
         "a\nb",
         {page1, "0,0 72: a", "20,0 72: b"}},
        {"ESC A n n/72",
         "\x1B"
         "A\x0A"
         "a\nb",
         {page1, "0,0 72: a", "30,0 72: b"}},
        {"ESC J n feeds once",
         "a\x1BJ\x10"
         "b",
         {page1, "0,0 72: a", "16,72 72: b"}},
    });
}

// The line is 5760 units wide: 80 * 72, 96 * 60 or 40 * 144, and 137 * 42 = 5754, with no room for
// a 138th. The wrap waits for a character that does not fit; if it came as soon as the line was
// full, 80 characters and CR LF would leave a blank line. A wrap also ends SO as a line feed does,
// so the 41st character is 72 wide again.
TEST(FxPrinter, WrapAtTheRightMargin) {
    checkCases({
        {"81 pica characters",
         Bytes(81, 'x'),
         {page1, "0,0 72: " + std::string(80, 'x'), "36,0 72: x"}},
        {"condensed fits 137",
         "\x0F" + Bytes(138, 'x'),
         {page1, "0,0 42: " + std::string(137, 'x'), "36,0 42: x"}},
        {"elite fits 96",
         "\x1BM" + Bytes(97, 'x'),
         {page1, "0,0 60: " + std::string(96, 'x'), "36,0 60: x"}},
        {"SO wraps after 40 and ends",
         "\x0E" + Bytes(41, 'x'),
         {page1, "0,0 144W: " + std::string(40, 'x'), "36,0 72: x"}},
        {"80 characters and CR LF make one line",
         Bytes(80, 'x') + "\r\ny",
         {page1, "0,0 72: " + std::string(80, 'x'), "36,0 72: y"}},
    });
}

// With ten lines to a form, 12 line feeds move 432 units: 360 end the form and 72 remain. A skip
// of 2 leaves 8 lines, so the eighth feed goes on to the next top, where without the skip it
// stands at 288. ESC C in mid-form cuts the form there (length 72), but at a top of form it cuts
// nothing, so b and c share a line. A feed of 100 units over forms of 36 ends at 28 on the third,
// yet counts one finished form.
TEST(FxPrinter, FormsAndPerforation) {
    const Bytes lines12 = Bytes(12, '\n');
    checkCases({
        {"FF to the next form",
         "a\x0C"
         "b",
         {page1, "0,0 72: a", "page 2 length 2376", "0,0 72: b"}},
        {"FF at a top of form gives a blank form",
         "\x0C\x0C"
         "a",
         {page1, "page 2 length 2376", "page 3 length 2376", "0,0 72: a"}},
        {"ESC C n lines, the paper runs over the perforation",
         "\x1B"
         "C\x0A" +
             lines12 + "a",
         {"page 1 length 360", "page 2 length 360", "72,0 72: a"}},
        {"ESC C 0 n inches",
         "\x1B"
         "C\x00\x02"s
         "a\x0C",
         {"page 1 length 432", "0,0 72: a"}},
        {"ESC C counts lines of the spacing set",
         "\x1B"
         "0\x1B"
         "C\x08\x0C",
         {"page 1 length 216"}},
        {"ESC N skips to the next form",
         "\x1B"
         "C\x0A\x1BN\x02" +
             Bytes(8, '\n') + "a",
         {"page 1 length 360", "page 2 length 360", "0,0 72: a"}},
        {"ESC O releases the skip",
         "\x1B"
         "C\x0A\x1BN\x02\x1BO" +
             Bytes(8, '\n') + "a",
         {"page 1 length 360", "288,0 72: a"}},
        {"ESC C clears the skip",
         "\x1BN\x02\x1B"
         "C\x0A" +
             Bytes(8, '\n') + "a",
         {"page 1 length 360", "288,0 72: a"}},
        {"ESC C sets the top of form at the current line",
         "a\n\n\x1B"
         "C\x0A"
         "b\x1B"
         "C\x0A"
         "c" +
             lines12,
         {"page 1 length 72", "0,0 72: a", "page 2 length 360", "0,0 72: bc", "page 3 length 360"}},
        {"a feed over several forms makes the one it ends",
         "\x1B"
         "C\x01\x1B"
         "3d\n"
         "a",
         {"page 1 length 36", "page 2 length 36", "28,0 72: a"}},
        {"paper moved but nothing printed is a form", "\n", {page1}},
        {"nothing at all is no form", "", {}},
    });
}

// Codes that make a form one unit long and a line 255 units: every byte that
// moves the paper would otherwise run out 255 blank forms.
TEST(FxPrinter, AStreamNeverMakesMoreFormsThanItHasBytes) {
    // The order matters, as ESC C counts lines in the spacing set at that moment: spacing 1 first,
    // then a form of one line, and only then the spacing of 255. With 255 set first the form would
    // be 255 units long.
    const Bytes shortForm =
        "\x1B"
        "3\x01\x1B"
        "C\x01\x1B"
        "3\xFF";
    struct Bound {
        const char* what;
        Bytes stream;
        int pages;
    };
    // Each vertical tab or ESC J ends one form and lands on a top of form, so finish adds none.
    // The 800 characters fill ten lines of 80: nine wraps end nine forms, and finish hands over
    // the tenth.
    for (const Bound& b : std::vector<Bound>{
             {"vertical tabs", shortForm + Bytes(1000, '\x0B'), 1000},
             {"ESC J",
              shortForm +
                  [] {
                      Bytes s;
                      for (int i = 0; i < 100; ++i) s += "\x1BJ\xFF";
                      return s;
                  }(),
              100},
             {"a line that wraps", shortForm + Bytes(800, 'a'), 10},
         }) {
        int pages = 0;
        FxPrinter p;
        p.pageDone = [&pages](const Page&) { ++pages; };
        printout::feed(p, b.stream);
        printout::finish(p);
        EXPECT_EQ(pages, b.pages) << b.what;
        // The one extra is for the form that finish may hand over after the last byte.
        EXPECT_LE(pages, static_cast<int>(b.stream.size()) + 1) << b.what;
    }
}

// ESC K takes a count, low byte first, and then that many data bytes. With 03 00 the ESC, FF and
// LF that follow are data and must not act, so a, b and c stay on one line. ESC * in this mode has
// 2 columns of 3 bytes, which swallows "123456". An unknown escape has no known length, so just
// its two bytes go.
TEST(FxPrinter, SkippedEscapesAreReportedOnce) {
    struct Skip {
        const char* what;
        Bytes stream;
        Runs runs;
        std::vector<std::string> skipped;
    };
    // The first case holds this escape twice and still expects the note a single time.
    const std::string imageNote = "ESC \"K\" (27 75) is not drawn: skipped with its parameters";
    const std::vector<Skip> cases = {
        {"bit image with its data",
         "a\x1BK\x03\x00\x1B\x0C\nb\x1BK\x01\x00zc"s,
         {page1, "0,0 72: abc"},
         {imageNote}},
        {"ESC * 24-dot, three bytes a column",
         "a\x1B*\x20\x02\x00"s
         "123456b",
         {page1, "0,0 72: ab"},
         {"ESC \"*\" (27 42) is not drawn: skipped with its parameters"}},
        {"tab stops up to the NUL",
         "a\x1B"
         "D\x08\x10\x00"s
         "b",
         {page1, "0,0 72: ab"},
         {"ESC \"D\" (27 68) is not drawn: skipped with its parameters"}},
        {"one-byte parameter",
         "a\x1BR\x02"
         "b",
         {page1, "0,0 72: ab"},
         {"ESC \"R\" (27 82) is not drawn: skipped with its parameters"}},
        {"unknown: alone, the rest prints",
         "a\x1B~b",
         {page1, "0,0 72: ab"},
         {"ESC \"~\" (27 126) is not known: skipped alone"}},
    };
    for (const Skip& c : cases) {
        Layout l = layout(c.stream);
        EXPECT_EQ(l.runs, c.runs) << c.what;
        EXPECT_EQ(l.skipped, c.skipped) << c.what;
    }
}

// The blank is a glyph like the others; were it left out, the gap would split this line into two
// runs.
TEST(FxPrinter, PcCharacterSet) {
    checkCases({{"bytes from 80h up", "\xC9\xCD\xBB \x82t\xE9", {page1, "0,0 72: ╔═╗ étΘ"}}});
}

// ---- Whole jobs ---------------------------------------------------------------

using qmtest::printing::numberedLines;
using qmtest::printing::setupCodes;

// A shorter view than Layout for whole jobs, with one entry per form in both vectors, so the same
// index means the same form.
struct Rows {
    int pages = 0;
    std::vector<std::vector<int>> rowsPerPage;  // the y of each printed line
    std::vector<int> lengths;
};

Rows rowsOf(const Bytes& stream) {
    Rows r;
    FxPrinter p;
    p.pageDone = [&r](const Page& page) {
        ++r.pages;
        r.lengths.push_back(page.length);
        std::vector<int> rows;
        // The glyph in the first column stands for its line, so a text line gives one y however
        // long it is.
        for (const printout::Glyph& g : page.glyphs)
            if (g.x == 0) rows.push_back(g.y);
        // Stored even when empty, so that a blank form keeps its place and later forms do not move
        // up.
        r.rowsPerPage.push_back(rows);
    };
    printout::feed(p, stream);
    printout::finish(p);
    return r;
}

// first counts lines from 0 at the default spacing of 36 units: rowsFrom(0, 60) runs from 0 to
// 2124.
std::vector<int> rowsFrom(int first, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back((first + i) * 36);
    return out;
}

// Sixty lines take 2160 of the 2376 units, which leaves 216, or six lines, for the skip. The 150
// lines split into 60, 60 and 30; the form feed closes the third form, and the end code after it
// must not start a fourth.
TEST(FxPrinter, DefaultCodesWithoutImitateGiveSixtyLinesAndASkipOfSix) {
    // 150 lines, the closing form feed and the end code, as the print job
    // sends them without a header.
    Rows r = rowsOf(setupCodes('P', false) + numberedLines(1, 150) + "\x0C\x1B@");
    // An assertion that stops the test, because the lines below index three forms.
    ASSERT_EQ(r.pages, 3);
    EXPECT_EQ(r.lengths, (std::vector<int>{2376, 2376, 2376}));
    EXPECT_EQ(r.rowsPerPage[0], rowsFrom(0, 60));  // the last line ends 6 lines above the foot
    EXPECT_EQ(r.rowsPerPage[1], rowsFrom(0, 60));
    EXPECT_EQ(r.rowsPerPage[2], rowsFrom(0, 30));
}

TEST(FxPrinter, ImitateGivesAFormFeedPerPage) {
    const Bytes ff = "\x0C";
    Rows r = rowsOf(setupCodes('P', true) + numberedLines(1, 60) + ff + numberedLines(61, 120) +
                    ff + numberedLines(121, 150) + ff + "\x1B@");
    ASSERT_EQ(r.pages, 3);
    EXPECT_EQ(r.rowsPerPage[0], rowsFrom(0, 60));
    EXPECT_EQ(r.rowsPerPage[1], rowsFrom(0, 60));
    EXPECT_EQ(r.rowsPerPage[2], rowsFrom(0, 30));
}

TEST(FxPrinter, HeaderBoxStandsInItsColumns) {
    // The hours are given on a 24-hour clock and printed on a 12-hour one: 13:05 becomes 1:05 PM.
    platform::DateTime now{1991, 3, 7, 13, 5, 0}, file{1991, 1, 5, 9, 41, 0};
    Bytes stream;
    for (const auto& piece : qmtest::printing::headerBox("a.txt", now, file)) stream += piece.bytes;
    Layout l = layout(stream + "text\r\n");
    // Appends the character as a string because it takes several bytes in UTF-8, so std::string's
    // count constructor cannot repeat it.
    auto h = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "─";
        return s;
    };
    // The box is 78 columns wide: three borders and fields of 15 and 60, the latter also split as
    // 25 + 1 + 10 + 1 + 23. Its five lines stand at 0 to 144; the line at 180 is empty and gives
    // no run, so the text follows at 216.
    EXPECT_EQ(l.runs,
              (Runs{page1, "0,0 72: ┌" + h(15) + "┬" + h(60) + "┐",
                    "36,0 72: │ Filename:     │ A.TXT" + std::string(54, ' ') + "│",
                    "72,0 72: ├" + h(15) + "┼" + h(25) + "┬" + h(10) + "┬" + h(23) + "┤",
                    "108,0 72: │ Current date: │ Mar.  7 1991   1:05 PM  │ File:D/T │ Jan.  5 "
                    "1991   9:41 AM│",
                    "144,0 72: └" + h(15) + "┴" + h(25) + "┴" + h(10) + "┴" + h(23) + "┘",
                    "216,0 72: text"}));
}

}  // namespace
