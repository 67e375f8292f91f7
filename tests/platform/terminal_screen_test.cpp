// The cells drawn on a terminal: what the renderer writes is read back by a
// small, strict terminal model, which refuses any byte the renderer should
// never send (a raw control character, a C1 character, broken UTF-8, a
// malformed sequence).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charset/cp437.h"
#include "platform/terminal_machine.h"

namespace {

using platform::Cell;
using platform::ColorDepth;
using platform::ScreenRenderer;
using platform::TerminalLook;
using Cells = std::array<Cell, platform::screenCells>;

// The colours are kept as text naming the way they were set: "default", "ansi93", "index130" or
// "#AA5500". The same colour reached by another kind of code therefore compares as different. The
// type serves both for a drawn cell and for the pen, whose glyph is unused.
struct Shown {
    uint32_t glyph = ' ';
    std::string fg = "default", bg = "default";
    bool bold = false, underline = false, blink = false, reverse = false;
};

// Understands exactly what a renderer may send, and fails on anything else.
class TerminalModel {
  public:
    Shown cells[25][80];
    // The cursor, counted from 0. Together with the cells and the pen it lasts from one apply() to
    // the next, so outputs must be applied in the order they were rendered. After 80 glyphs in a
    // row col is 80: the model does not wrap, and the next glyph needs a cursor move first.
    int row = 0, col = 0;
    bool cursorVisible = true;

    // Empty on success, else what was wrong and where.
    std::string apply(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            uint8_t c = static_cast<uint8_t>(bytes[i]);
            if (c == 0x1B) {
                std::string err = sequence(bytes, i);
                if (!err.empty()) return err + at(i);
            } else if (c < 0x20 || c == 0x7F) {
                return "raw control byte" + at(i);
            } else {
                uint32_t cp = 0;
                // The lead byte gives the length. 80h to C1h yield 0 and are refused: they are
                // continuation bytes, or leads that could only encode ASCII in an overlong form.
                // The length check keeps the loop below from reading past the end when a character
                // is cut off.
                size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
                if (len == 0 || i + len > bytes.size()) return "broken UTF-8" + at(i);
                // The mask keeps the payload bits of the lead byte, and the loop adds six bits per
                // continuation byte. E2 95 90 starts as 2, becomes 95h, then 2550h.
                cp = len == 1 ? c : c & (0xFF >> (len + 1));
                for (size_t k = 1; k < len; ++k) {
                    uint8_t b = static_cast<uint8_t>(bytes[i + k]);
                    if ((b & 0xC0) != 0x80) return "broken UTF-8" + at(i);
                    cp = cp << 6 | (b & 0x3F);
                }
                // Tested on the decoded value, not the bytes: C2 9B is well-formed UTF-8, yet it
                // decodes to 9Bh, which a terminal may take as the start of a control sequence.
                if (cp >= 0x80 && cp <= 0x9F) return "C1 control character" + at(i);
                // Cursor moves are not checked against the screen when they are made; a position
                // outside it becomes an error here, once a glyph is written there.
                if (row < 0 || row >= 25 || col < 0 || col >= 80)
                    return "glyph off the screen" + at(i);
                Shown& s = cells[row][col];
                s = pen;
                s.glyph = cp;
                ++col;
                i += len;
            }
        }
        return {};
    }

  private:
    // The colours and attributes that the next glyph takes. sgr() changes it, and cells already
    // drawn keep the copy they were given.
    Shown pen;

    static std::string at(size_t i) { return " at byte " + std::to_string(i); }

