// The text viewer: what each screen shows, the moves, the counter, the end
// of the file, files far longer than one buffer, and the file list given back.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/cells.h"
#include "print/print_support.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "viewer/view_lines.h"

namespace qmtest {
namespace {

namespace k = platform::keys;
using printing::cursorOnCell;
using printing::putFileCell;

// View lines as the viewer divides a text: through an LF, or 132 other bytes.
std::vector<std::string> viewLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        size_t other = 0;
        while (pos < text.size()) {
            if (text[pos++] == '\n') break;
            if (++other == 132) break;
        }
        lines.push_back(text.substr(start, pos - start));
    }
    return lines;
}

// The row a view line gives (plain text, CR, TAB and control bytes).
std::string rowOf(const std::string& line) {
    std::string row(80, ' ');
    int col = 0;
    for (unsigned char b : line) {
        if (b == '\r') {
            col = 0;
        } else if (b == '\t') {
            if (col < 72)
                col = (col / 8 + 1) * 8;
            else if (col <= 79)
                ++col;
        } else if (b >= 0x20 && b != '\n' && col <= 79) {
            row[col++] = static_cast<char>(b);
        }
    }
    return row;
}

// The screen rows 0-23 when view line `top` (from 1) is at the top.
std::string pageFrom(const std::vector<std::string>& lines, size_t top) {
    std::string out;
    for (size_t r = 0; r < 24; ++r) {
        if (r) out += '\n';
        out += top - 1 + r < lines.size() ? rowOf(lines[top - 1 + r]) : std::string(80, ' ');
    }
    return out;
}

// Lines "0000001 xxx..." of varied length, some far over 132 bytes.
std::string variedLines(int count) {
    std::string out;
    char head[16];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(head, sizeof head, "%07d ", i);
        out += head;
        out += std::string(static_cast<size_t>((i * 37) % 290), static_cast<char>('a' + i % 26));
        out += "\r\n";
    }
    return out;
}

class ViewerTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
    }
    // The file in the first cell of a list, the cursor on it.
    void listWith(const std::string& name, const std::string& contents) {
        tree.file(name, contents);
        fillScreen(' ', settings::record.normalColor);
        putFileCell(0, name.c_str(), browser::statusPlain);
        cursorOnCell(0);
    }
    // After each key, the text rows and the counter as the viewer shows them.
    struct Shot {
        std::string text, counter;
        std::string mark = "";  // what the bar shows after Esc: the columns of a shifted view
    };
    std::vector<Shot> shots;
    void shoot() {
        m.then([this] {
            std::string mark = screenText(24, 9, 1, 11);
            mark.erase(mark.find_last_not_of(' ') + 1);
            shots.push_back({screenText(0, 0, 24, 80), screenText(24, 71, 1, 9), mark});
        });
    }
    void keysThenShots(std::initializer_list<platform::Key> keys) {
        shoot();
        for (platform::Key key : keys) {
            m.pushKey(key);
            shoot();
        }
        m.pushKey(k::esc);
    }
};

TEST_F(ViewerTest, ShortFilesShowAsTheyAre) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> rows;  // rows 0.. as shown
    };
    const std::string digits200 = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += static_cast<char>('0' + i % 10);
        return s;
    }();
    const Case cases[] = {
        {"a 200-byte line without LF: 80 shown, 81-132 hidden, the rest on the next row",
         digits200,
         {digits200.substr(0, 80), digits200.substr(132, 68) + std::string(12, ' ')}},
        {"a tab at column 5 moves on to column 8",
         "abcde\tX\r\n",
         {"abcde   X" + std::string(71, ' ')}},
        {"hidden control bytes still count toward 132",
         std::string(10, '\x01') + std::string(122, 'a') + "BCD\n",
         {std::string(80, 'a'), "BCD" + std::string(77, ' ')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        ui::resetMouse();
        listWith("A.TXT", c.file);
        std::string shown;
        m.then([&] { shown = screenText(0, 0, static_cast<int>(c.rows.size()), 80); });
        m.pushKey(k::esc);
        viewer::viewFile();
        std::string want;
        for (size_t i = 0; i < c.rows.size(); ++i) want += (i ? "\n" : "") + c.rows[i];
        EXPECT_EQ(shown, want);
    }
}

TEST_F(ViewerTest, TenLinesPageDownRedrawsTheSameScreenWithoutABeep) {
    const std::string file = printing::numberedLines(1, 10);
    listWith("TEN.TXT", file);
    std::string bar;
    m.then([&] { bar = rowText(24); });
    keysThenShots({k::pageDown, k::pageDown, k::up});
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 4u);
    const std::string first = pageFrom(viewLinesOf(file), 1);
    for (const Shot& s : shots) {
        EXPECT_EQ(s.text, first);
        EXPECT_EQ(s.counter, "     11  ");
    }
    EXPECT_EQ(m.beeps, 0);
    EXPECT_EQ(bar.substr(0, bar.find("~End~]") + 6),
              "[~Esc~~]            [~Page∙Up~] [↑] [↓] [~Page∙Dn~]    [~Home~] [~End~]");
}

