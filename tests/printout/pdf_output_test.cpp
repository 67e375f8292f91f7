// Printouts as PDF files: the pages, the text read back with pdftotext, a
// stream of random bytes, the header box's lines meeting, and the file
// replaced only by a complete new one.
#include "printout/pdf_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "print/print_support.h"
#include "printout/fx_printer.h"
#include "support/test_machine.h"

namespace {

using namespace qmtest::printing;

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Blanks at the ends left out, runs of them inside made one.
std::string squeezed(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == '\r') continue;
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool havePopplerTools() {
    return run("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null && echo yes") ==
           "yes\n";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files of a directory, dot files included.
int entriesIn(const std::string& dir) {
    return std::stoi(run("ls -A '" + dir + "' | wc -l"));
}

std::string render(const std::string& path, const Bytes& stream, int* pages = nullptr,
                   const printout::PdfOptions& options = {}) {
    std::string error;
    printout::PdfHandle pdf = printout::startPdf(path, options, error);
    if (!pdf) return "start: " + error;
    // In pieces, as a printer channel hands its blocks on.
    for (size_t at = 0; at < stream.size(); at += 4096) {
        const size_t n = std::min<size_t>(4096, stream.size() - at);
        printout::writePdf(*pdf, reinterpret_cast<const uint8_t*>(stream.data() + at), n);
    }
    std::string result = printout::finishPdf(*pdf);
    if (pages) *pages = printout::pdfPages(*pdf);
    return result;
}

// The stream of a 300-line file as the print job sends it with the default
// settings: setup codes, header box, the text, form feed, end code.
Bytes printJobStream() {
    Bytes s = setupCodes('P', false);
    for (const Piece& p : headerBox("a.txt", platform::DateTime{1991, 3, 7, 13, 5, 0},
                                    platform::DateTime{1991, 1, 5, 9, 41, 0}))
        s += p.bytes;
    return s + numberedLines(1, 300) + formFeed + endCode;
}

class PdfOutput : public ::testing::Test {
  protected:
    qmtest::TempTree tree;
};

TEST_F(PdfOutput, ThreeHundredLinesGiveTheirPagesAndTheirTextBack) {
    if (!havePopplerTools()) GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are missing";
    const std::string pdf = tree.path("job.pdf");
    int pages = 0;
    ASSERT_EQ(render(pdf, printJobStream(), &pages), "");
    // 6 header lines and 300 text lines, 60 printed lines to a form.
    EXPECT_EQ(pages, 6);
    EXPECT_NE(run("pdfinfo '" + pdf + "'").find("Pages:           6\n"), std::string::npos);
    EXPECT_NE(run("pdfinfo '" + pdf + "'").find("612 x 792 pts (letter)"), std::string::npos);

    // Page by page, the text lines in their order, and nothing else but the
    // header's words. pdftotext places words in columns of its own reckoning,
    // so blanks are compared squeezed.
    std::string text = run("pdftotext -layout '" + pdf + "' -");
    std::vector<std::vector<std::string>> textLines(1);
    std::vector<std::string> other;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line[0] == '\f') {
            textLines.emplace_back();
            line.erase(0, 1);
        }
        line = squeezed(line);
        if (line.empty()) continue;
        if (line.rfind("line ", 0) == 0)
            textLines.back().push_back(line);
        else
            other.push_back(line);
    }
    while (textLines.size() > 1 && textLines.back().empty()) textLines.pop_back();
    ASSERT_EQ(textLines.size(), 6u) << text.substr(0, 2000);
    const std::vector<std::pair<int, int>> expected = {{1, 54},    {55, 114},  {115, 174},
                                                       {175, 234}, {235, 294}, {295, 300}};
    for (size_t p = 0; p < 6; ++p) {
        std::vector<std::string> want;
        std::istringstream lines(numberedLines(expected[p].first, expected[p].second));
        while (std::getline(lines, line)) want.push_back(squeezed(line));
        EXPECT_EQ(textLines[p], want) << "page " << p + 1;
    }
    ASSERT_EQ(other.size(), 2u) << text.substr(0, 2000);
    EXPECT_NE(other[0].find("Filename:"), std::string::npos);
    EXPECT_NE(other[0].find("A.TXT"), std::string::npos);
    EXPECT_EQ(other[1], "Current date: Mar. 7 1991 1:05 PM File:D/T Jan. 5 1991 9:41 AM");
}

TEST_F(PdfOutput, FanfoldFormIsWiderWithTheSameText) {
    if (!havePopplerTools()) GTEST_SKIP() << "poppler-utils are missing";
    const std::string pdf = tree.path("fanfold.pdf");
    printout::PdfOptions options;
    options.fanfold = true;
    ASSERT_EQ(render(pdf, setupCodes() + numberedLines(1, 3) + formFeed, nullptr, options), "");
    EXPECT_NE(run("pdfinfo '" + pdf + "'").find("684 x 792 pts"), std::string::npos);
    EXPECT_NE(squeezed(run("pdftotext -layout '" + pdf + "' -")).find("line 003"),
              std::string::npos);
}