    // Reads one sequence with the Esc at b[i] and carries it out. A malformed one returns with i
    // still at the Esc; otherwise i is moved behind the final byte before the switch, which is how
    // apply() gets on to the next byte.
    std::string sequence(const std::string& b, size_t& i) {
        if (i + 1 >= b.size() || b[i + 1] != '[') return "Esc without CSI";
        size_t p = i + 2;
        std::string params;
        while (p < b.size() && b[p] >= 0x30 && b[p] <= 0x3F) params += b[p++];
        if (p >= b.size() || b[p] < 0x40 || b[p] > 0x7E) return "unterminated CSI";
        char final = b[p];
        i = p + 1;
        // Numeric parameters, with a missing one stored as 0: "5;3" gives 5 and 3, ";5" gives 0
        // and 5, and no parameters at all leave the list empty. A leading '?' is kept apart in
        // priv, so "?25" gives 25 with priv set.
        std::vector<int> n;
        bool priv = !params.empty() && params[0] == '?';
        {
            int v = 0;
            bool any = false;
            for (size_t k = priv ? 1 : 0; k < params.size(); ++k) {
                if (params[k] == ';') {
                    n.push_back(any ? v : 0);
                    v = 0;
                    any = false;
                } else {
                    v = v * 10 + (params[k] - '0');
                    any = true;
                }
            }
            if (any || !params.empty()) n.push_back(any ? v : 0);
        }
        switch (final) {
            case 'H':
                // Positions are sent counted from 1, and a missing or zero parameter means 1.
                // "6;4" sets row 5 and column 3, a bare H the top left corner.
                row = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
                col = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
                return {};
            case 'C':
                col += n.empty() || n[0] == 0 ? 1 : n[0];
                return {};
            case 'J':
                // Only the erase of the whole screen is accepted. It resets the cells to the
                // default look whatever the pen holds, and leaves the cursor where it is.
                if (n.size() != 1 || n[0] != 2) return "unexpected erase";
                for (auto& r : cells)
                    for (auto& c : r) c = Shown{};
                return {};
            case 'h':
            case 'l':
                // Private mode 25 shows or hides the cursor. Private mode 12 and plain mode 34 are
                // let through without effect on the model; other modes are errors.
                if (priv && n.size() == 1 && n[0] == 25)
                    cursorVisible = final == 'h';
                else if (!(priv && n.size() == 1 && n[0] == 12) &&
                         !(!priv && n.size() == 1 && n[0] == 34))
                    return "unexpected mode";
                return {};
            case 'm':
                return sgr(n);
            default:
                return std::string("unexpected CSI final ") + final;
        }
    }

    // Applies the codes to the pen from left to right, on top of what it already holds. No code
    // that ends a single attribute is accepted, so blink or bold can be dropped only by a 0 or an
    // empty list, after which the colours must be set again.
    std::string sgr(const std::vector<int>& n) {
        if (n.empty()) {
            pen = Shown{};
            return {};
        }
        for (size_t k = 0; k < n.size(); ++k) {
            int v = n[k];
            if (v == 0)
                pen = Shown{};
            else if (v == 1)
                pen.bold = true;
            else if (v == 4)
                pen.underline = true;
            else if (v == 5)
                pen.blink = true;
            else if (v == 7)
                pen.reverse = true;
            else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
                pen.fg = "ansi" + std::to_string(v);
            else if (v >= 40 && v <= 47)
                pen.bg = "ansi" + std::to_string(v);
            else if ((v == 38 || v == 48) && k + 1 < n.size()) {
                std::string& target = v == 38 ? pen.fg : pen.bg;
                if (n[k + 1] == 5 && k + 2 < n.size()) {
                    target = "index" + std::to_string(n[k + 2]);
                    k += 2;
                } else if (n[k + 1] == 2 && k + 4 < n.size()) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", n[k + 2], n[k + 3], n[k + 4]);
                    target = buf;
                    k += 4;
                } else {
                    return "bad extended colour";
                }
            } else {
                return "unexpected SGR " + std::to_string(v);
            }
        }
        return {};
    }
};