TEST_F(ViewerTest, EndShowsTheLastLinesAndDownPastItSaysSo) {
    const std::string file = printing::numberedLines(1, 100);
    const auto lines = viewLinesOf(file);
    listWith("HUNDRED.TXT", file);
    std::vector<std::string> endWords;
    uint8_t wordsAttr = 0;
    m.atSleep = [&] {
        if (rowText(23).find("END of FILE") == std::string::npos) return;
        endWords.push_back(screenText(23, 34, 1, 14));
        wordsAttr = attrAt(23, 35);
    };
    keysThenShots({k::end, k::pageDown, k::down, k::up, k::home, k::up});
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 7u);
    EXPECT_EQ(shots[1].text, pageFrom(lines, 77));
    EXPECT_EQ(shots[1].counter, "    101  ");
    EXPECT_EQ(m.beeps, 2) << "Page Down and Down past the end";
    ASSERT_FALSE(endWords.empty());
    EXPECT_EQ(endWords.front(), " END of FILE: ");
    EXPECT_EQ(wordsAttr, settings::record.markColor);
    EXPECT_EQ(shots[2].text, pageFrom(lines, 77));
    EXPECT_EQ(shots[3].text, pageFrom(lines, 77));
    EXPECT_EQ(shots[4].text, pageFrom(lines, 76)) << "Up from the end view";
    EXPECT_EQ(shots[4].counter, "    100  ");
    EXPECT_EQ(shots[5].text, pageFrom(lines, 1));
    EXPECT_EQ(shots[5].counter, "     25  ");
    EXPECT_EQ(shots[6].text, pageFrom(lines, 1)) << "Up on the first screen";
}