TEST_F(PdfOutput, RandomBytesRenderWithoutTrouble) {
    std::mt19937 random(17);
    for (int round = 0; round < 4; ++round) {
        Bytes stream(1 << 18, '\0');
        for (char& c : stream) c = static_cast<char>(random() & 0xFF);
        int pages = 0;
        EXPECT_EQ(render(tree.path("random.pdf"), stream, &pages), "") << "round " << round;
        EXPECT_GT(pages, 0);
    }
    // The model's own limits: a form overstruck without end, and an image
    // escape that claims more data than the stream holds.
    int pages = 0;
    EXPECT_EQ(render(tree.path("cr.pdf"), repeat("x\r", 300000), &pages), "");
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(render(tree.path("image.pdf"), "a\x1BK\xFF\xFF" + Bytes(100, 'b'), &pages), "");
    EXPECT_EQ(pages, 1);
}

TEST_F(PdfOutput, HeaderBoxLinesMeetTheirNeighbours) {
    // Every arm of a line character reaches the neighbour it points to, and
    // that neighbour has an arm of the same kind pointing back.
    printout::FxPrinter p;
    std::map<std::pair<int, int>, uint8_t> cells;
    p.pageDone = [&](const printout::Page& page) {
        for (const printout::Glyph& g : page.glyphs) cells[{g.y / 36, g.x / 72}] = g.ch;
    };
    Bytes stream;
    for (const Piece& piece : headerBox("a.txt", {}, {})) stream += piece.bytes;
    printout::feed(p, stream);
    printout::finish(p);
    int arms = 0;
    auto at = [&](int row, int col) {
        auto found = cells.find({row, col});
        return found == cells.end() ? printout::BoxArms{} : printout::boxArms(found->second);
    };
    for (const auto& [pos, ch] : cells) {
        const printout::BoxArms a = printout::boxArms(ch);
        const auto [row, col] = pos;
        if (a.right) {
            EXPECT_EQ(at(row, col + 1).left, a.right) << row << "," << col;
            ++arms;
        }
        if (a.left) {
            EXPECT_EQ(at(row, col - 1).right, a.left) << row << "," << col;
        }
        if (a.down) {
            EXPECT_EQ(at(row + 1, col).up, a.down) << row << "," << col;
            ++arms;
        }
        if (a.up) {
            EXPECT_EQ(at(row - 1, col).down, a.up) << row << "," << col;
        }
    }
    // Three lines of 77 joins across, 16 strokes down.
    EXPECT_EQ(arms, 3 * 77 + 16);
    // The table itself, for the kinds the header does not use.
    EXPECT_EQ(printout::boxArms(0xC9).right, 2);  // double top left
    EXPECT_EQ(printout::boxArms(0xC9).down, 2);
    EXPECT_EQ(printout::boxArms(0xD8).up, 1);  // single vertical crossing double horizontal
    EXPECT_EQ(printout::boxArms(0xD8).left, 2);
    EXPECT_EQ(printout::boxArms(0xB7).down, 2);  // double down, single left
    EXPECT_EQ(printout::boxArms(0xB7).left, 1);
    EXPECT_EQ(printout::boxArms(0x41).up, 0);
}

// The top left of page 1 at 300 dots per inch, in grey levels, row by row.
std::vector<std::string> rasterTopLeft(const std::string& pdf, const std::string& prefix) {
    run("pdftoppm -gray -r 300 -f 1 -l 1 -x 0 -y 0 -W 400 -H 120 '" + pdf + "' '" + prefix + "'");
    std::string pgm = readFile(prefix + "-1.pgm");
    std::vector<std::string> rows;
    // "P5\n400 120\n255\n" and the pixels.
    size_t at = 0;
    for (int fields = 0; fields < 4 && at < pgm.size(); ++fields) {
        while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
        while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    }
    ++at;
    for (int y = 0; y < 120 && at + 400 <= pgm.size(); ++y, at += 400)
        rows.push_back(pgm.substr(at, 400));
    return rows;
}

TEST_F(PdfOutput, LinesAndShadesOnOneLineAreBothDrawn) {
    if (run("command -v pdftoppm >/dev/null && echo y") != "y\n") GTEST_SKIP() << "no pdftoppm";
    // A corner and a line, then a shade: the fill of the shade must not take
    // the lines with it.
    const std::string pdf = tree.path("box.pdf");
    ASSERT_EQ(render(pdf, "\xDA\xC4\xC4\xB1\r\n"), "");
    std::vector<std::string> rows = rasterTopLeft(pdf, tree.path("box"));
    ASSERT_EQ(rows.size(), 120u);
    // The horizontal line runs through the middle of the first line (6 pt
    // down), from the corner's middle across both line characters.
    auto darkest = [&](int y0, int y1, int x0, int x1) {
        int least = 255;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                least = std::min(least, static_cast<int>(static_cast<unsigned char>(rows[y][x])));
        return least;
    };
    const int left = 75;  // a quarter inch
    EXPECT_LT(darkest(22, 28, left + 20, left + 85), 100) << "the line";
    // The corner's arm down to the foot of the line (1/6 inch).
    EXPECT_LT(darkest(30, 48, left + 12, left + 18), 100) << "the corner";
    // The shade, grey, in the fourth character's cell.
    const int shade = darkest(10, 40, left + 95, left + 115);
    EXPECT_GT(shade, 60);
    EXPECT_LT(shade, 200);
}