// The colour adapter's colours, as the user must see them.
const char* const cga[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                             "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                             "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

TerminalLook lookOf(ColorDepth depth, bool utf8 = true) {
    TerminalLook look;
    look.depth = depth;
    look.utf8 = utf8;
    return look;
}

// Returns the bytes of this one presentation. The renderer remembers what it drew before, so the
// result depends on the earlier calls with the same r. The cursor is hidden unless asked for.
std::string render(ScreenRenderer& r, const Cells& cells, int curRow = 0, int curCol = 0,
                   bool curVisible = false) {
    std::string out;
    r.render(cells, curRow, curCol, curVisible, out);
    return out;
}

// Checks that the model shows exactly the cells, glyph and colour.
void expectShows(const TerminalModel& t, const Cells& cells, const std::string& context) {
    int wrong = 0;
    for (int i = 0; i < platform::screenCells && wrong < 5; ++i) {
        const Shown& s = t.cells[i / 80][i % 80];
        const Cell& c = cells[i];
        bool ok = s.glyph == charset::cp437ToUnicode[c.ch] && s.fg == cga[c.attr & 15] &&
                  s.bg == cga[c.attr >> 4 & 7] && s.blink == ((c.attr & 0x80) != 0);
        if (!ok) {
            ++wrong;
            ADD_FAILURE() << context << ": cell " << i / 80 << "," << i % 80 << " shows U+"
                          << std::hex << s.glyph << " " << s.fg << " on " << s.bg << " for byte "
                          << int(c.ch) << " attr " << int(c.attr);
        }
    }
}

TEST(ScreenRenderer, NoCellByteReachesTheTerminalRaw) {
    // Every byte in every attribute, then a file name built to attack a
    // terminal (OSC title, erase, CSI as a C1 byte, broken UTF-8) drawn over it.
    Cells all;
    // Cell i holds byte i modulo 256, and the attribute drifts against it: byte 0 has attribute 0
    // in cell 0 and 25h in cell 256, so a byte comes back in another colour.
    for (int i = 0; i < platform::screenCells; ++i)
        all[i] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 37 / 256 + i)};
    Cells hostile = all;
    std::string name =
        "\x1b]0;owned\x07\x1b[2J\x9b"
        "31m\xc3\x28\x0d\x0a\x08\x00\x7f\xff\xfe";
    while (name.size() < 200) name += "\x1bP\x90\x9c\x1b\\";
    // Cells 400 to 599, from the start of row 5 to the middle of row 7. The attributes stay, so
    // the second presentation differs in characters alone.
    for (size_t k = 0; k < 200; ++k) hostile[400 + k].ch = static_cast<uint8_t>(name[k]);

    for (ColorDepth depth : {ColorDepth::truecolor, ColorDepth::indexed256, ColorDepth::ansi16,
                             ColorDepth::ansi8, ColorDepth::mono}) {
        for (bool utf8 : {true, false}) {
            ScreenRenderer r(lookOf(depth, utf8));
            TerminalModel t;
            std::string context =
                "depth " + std::to_string(int(depth)) + (utf8 ? " utf8" : " ascii");
            std::string first = render(r, all), second = render(r, hostile, 5, 3, true);
            EXPECT_EQ(t.apply(first), "") << context;
            EXPECT_EQ(t.apply(second), "") << context;
            if (!utf8) {
                for (char ch : first + second) ASSERT_LT(static_cast<uint8_t>(ch), 0x80) << context;
                // Cell B3h (row 2, column 19) still holds byte B3h, as the name starts further
                // down. Without UTF-8 a vertical line must come out as '|' and a corner as '+'.
                EXPECT_EQ(t.cells[0xB3 / 80][0xB3 % 80].glyph, '|');
                EXPECT_EQ(t.cells[0xC9 / 80][0xC9 % 80].glyph, '+');
            } else if (depth != ColorDepth::mono) {
                for (int i = 0; i < platform::screenCells; ++i)
                    ASSERT_EQ(t.cells[i / 80][i % 80].glyph, charset::cp437ToUnicode[hostile[i].ch])
                        << context << " cell " << i;
            }
        }
    }
}