TEST_F(ViewerTest, AnEmptyFileIsNamedAndNeverReachesTheKeys) {
    listWith("EMPTY.TXT", "");
    std::string notice;
    m.atSleep = [&] {
        if (notice.empty()) notice = screenText(12, 35, 1, 11);
    };
    viewer::viewFile();
    EXPECT_EQ(notice, "EMPTY FILE!");
    EXPECT_EQ(m.beeps, 1);
    EXPECT_EQ(m.waits, 0);
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

TEST_F(ViewerTest, TheFileListComesBackCellForCell) {
    listWith("A.TXT", printing::numberedLines(1, 300));
    // A list of many colours, and a file that cannot be read.
    for (int row = 0; row < 25; ++row)
        for (int col = 13; col < 80; ++col)
            platform::cellAt(row, col) = {static_cast<uint8_t>('A' + (row + col) % 26),
                                          static_cast<uint8_t>((row * 7 + col) & 0x7F)};
    putFileCell(1, "GONE.TXT", browser::statusPlain);
    const std::string text = screenText(0, 0, 25, 80);
    std::map<uint8_t, char> legend;
    for (int a = 0; a < 128; ++a) legend[static_cast<uint8_t>(a)] = static_cast<char>(' ' + a % 90);
    const std::string attrs = attrsText(0, 0, 25, 80, legend);

    m.keys({k::pageDown, k::end, k::pageUp, k::esc});
    viewer::viewFile();
    EXPECT_EQ(m.pendingEvents(), 0u);
    EXPECT_EQ(screenText(0, 0, 25, 80), text);
    EXPECT_EQ(attrsText(0, 0, 25, 80, legend), attrs);
    EXPECT_EQ(ui::screen.cursorRow, 5);
    EXPECT_EQ(ui::screen.cursorCol, 1);
    EXPECT_EQ(ui::mouseState.mouseY, 5 * 8) << "the pointer back on the file";

    cursorOnCell(1);
    const int waits = m.waits;
    viewer::viewFile();
    EXPECT_EQ(m.waits, waits) << "a file that cannot be read closes at once";
    EXPECT_EQ(screenText(0, 0, 25, 80), text);
    EXPECT_EQ(attrsText(0, 0, 25, 80, legend), attrs);
}

TEST_F(ViewerTest, ALongFileIsShownToItsRealEnd) {
    // Over two megabytes: far more than one buffer of 47,100 bytes.
    const std::string file = variedLines(13000);
    ASSERT_GT(file.size(), 2'000'000u);
    const auto lines = viewLinesOf(file);
    const size_t total = lines.size();
    // The view line that holds byte 47,100, and the one after it.
    size_t boundaryLine = 0;
    for (size_t at = 0; boundaryLine < total; ++boundaryLine) {
        at += lines[boundaryLine].size();
        if (at > 47100) break;
    }
    listWith("LONG.TXT", file);
    shoot();
    m.pushKey(k::end);
    shoot();
    m.pushKey(k::pageUp);
    shoot();
    m.pushKey(k::home);
    shoot();
    // Down until the line after the boundary is at the top, then one up.
    for (size_t i = 0; i < boundaryLine + 1; ++i) m.pushKey(k::down);
    shoot();
    m.pushKey(k::up);
    shoot();
    m.pushKey(k::esc);
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 6u);
    auto counter = [](size_t n) {
        char s[32];
        std::snprintf(s, sizeof s, "%7zu  ", n);
        return std::string(s);
    };
    EXPECT_EQ(shots[1].text, pageFrom(lines, total - 23));
    EXPECT_EQ(shots[1].counter, counter(total + 1));
    EXPECT_EQ(shots[2].text, pageFrom(lines, total - 47));
    EXPECT_EQ(shots[3].text, pageFrom(lines, 1));
    EXPECT_EQ(shots[4].text, pageFrom(lines, boundaryLine + 2));
    EXPECT_EQ(shots[5].text, pageFrom(lines, boundaryLine + 1));
    EXPECT_EQ(shots[5].counter, counter(boundaryLine + 25));
}

TEST_F(ViewerTest, FindViewLineCountsAsTheRuleDoes) {
    // Lines of every length around 132, an LF right after 132 bytes, and a
    // last line without LF; long enough for the sparse index to thin out.
    std::string file;
    for (int i = 0; i < 40000; ++i) {
        file += std::string(static_cast<size_t>(i % 270), 'x');
        file += i % 5 == 0 ? "\r\n" : "\n";
    }
    file += std::string(300, 'z');
    const auto lines = viewLinesOf(file);
    tree.file("F.TXT", file);
    std::vector<uint64_t> starts{0};
    for (const std::string& l : lines) starts.push_back(starts.back() + l.size());
    // The whole index, and one so small that it thins out many times (as
    // it does for files over 4 GiB).
    for (uint32_t room : {65536u, 6u}) {
        SCOPED_TRACE(room);
        viewer::limitViewIndex(room);
        uint64_t size = 0;
        ASSERT_TRUE(viewer::openViewFile("F.TXT", size));
        bool reached = false;
        // The end first, then lines in an order that jumps back and forth.
        viewer::LinePlace p = viewer::findViewLine(UINT64_MAX, reached);
        EXPECT_FALSE(reached);
        EXPECT_EQ(p.line, lines.size() + 1);
        EXPECT_EQ(p.offset, file.size());
        for (size_t step : {7919u, 7u}) {
            for (size_t i = 0; i < lines.size(); i += step) {
                const size_t n = (i * 104729) % lines.size() + 1;
                p = viewer::findViewLine(n, reached);
                ASSERT_TRUE(reached);
                ASSERT_EQ(p.offset, starts[n - 1]) << "line " << n;
            }
        }
        viewer::closeViewFile();
    }
}

