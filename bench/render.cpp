// What a presentation costs on the terminal: bytes written when one cell
// changes, when the file list's cursor bar moves, for a full repaint, and the
// time of a presentation that finds nothing changed (the machine presents
// that often while the program waits).
//
//   bench_render
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/terminal_machine.h"

namespace {

using platform::Cell;
using platform::ColorDepth;
using Cells = std::array<Cell, platform::screenCells>;

const char* depthName(ColorDepth d) {
    switch (d) {
        case ColorDepth::truecolor:
            return "true colour";
        case ColorDepth::indexed256:
            return "256 colours";
        case ColorDepth::ansi16:
            return "16 colours ";
        case ColorDepth::ansi8:
            return "8 colours  ";
        case ColorDepth::mono:
            return "monochrome ";
    }
    return "";
}

// A screen like the main screen: a frame and menu bar, a page of file cells
// in two colours, a status bar.
Cells mainScreenLike() {
    Cells c;
    for (int i = 0; i < platform::screenCells; ++i) {
        int row = i / 80, col = i % 80;
        uint8_t attr = row < 5 ? 0x1F : row == 24 ? 0x70 : (col / 13) % 2 ? 0x1E : 0x1B;
        uint8_t ch = row < 5 ? (col % 8 == 0 ? 0xBA : 0xCD) : static_cast<uint8_t>('A' + i % 26);
        c[i] = Cell{ch, attr};
    }
    return c;
}

}  // namespace

int main() {
    std::printf("bytes written to the terminal per presentation\n");
    for (ColorDepth depth : {ColorDepth::truecolor, ColorDepth::indexed256, ColorDepth::ansi16,
                             ColorDepth::ansi8, ColorDepth::mono}) {
        platform::TerminalLook look;
        look.depth = depth;
        platform::ScreenRenderer r(look);
        Cells cells = mainScreenLike();
        std::string out;
        r.render(cells, 0, 0, false, out);
        size_t full = out.size();

        // One cell: a new glyph of three UTF-8 bytes in a colour of its own.
        cells[12 * 80 + 40] = Cell{0xCD, 0x4E};
        out.clear();
        r.render(cells, 0, 0, false, out);
        size_t one = out.size();

        // The same with the hardware cursor shown elsewhere (line input).
        cells[12 * 80 + 41] = Cell{'x', 0x4E};
        out.clear();
        r.render(cells, 24, 79, true, out);
        size_t oneWithCursor = out.size();

        // The cursor bar moves from one file cell to the next: 26 cells.
        for (int k = 0; k < 13; ++k) {
            cells[8 * 80 + 1 + k].attr = 0x1B;
            cells[8 * 80 + 14 + k].attr = 0x4F;
        }
        out.clear();
        r.render(cells, 24, 79, true, out);
        size_t bar = out.size();

        // Nothing changed: the cost of a presentation while waiting.
        const int rounds = 20000;
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < rounds; ++k) {
            out.clear();
            r.render(cells, 24, 79, true, out);
        }
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                        .count() /
                    rounds;
        std::printf(
            "  %s  one cell %3zu  one cell + cursor %3zu  cursor bar %4zu  full screen %6zu"
            "  unchanged %.2f us\n",
            depthName(depth), one, oneWithCursor, bar, full, us);
    }
    return 0;
}