TEST(ScreenRenderer, TerminalMatchesTheCellsAfterEveryPresentation) {
    ScreenRenderer r(lookOf(ColorDepth::truecolor));
    TerminalModel t;
    Cells cells;
    uint32_t seed = 7;
    // A fixed seed makes each run draw the same sequence, so a failing round can be repeated. The
    // low eight bits are dropped because they repeat after short periods in a generator of this
    // kind.
    auto next = [&seed] {
        seed = seed * 1664525 + 1013904223;
        return seed >> 8;
    };
    for (int round = 0; round < 60; ++round) {
        // Mostly a few cells, sometimes a run, sometimes most of the screen.
        int changes = round % 10 == 3 ? 1500 : static_cast<int>(next() % 12);
        for (int k = 0; k < changes; ++k) {
            int at = static_cast<int>(next() % platform::screenCells);
            // In rounds divisible by four a change covers 0 to 89 cells, so it may cross the end
            // of a row; it is cut at the end of the screen.
            int run = round % 4 == 0 ? static_cast<int>(next() % 90) : 1;
            for (int j = 0; j < run && at + j < platform::screenCells; ++j)
                cells[at + j] = Cell{static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
        }
        if (round == 30) {
            // The model is not reset along with the renderer, so the full redraw has to come out
            // right over the old contents.
            r.forget();  // as after a resize: everything drawn again
        }
        bool visible = round % 3 == 0;
        int cr = static_cast<int>(next() % 25), cc = static_cast<int>(next() % 80);
        ASSERT_EQ(t.apply(render(r, cells, cr, cc, visible)), "") << "round " << round;
        expectShows(t, cells, "round " + std::to_string(round));
        EXPECT_EQ(t.cursorVisible, visible);
        if (visible) {
            EXPECT_EQ(t.row, cr);
            EXPECT_EQ(t.col, cc);
        }
    }
}

TEST(ScreenRenderer, OneChangedCellCostsFewBytes) {
    for (ColorDepth depth : {ColorDepth::truecolor, ColorDepth::indexed256, ColorDepth::ansi16,
                             ColorDepth::ansi8, ColorDepth::mono}) {
        ScreenRenderer r(lookOf(depth));
        Cells cells;
        for (auto& c : cells) c = Cell{'.', 0x17};
        render(r, cells, 24, 79, true);
        // The first presentation has already put the cells and the cursor in place, so the same
        // call again must send nothing, not even a cursor move.
        EXPECT_EQ(render(r, cells, 24, 79, true), "") << "nothing changed";
        // The widest case: a glyph of three bytes in a new colour, the
        // cursor put back far away.
        cells[12 * 80 + 40] = Cell{0xCD, 0xFE};
        std::string out = render(r, cells, 24, 79, true);
        // In truecolor, a move to the cell (8 bytes), a full colour change with blink (39), the
        // glyph (3) and the move back (8) make 58. Redrawing the row's 80 cells would break the
        // limit.
        EXPECT_LE(out.size(), 64u) << "depth " << int(depth) << ": " << testing::PrintToString(out);
    }
}

struct ColourCase {
    ColorDepth depth;
    uint8_t attr;
    const char* sgr;
};

TEST(ScreenRenderer, PcAttributesInTheTerminalsColours) {
    // 1Eh is yellow (14) on blue (1). ANSI swaps the red and blue bits, so blue 1 becomes 4,
    // giving 44, and yellow's low bits 6 become 3, giving 93, or bold and 33 where there are eight
    // colours. In 256 colours brown is 130, which is 16 + 36*3 + 6*1 in the colour cube. The
    // strings are compared byte for byte, so the order of the codes counts too.
    const ColourCase cases[] = {
        // PC order (1 blue, 4 red, 6 brown) against ANSI order
        {ColorDepth::ansi16, 0x1E, "\x1b[0;93;44m"},
        {ColorDepth::ansi16, 0x4F, "\x1b[0;97;41m"},
        {ColorDepth::ansi16, 0x36, "\x1b[0;33;46m"},
        {ColorDepth::ansi16, 0x9E, "\x1b[0;93;44;5m"},
        {ColorDepth::ansi8, 0x1E, "\x1b[0;1;33;44m"},
        {ColorDepth::indexed256, 0x16, "\x1b[0;38;5;130;48;5;19m"},
        {ColorDepth::indexed256, 0x78, "\x1b[0;38;5;240;48;5;248m"},
        {ColorDepth::truecolor, 0x06, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
        // Monochrome: intensity, underline, reverse for a light background
        // (green in it), blink; a dark one is black
        {ColorDepth::mono, 0x07, "\x1b[0m"},
        {ColorDepth::mono, 0x0F, "\x1b[0;1m"},
        {ColorDepth::mono, 0x01, "\x1b[0;4m"},
        {ColorDepth::mono, 0x09, "\x1b[0;1;4m"},
        {ColorDepth::mono, 0x70, "\x1b[0;7m"},
        {ColorDepth::mono, 0x87, "\x1b[0;5m"},
        {ColorDepth::mono, 0x6E, "\x1b[0;1;7m"},  // the cursor bar's default
        {ColorDepth::mono, 0x31, "\x1b[0;4;7m"},  // the highlighted items'
        {ColorDepth::mono, 0x20, "\x1b[0;7m"},
        {ColorDepth::mono, 0x1F, "\x1b[0;1m"},  // the status bar's
        {ColorDepth::mono, 0x4F, "\x1b[0;1m"},
        {ColorDepth::mono, 0x57, "\x1b[0m"},
    };
    for (const ColourCase& c : cases) {
        // A new renderer for each case has nothing on record, so its output begins with the reset,
        // home and clear expected below.
        ScreenRenderer r(lookOf(c.depth));
        Cells cells;
        for (auto& cell : cells) cell = Cell{'A', c.attr};
        std::string out = render(r, cells);
        // Clear, one colour change, the glyphs of the first row
        std::string start = "\x1b[0m\x1b[H\x1b[2J" + std::string(c.sgr) + std::string(80, 'A');
        // Just the beginning is compared, which leaves open how the renderer gets from the first
        // row to the second.
        EXPECT_EQ(out.substr(0, start.size()), start) << "attr " << int(c.attr);
    }
    // Black on black shows nothing on a monochrome screen.
    ScreenRenderer r(lookOf(ColorDepth::mono));
    Cells cells;
    for (auto& cell : cells) cell = Cell{'A', 0x00};
    EXPECT_EQ(render(r, cells).find('A'), std::string::npos);
}

// The default cursor bar (yellow on brown) must stay readable where the
// terminfo entry says 8 colours: bright yellow as 93 where the terminal
// takes it, as bold only where nothing better is known.
TEST(ScreenRenderer, EightColourTerminalsGetBrightForegroundsWhereTheyTakeThem) {
    // The inputs of colorDepthFor() and the depth expected from them. With the same 8 colours, a
    // colorTerm of "truecolor" raises the depth and a noColor of "1" lowers it to monochrome. A
    // null cursorBar means that the depth alone is checked.
    struct Case {
        int colors;
        const char* term;
        const char* colorTerm;
        const char* noColor;
        ColorDepth depth;
        const char* cursorBar;  // attribute 6Eh
    } cases[] = {
        {8, "xterm", nullptr, nullptr, ColorDepth::ansi16, "\x1b[0;93;43m"},
        {8, "linux", nullptr, nullptr, ColorDepth::ansi16, "\x1b[0;93;43m"},
        {8, "screen", nullptr, nullptr, ColorDepth::ansi16, "\x1b[0;93;43m"},
        {8, "xterm-color", nullptr, nullptr, ColorDepth::ansi16, "\x1b[0;93;43m"},
        {8, "vt220-color", nullptr, nullptr, ColorDepth::ansi8, "\x1b[0;1;33;43m"},
        {8, nullptr, nullptr, nullptr, ColorDepth::ansi8, "\x1b[0;1;33;43m"},
        {16, "weird", nullptr, nullptr, ColorDepth::ansi16, "\x1b[0;93;43m"},
        {256, "xterm-256color", nullptr, nullptr, ColorDepth::indexed256, nullptr},
        {8, "xterm", "truecolor", nullptr, ColorDepth::truecolor, nullptr},
        {8, "xterm", nullptr, "1", ColorDepth::mono, nullptr},
        {2, "vt100", nullptr, nullptr, ColorDepth::mono, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term ? c.term : "(no TERM)") + " " + std::to_string(c.colors));
        ColorDepth depth = platform::colorDepthFor(c.colors, c.term, c.colorTerm, c.noColor);
        EXPECT_EQ(depth, c.depth);
        if (!c.cursorBar) continue;
        // Carries the chosen depth through to the bytes: 6Eh is yellow (14) on brown (6), so the
        // background is 43 and the foreground 93, or bold and 33 at eight colours.
        ScreenRenderer r(lookOf(depth));
        Cells cells;
        for (auto& cell : cells) cell = Cell{'A', 0x6E};
        std::string start = "\x1b[0m\x1b[H\x1b[2J" + std::string(c.cursorBar) + "A";
        EXPECT_EQ(render(r, cells).substr(0, start.size()), start);
    }
}

}  // namespace