TEST_F(ViewerTest, AFileThatShrinksWhileShownEndsWhereItEndsNow) {
    const std::string file = printing::numberedLines(1, 900);
    listWith("S.TXT", file);
    shoot();
    m.then([&] { std::filesystem::resize_file(tree.path("S.TXT"), 10 * 10); });
    m.pushKey(k::end);
    shoot();
    m.pushKey(k::pageDown);
    shoot();
    m.pushKey(k::esc);
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 3u);
    const auto lines = viewLinesOf(file.substr(0, 100));
    EXPECT_EQ(shots[1].text, pageFrom(lines, 1));
    EXPECT_EQ(shots[2].text, pageFrom(lines, 1));
}

TEST_F(ViewerTest, CountsOfFiveDigitsAndMoreTakeTheBlankColumns) {
    const std::string file = printing::numberedLines(1, 1) + std::string(10099, '\n');
    listWith("MANY.TXT", file);
    keysThenShots({k::end, k::home});
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[1].counter, "  10101  ");
    EXPECT_EQ(shots[2].counter, "     25  ") << "the wider count is gone again";

    // Past seven digits the count also takes the two columns after the field.
    shots.clear();
    listWith("MORE.TXT", std::string(12'345'677, '\n'));
    keysThenShots({k::end});
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].counter, "12345678 ");
}

// A click on a scrolling field steps once, however the looks at the
// button fall; held past the scroll delay (85 ms at speed 50), it steps
// once per delay until it is let go.
TEST_F(ViewerTest, AClickStepsOnceAndAHeldButtonRepeatsAtTheScrollDelay) {
    const std::string file = printing::numberedLines(1, 200);
    const auto lines = viewLinesOf(file);
    listWith("B.TXT", file);
    settings::record.mouseScrollSpeed = 50;
    // Down for `ms`, the mouse looked at every 10 ms meanwhile.
    auto hold = [&](int at, int ms) {
        m.press(at, 24);
        for (int t = 10; t < ms; t += 10) m.then([this] { m.micros += 10000; });
        m.release();
        shoot();
    };
    hold(37, 300);  // the down arrow: three steps, at 90, 180 and 270 ms
    hold(45, 50);   // a click on Page Dn: one page
    hold(45, 200);  // down past two delays: two pages
    hold(21, 50);   // a click on Page Up: one page
    m.click(3, 24);
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[0].text, pageFrom(lines, 4));
    EXPECT_EQ(shots[0].counter, "     28  ");
    EXPECT_EQ(shots[1].text, pageFrom(lines, 28));
    EXPECT_EQ(shots[1].counter, "     52  ");
    EXPECT_EQ(shots[2].text, pageFrom(lines, 76));
    EXPECT_EQ(shots[2].counter, "    100  ");
    EXPECT_EQ(shots[3].text, pageFrom(lines, 52));
    EXPECT_EQ(shots[3].counter, "     76  ");
    EXPECT_EQ(m.pendingEvents(), 0u);
}

