// Drawing the video cells on a terminal: a copy of what the terminal shows,
// and for each presentation only the cells that differ, as cursor moves,
// colour changes and glyphs.
#include <algorithm>
#include <array>

#include "charset/cp437.h"
#include "platform/terminal_machine.h"

namespace platform {

namespace {

// What each byte is shown as when the terminal cannot show its glyph.
constexpr char asciiStandIns[257] =
    " oo******oo*****"
    "><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

struct Rgb {
    uint8_t r, g, b;
};

// The colour adapter's sixteen colours.
constexpr Rgb pcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The PC palette runs blue, green, cyan, red...; ANSI runs red, green, yellow, blue...
constexpr uint8_t pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest colour of a 256-colour terminal's fixed part (the cube from
// 16 and the grey ramp from 232); the first sixteen are left alone because
// users restyle them.
constexpr uint8_t nearestIndexed(Rgb c) {
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    auto dist = [](int r, int g, int b, Rgb c) {
        return (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
    };
    int best = 16, bestDist = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        int r, g, b;
        if (i < 232) {
            r = levels[(i - 16) / 36];
            g = levels[(i - 16) / 6 % 6];
            b = levels[(i - 16) % 6];
        } else {
            r = g = b = 8 + 10 * (i - 232);
        }
        int d = dist(r, g, b, c);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

// Worked out when the program is built: it costs nothing at start.
constexpr std::array<uint8_t, 16> indexedTable = [] {
    std::array<uint8_t, 16> t{};
    for (int i = 0; i < 16; ++i) t[i] = nearestIndexed(pcPalette[i]);
    return t;
}();
const std::array<uint8_t, 16>& indexedPalette() {
    return indexedTable;
}

void appendNumber(std::string& out, int n) {
    if (n >= 100) out += static_cast<char>('0' + n / 100);
    if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

void appendRgb(std::string& out, const char* lead, Rgb c) {
    out += lead;
    appendNumber(out, c.r);
    out += ';';
    appendNumber(out, c.g);
    out += ';';
    appendNumber(out, c.b);
}

// A monochrome adapter shows black on black as nothing.
bool monoInvisible(uint8_t attr) {
    return (monoLook(attr) & mono::invisible) != 0;
}

}  // namespace

void appendGlyph(std::string& out, uint8_t ch, bool utf8) {
    if (utf8)
        charset::appendUtf8(out, charset::cp437ToUnicode[ch]);
    else
        out += asciiStandIns[ch];
}

ScreenRenderer::ScreenRenderer(TerminalLook look) : look_(std::move(look)) {}

void ScreenRenderer::forget() {
    known_ = false;
    termRow_ = termCol_ = -1;
    drawAttr_ = -1;
    cursorShown_ = -1;
}

void ScreenRenderer::place(int terminalRows, int terminalCols) {
    const int originRow = std::max(terminalRows - screenRows, 0) / 2;
    const int originCol = std::max(terminalCols - screenCols, 0) / 2;
    if (terminalRows == terminalRows_ && terminalCols == terminalCols_ && originRow == originRow_ &&
        originCol == originCol_)
        return;
    terminalRows_ = terminalRows;
    terminalCols_ = terminalCols;
    originRow_ = originRow;
    originCol_ = originCol;
    forget();
}

// Row and column of the screen, from 0; the terminal's are off by the origin.
void ScreenRenderer::moveTo(int row, int col, std::string& out) {
    if (row == termRow_ && col == termCol_) return;
    if (row == termRow_ && termCol_ >= 0 && col > termCol_) {
        out += "\x1b[";
        if (col - termCol_ > 1) appendNumber(out, col - termCol_);
        out += 'C';
    } else {
        const int r = row + originRow_, c = col + originCol_;
        out += "\x1b[";
        if (r > 0 || c > 0) appendNumber(out, r + 1);
        if (c > 0) {
            out += ';';
            appendNumber(out, c + 1);
        }
        out += 'H';
    }
    termRow_ = row;
    termCol_ = col;
}

void ScreenRenderer::setAttribute(uint8_t attr, std::string& out) {
    if (drawAttr_ == attr) return;
    drawAttr_ = attr;
    int fg = attr & 0x0F, bg = attr >> 4 & 0x07;
    bool blink = attr & 0x80;
    out += "\x1b[0";
    switch (look_.depth) {
        case ColorDepth::truecolor:
            appendRgb(out, ";38;2;", pcPalette[fg]);
            appendRgb(out, ";48;2;", pcPalette[bg]);
            break;
        case ColorDepth::indexed256:
            out += ";38;5;";
            appendNumber(out, indexedPalette()[fg]);
            out += ";48;5;";
            appendNumber(out, indexedPalette()[bg]);
            break;
        case ColorDepth::ansi16:
            out += ';';
            appendNumber(out, (fg & 8 ? 90 : 30) + pcToAnsi[fg & 7]);
            out += ';';
            appendNumber(out, 40 + pcToAnsi[bg]);
            break;
        case ColorDepth::ansi8:
            if (fg & 8) out += ";1";
            out += ';';
            appendNumber(out, 30 + pcToAnsi[fg & 7]);
            out += ';';
            appendNumber(out, 40 + pcToAnsi[bg]);
            break;
        case ColorDepth::mono: {
            const uint8_t look = monoLook(attr);
            if (look & mono::bold) out += ";1";
            if (look & mono::underline) out += ";4";
            if (look & mono::reverse) out += ";7";
            break;
        }
    }
    if (blink) out += ";5";
    out += 'm';
}

// The terminal's cells around the screen, in black: erased in that colour
// (never written, so the terminal's last column never wraps or scrolls).
void ScreenRenderer::clearAround(std::string& out) {
    if (originRow_ == 0 && originCol_ == 0 && terminalRows_ <= screenRows &&
        terminalCols_ <= screenCols)
        return;
    setAttribute(0x00, out);
    auto at = [&out](int r, int c) {
        out += "\x1b[";
        appendNumber(out, r + 1);
        out += ';';
        appendNumber(out, c + 1);
        out += 'H';
    };
    for (int r = 0; r < terminalRows_; ++r) {
        if (r < originRow_ || r >= originRow_ + screenRows) {
            at(r, 0);
            out += "\x1b[2K";
            continue;
        }
        if (originCol_ > 0) {
            at(r, originCol_ - 1);
            out += "\x1b[1K";  // from the left edge up to the cursor
        }
        if (originCol_ + screenCols < terminalCols_) {
            at(r, originCol_ + screenCols);
            out += "\x1b[K";
        }
    }
    termRow_ = termCol_ = -1;
}

void ScreenRenderer::render(const std::array<Cell, screenCells>& cells, int cursorRow,
                            int cursorCol, bool cursorVisible, std::string& out) {
    if (!known_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        termRow_ = termCol_ = originRow_ == 0 && originCol_ == 0 ? 0 : -1;
        drawAttr_ = -1;
        clearAround(out);
    }
    for (int i = 0; i < screenCells; ++i) {
        const Cell& cell = cells[i];
        if (known_ && cell == shown_[i]) continue;
        int row = i / screenCols, col = i % screenCols;
        moveTo(row, col, out);
        setAttribute(cell.attr, out);
        if (look_.depth == ColorDepth::mono && monoInvisible(cell.attr))
            out += ' ';
        else
            appendGlyph(out, cell.ch, look_.utf8);
        shown_[i] = cell;
        // After the last column the terminal may hold the cursor there or
        // wrap it; either way a move follows.
        termCol_ = col + 1;
        if (termCol_ >= screenCols) termRow_ = termCol_ = -1;
    }
    known_ = true;

    if (cursorVisible) {
        moveTo(std::clamp(cursorRow, 0, screenRows - 1), std::clamp(cursorCol, 0, screenCols - 1),
               out);
        if (cursorShown_ != 1) out += look_.showCursor;
        cursorShown_ = 1;
    } else {
        if (cursorShown_ != 0) out += look_.hideCursor;
        cursorShown_ = 0;
    }
}

}  // namespace platform