TEST_F(PdfOutput, FileIsReplacedOnlyByACompleteOne) {
    const std::string pdf = tree.path("out.pdf");
    tree.file("out.pdf", "the old printout");
    // No form at all (the codes of a job that printed nothing): no file.
    ASSERT_EQ(render(pdf, setupCodes() + endCode), "");
    EXPECT_EQ(readFile(pdf), "the old printout");
    // Abandoned half way: the old one stays, nothing is left beside it.
    {
        std::string error;
        printout::PdfHandle half = printout::startPdf(pdf, {}, error);
        ASSERT_TRUE(half) << error;
        const Bytes lines = numberedLines(1, 200);
        printout::writePdf(*half, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    }
    EXPECT_EQ(readFile(pdf), "the old printout");
    EXPECT_EQ(entriesIn(tree.root()), 1);
    // Complete: the new one takes its place.
    ASSERT_EQ(render(pdf, numberedLines(1, 3)), "");
    EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
    EXPECT_EQ(entriesIn(tree.root()), 1);
    // A directory that is not there.
    EXPECT_EQ(render(tree.path("none/out.pdf"), "x"),
              "start: " + tree.path("none/out.pdf") + ": No such file or directory");
}

TEST_F(PdfOutput, FullDiskKeepsTheOldFile) {
    tree.dir("small");
    const std::string dir = tree.path("small");
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string pdf = dir + "/out.pdf";
    { std::ofstream(pdf) << "the old printout"; }
    // Many pages of varied text do not fit in 64 KiB.
    std::mt19937 random(3);
    Bytes stream;
    for (int i = 0; i < 400000; ++i) {
        stream += static_cast<char>('!' + random() % 90);
        if (i % 70 == 0) stream += "\r\n";
    }
    const std::string result = render(pdf, stream);
    EXPECT_EQ(result, pdf + ": No space left on device");
    EXPECT_EQ(readFile(pdf), "the old printout");
    EXPECT_EQ(entriesIn(dir), 1);
    ::umount2(dir.c_str(), MNT_DETACH);
}

TEST_F(PdfOutput, APrintoutPastItsPageLimitFailsAndKeepsTheOldFile) {
    const std::string pdf = tree.path("out.pdf");
    tree.file("out.pdf", "the old printout");
    printout::PdfOptions options;
    options.maxPages = 5;
    int pages = 0;
    EXPECT_EQ(render(pdf, Bytes(10, '\x0C'), &pages, options),
              pdf + ": more than 5 pages; the printout was stopped");
    EXPECT_EQ(pages, 5);
    EXPECT_EQ(readFile(pdf), "the old printout");
    EXPECT_EQ(entriesIn(tree.root()), 1);
    // Up to the limit is a printout like any other.
    EXPECT_EQ(render(pdf, Bytes(5, '\x0C'), &pages, options), "");
    EXPECT_EQ(pages, 5);
}

// A printout under way is a file without a name where the file system has
// them, so a killed program leaves nothing; elsewhere it is a hidden file
// beside the path, which a signal handler's call takes away. Either way a
// complete one replaces the old file and leaves nothing else.
TEST_F(PdfOutput, AnUnfinishedPrintoutLeavesNothingBehind) {
    const std::string pdf = tree.path("out.pdf");
    tree.file("out.pdf", "the old printout");
    const int probe = ::open(tree.root().c_str(), O_TMPFILE | O_WRONLY, 0600);
    const bool namelessHere = probe >= 0;
    if (probe >= 0) ::close(probe);
    const Bytes lines = numberedLines(1, 200);
    for (bool nameless : {true, false}) {
        if (nameless && !namelessHere) continue;
        SCOPED_TRACE(nameless ? "nameless" : "hidden");
        printout::allowNamelessFiles(nameless);
        std::string error;
        printout::PdfHandle half = printout::startPdf(pdf, {}, error);
        ASSERT_TRUE(half) << error;
        printout::writePdf(*half, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
        EXPECT_EQ(entriesIn(tree.root()), nameless ? 1 : 2);
        printout::removeUnfinishedPrintouts();
        EXPECT_EQ(entriesIn(tree.root()), 1);
        half.reset();
        EXPECT_EQ(readFile(pdf), "the old printout");

        ASSERT_EQ(render(pdf, lines), "");
        EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
        EXPECT_EQ(entriesIn(tree.root()), 1);
        tree.file("out.pdf", "the old printout");
        // A new name is taken without a rename.
        ASSERT_EQ(render(tree.path("new.pdf"), lines), "");
        EXPECT_EQ(entriesIn(tree.root()), 2);
        ::unlink(tree.path("new.pdf").c_str());
    }
    printout::allowNamelessFiles(true);
    if (!namelessHere) GTEST_SKIP() << "this file system has no nameless files (O_TMPFILE)";
}

}  // namespace