// Files of random lines: lengths of every kind around 132, CR LF or LF,
// a last line with or without its LF, and one line far longer than every
// buffer. Long enough that reads and the window end inside lines.
std::vector<std::string> randomFiles() {
    std::vector<std::string> files;
    uint64_t seed = 12345;
    auto next = [&seed](uint64_t below) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return (seed >> 33) % below;
    };
    for (int f = 0; f < 4; ++f) {
        std::string text;
        while (text.size() < 400'000) {
            const uint64_t kind = next(10);
            const size_t length = kind < 6   ? 125 + next(16)  // 125 to 140
                                  : kind < 8 ? next(400)       // anything up to three rows
                                  : kind < 9 ? 264 + next(2)   // two rows exactly, and one more
                                             : 0;              // empty
            for (size_t i = 0; i < length; ++i)
                text += static_cast<char>(next(50) == 0 ? '\t' : 'a' + next(26));
            text += f % 2 ? "\r\n" : "\n";
        }
        if (f >= 2) text += std::string(1 + next(300), 'q');  // no LF at the end
        files.push_back(text);
    }
    files.push_back(std::string(700'001, 'w'));  // one stretch without an LF
    return files;
}

TEST_F(ViewerTest, TheRuleBackwardsAndTheCountAgreeWithTheRuleForwards) {
    int fileNo = 0;
    for (const std::string& file : randomFiles()) {
        SCOPED_TRACE(fileNo);
        std::string name = std::to_string(fileNo++);
        name.insert(name.begin(), 'R');
        name += ".TXT";
        tree.file(name, file);
        const auto lines = viewLinesOf(file);
        std::vector<uint64_t> starts{0};  // starts[i]: line i + 1; the last is the end
        for (const std::string& l : lines) starts.push_back(starts.back() + l.size());
        const size_t total = lines.size();
        // Slices that end anywhere, and the index thinned out often.
        viewer::limitCountSlice(7001);
        viewer::limitViewIndex(8);
        uint64_t size = 0;
        ASSERT_TRUE(viewer::openViewFile(name.c_str(), size));
        // Nothing is known before the count, but the first line.
        EXPECT_EQ(viewer::knownLineNumber(starts[total / 2]), total / 2 > 0 ? 0u : 1u);
        const size_t step = total / 97 + 1;
        for (size_t i = 0; i <= total; i += step) {
            // The backward rule from every kind of place.
            uint64_t moved = 0;
            for (uint64_t back : {1u, 24u, 200u}) {
                const uint64_t at = viewer::viewLinesBack(starts[i], back, moved);
                const size_t want = i >= back ? i - back : 0;
                ASSERT_EQ(at, starts[want]) << "line " << i + 1 << " back " << back;
                ASSERT_EQ(moved, i - want);
            }
            if (i < total) {
                const uint64_t inside = starts[i] + (starts[i + 1] - starts[i] - 1) / 2;
                ASSERT_EQ(viewer::viewLineAt(inside), starts[i]);
                ASSERT_EQ(viewer::viewLineAt(starts[i + 1] - 1), starts[i]);
                ASSERT_EQ(viewer::nextViewLine(starts[i]), starts[i + 1]);
            }
            const size_t j = std::min(total, i + 1 + i % 3000);
            ASSERT_EQ(viewer::viewLinesBetween(starts[i], starts[j]), j - i);
        }
        int slices = 1;
        while (!viewer::countSlice()) ++slices;
        EXPECT_GT(slices, 10);
        for (size_t i = 0; i <= total; i += step)
            ASSERT_EQ(viewer::knownLineNumber(starts[i]), i + 1) << "line " << i + 1;
        EXPECT_EQ(viewer::knownLineNumber(file.size()), total + 1);
        bool reached = true;
        EXPECT_EQ(viewer::findViewLine(total + 1, reached).offset, file.size());
        EXPECT_FALSE(reached);
        for (size_t i = 0; i < total; i += step) {
            ASSERT_EQ(viewer::findViewLine(i + 1, reached).offset, starts[i]);
            ASSERT_TRUE(reached);
        }
        viewer::closeViewFile();
    }
}

TEST_F(ViewerTest, EndShowsTheLastScreenAtOnceAndTheCounterOnceCounted) {
    // Many slices of the count; a key during them acts at once.
    const std::string file = variedLines(8000);
    const auto lines = viewLinesOf(file);
    const size_t total = lines.size();
    listWith("BIG.TXT", file);
    viewer::limitCountSlice(4096);
    struct Seen {
        std::string text, counter;
    };
    std::vector<Seen> seen;
    bool homeSent = false;
    const std::string endPage = pageFrom(lines, total - 23);
    m.onPresent = [&] {
        if (screenText(0, 0, 24, 80) != endPage) return;
        seen.push_back({screenText(0, 0, 24, 80), screenText(24, 71, 1, 9)});
        // The first end, shown before the count: Home at once.
        if (!homeSent) {
            platform::pushKey(k::home);
            homeSent = true;
        }
    };
    m.pushKey(k::end);
    shoot();
    m.pushKey(k::end);
    shoot();
    m.pushKey(k::esc);
    viewer::viewFile();
    // Each end went out with its counter blank, the count still to come
    // (the second would know it at once had the first count been over).
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].counter, "         ");
    EXPECT_EQ(seen[1].counter, "         ");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].text, pageFrom(lines, 1)) << "Home acted while the count went on";
    EXPECT_EQ(shots[0].counter, "     25  ");
    // Counted once the second end was shown.
    EXPECT_EQ(shots[1].text, pageFrom(lines, total - 23));
    char counter[16];
    std::snprintf(counter, sizeof counter, "%7zu  ", total + 1);
    EXPECT_EQ(shots[1].counter, counter);
}

TEST_F(ViewerTest, SearchFindsForwardAndBackAndSaysWhenNot) {
    std::vector<std::string> text;
    for (int i = 1; i <= 300; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %03d", i);
        text.push_back(line);
    }
    text[49] += " a needle here";
    text[119] += " NEEDLE";
    text[199] += ' ';
    text[199].append(100, 'x');
    text[199] += " needle";  // at column 110
    text[249] += " Needle";
    std::string file;
    for (const std::string& l : text) file += l + "\r\n";
    const auto lines = viewLinesOf(file);
    listWith("HAY.TXT", file);
    const uint8_t lit = settings::record.markColor & 0x7F;
    std::vector<std::string> notices;
    m.atSleep = [&] {
        if (rowText(12).find("Not found") != std::string::npos) notices.push_back(rowText(12));
    };
    struct Step {
        std::string what;
        std::function<void()> keys;
        size_t top;  // the view line at the top afterwards
        std::string bar;
    };
    const std::vector<Step> steps = {
        {"/ finds the first match below", [&] { m.type("/needle").pushKey(k::enter); }, 50, ""},
        {"n the next, in any case", [&] { m.type("n"); }, 120, ""},
        {"n past column 80 shifts the view", [&] { m.type("n"); }, 200, "col 41-120"},
        {"a capital in the file matches small letters", [&] { m.type("n"); }, 250, ""},
        {"n past the last: Not found, nothing moves", [&] { m.type("n"); }, 250, ""},
        {"? with no text: the last one, backwards", [&] { m.type("?").pushKey(k::enter); }, 200,
         "col 41-120"},
        {"N backwards again", [&] { m.type("N"); }, 120, ""},
        {"a capital typed: the case counts", [&] { m.type("/Needle").pushKey(k::enter); }, 250, ""},
        {"Esc at the prompt: nothing", [&] { m.type("/x").pushKey(k::esc); }, 250, ""},
    };
    std::vector<Shot> got;
    std::vector<std::string> bars, litCells;
    for (const Step& step : steps) {
        step.keys();
        m.then([&] {
            got.push_back({screenText(0, 0, 24, 80), screenText(24, 71, 1, 9)});
            bars.push_back(screenText(24, 9, 1, 11));
            std::string cells;
            for (int col = 0; col < 80; ++col) cells += attrAt(0, col) == lit ? '^' : '.';
            litCells.push_back(cells);
        });
    }
    m.pushKey(k::esc);
    viewer::viewFile();
    ASSERT_EQ(got.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        const size_t top = steps[i].top;
        if (steps[i].bar.empty()) {
            EXPECT_EQ(got[i].text, pageFrom(lines, top));
            EXPECT_EQ(bars[i], std::string(11, ' '));
        } else {
            EXPECT_EQ(got[i].text.substr(0, 80), rowOf(lines[top - 1].substr(40)));
            EXPECT_EQ(bars[i], steps[i].bar + " ");
        }
    }
    EXPECT_EQ(got[0].counter, "     74  ") << "line 50 at the top";
    EXPECT_EQ(litCells[0], std::string(11, '.') + "^^^^^^" + std::string(63, '.'));
    EXPECT_EQ(litCells[2], std::string(70, '.') + "^^^^^^" + std::string(4, '.'));
    EXPECT_EQ(litCells[7], std::string(9, '.') + "^^^^^^" + std::string(65, '.'));
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices[0].find("║ Not found  ║"), std::string::npos) << notices[0];
    EXPECT_EQ(m.beeps, 1);
}

TEST_F(ViewerTest, EscStopsALongSearch) {
    // The only match far down, past several reads of the search.
    const std::string file = variedLines(7000) + "the needle\r\n";
    ASSERT_GT(file.size(), 1'000'000u);
    listWith("LONG.TXT", file);
    shoot();
    // Esc waits behind the Enter that starts the search.
    m.type("/needle");
    m.then([] {
        platform::pushKey(k::enter);
        platform::pushKey(k::esc);
    });
    shoot();
    m.pushKey(k::esc);
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].text, shots[0].text) << "stopped where it was";
    EXPECT_EQ(m.beeps, 0) << "no Not found";
    EXPECT_EQ(m.pendingEvents(), 0u) << "the viewer stayed for the last Esc";
}

TEST_F(ViewerTest, RightAndLeftShiftTheColumnsPast80IntoView) {
    std::string wide;
    for (int i = 0; i < 132; ++i) wide += static_cast<char>('A' + i / 10 % 26);
    // 132 bytes: a view line without its LF.
    const std::string file = wide + "\tafter a tab\nshort\n";
    listWith("WIDE.TXT", file);
    // Seven steps to the right show columns 57-136; an eighth does nothing.
    keysThenShots(
        {k::right, k::right, k::right, k::right, k::right, k::right, k::right, k::right, k::left});
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 10u);
    const int shifts[] = {0, 8, 16, 24, 32, 40, 48, 56, 56, 48};
    for (size_t i = 0; i < shots.size(); ++i) {
        const int shift = shifts[i];
        SCOPED_TRACE(shift);
        std::string row0 = wide.substr(static_cast<size_t>(shift), 80);
        row0.resize(80, ' ');
        std::string row1 = shift == 0 ? "        after a tab"
                                      : std::string("after a tab").substr(std::min(shift - 8, 11));
        row1.resize(80, ' ');
        std::string row2 = shift == 0 ? "short" : "";
        row2.resize(80, ' ');
        EXPECT_EQ(shots[i].text.substr(0, 81 * 3 - 1), row0 + "\n" + row1 + "\n" + row2);
        EXPECT_EQ(shots[i].counter, "      4  ");
        EXPECT_EQ(
            shots[i].mark,
            shift ? "col " + std::to_string(shift + 1) + "-" + std::to_string(shift + 80) : "");
    }
}

TEST_F(ViewerTest, TheWheelScrollsThreeLinesANotchAndStopsAtEitherEnd) {
    const std::string file = printing::numberedLines(1, 40);
    const auto lines = viewLinesOf(file);
    listWith("W.TXT", file);
    m.wheel(35, 24, 2);
    shoot();
    m.wheel(35, 24, -1);
    shoot();
    m.wheel(35, 24, 9);  // past the end: it stops there
    shoot();
    m.wheel(35, 24, 1);
    shoot();
    m.wheel(35, 24, -9);
    shoot();
    m.pushKey(k::esc);
    viewer::viewFile();
    ASSERT_EQ(shots.size(), 5u);
    EXPECT_EQ(shots[0].text, pageFrom(lines, 7));
    EXPECT_EQ(shots[0].counter, "     31  ");
    EXPECT_EQ(shots[1].text, pageFrom(lines, 4));
    EXPECT_EQ(shots[2].text, pageFrom(lines, 17));
    EXPECT_EQ(shots[2].counter, "     41  ");
    EXPECT_EQ(shots[3].text, pageFrom(lines, 17));
    EXPECT_EQ(shots[4].text, pageFrom(lines, 1));
    EXPECT_EQ(m.beeps, 0) << "the wheel does not announce the end";
}

TEST_F(ViewerTest, F1ShowsTheKeysTheBarHasNoFieldForUntilTheNextKey) {
    listWith("K.TXT", printing::numberedLines(1, 40));
    std::vector<std::string> bars;
    auto look = [&] { m.then([&] { bars.push_back(screenText(24, 0, 1, 80)); }); };
    m.pushKey(k::f1);
    look();
    m.pushKey(k::down);
    look();
    m.pushKey(k::esc);
    viewer::viewFile();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0],
              "[~Esc~~] [/]Find [?]Back [n]Next [N]Prev [←→]Columns [Wheel]3 lines         25  ");
    EXPECT_EQ(bars[1].substr(0, 20), "[~Esc~~]            ") << "the bar back";
    EXPECT_EQ(bars[1].substr(bars[1].size() - 9), "     26  ");
}

}  // namespace
}  // namespace qmtest
