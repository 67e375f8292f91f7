// A model of an Epson-compatible 9-pin printer of the FX class on fanfold
// paper: it takes the printer byte stream (setup codes, header box, text,
// form feeds, end code; whatever the print job, the companion or a user's
// code slot sends) and lays it out on forms as that printer would print it,
// so that a printout can be looked at without the printer.
//
// It knows nothing of the screen or the DOS layer: bytes go in, pages come
// out through a callback, one form at a time. Only the form being printed
// is held, so memory does not grow with the length of a job.
//
// Positions are in the printer's own units: across the line in 1/720 inch
// from the left margin (pica 72, elite 60, condensed 42 per character),
// down the form in 1/216 inch from its top (the unit of ESC 3).
//
// What the model does where printers of this class differ or the stream is
// odd, chosen to match the FX line:
// - LF, VT and FF also return the carriage, as the printer prints its line
//   buffer at a line end; CR alone returns it without feeding.
// - A character that would pass the right margin (8 inches, 80 pica
//   columns) first gets a carriage return and a line feed of its own, as
//   the printer's full line buffer is printed; one-line double width (SO)
//   ends there, as at any line feed.
// - FF always moves to the top of the next form, also when the paper stands
//   at a top of form already: that form comes out blank, as on the printer.
// - Elite takes precedence over condensed (an FX has no condensed elite).
// - A form length (ESC C) makes the current line the top of a form, as the
//   printer does (a form begun above it ends there, shorter), and clears
//   the skip over the perforation. ESC @ puts pitch, styles, line spacing,
//   form length (11 inches) and the skip back to their power-on values and
//   leaves the paper where it is.
// - A line feed that reaches the skip zone at the foot of a form (ESC N)
//   moves to the top of the next form; without a skip the paper runs on
//   over the perforation and the line lands on the next form.
// - No byte makes more than one form: a feed that passes over several
//   (ESC 3 255 on a form one unit long) makes the one it ends and leaves
//   out the blank ones between. So a stream of N bytes gives at most N + 1
//   forms, however its codes are set.
// - Escapes the model does not print by are skipped with their parameters
//   where the length of those is known (bit images, downloaded characters,
//   tab settings, ...), and each is reported once; an escape of unknown
//   length is skipped alone and the bytes after it print as text.
// - Bytes from 80h up are the IBM PC character set; other control codes
//   (NUL, BEL, DEL, ...) do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace printout {

// Units of position.
constexpr int unitsPerInchX = 720;
constexpr int unitsPerInchY = 216;
// The widths of one character in each pitch.
constexpr int picaWidth = 72, eliteWidth = 60, condensedWidth = 42;
// The right margin: 80 pica columns from the left margin.
constexpr int lineWidth = 80 * picaWidth;
// Power-on line spacing (1/6 inch) and form length (11 inches).
constexpr int defaultLineSpacing = 36;
constexpr int defaultFormLength = 11 * unitsPerInchY;
// More characters than this on one form (overstruck without end) are not
// kept: a stream of carriage returns must not fill the memory.
constexpr size_t maxGlyphsPerPage = 1 << 18;

// Print styles of one character.
enum Style : uint8_t {
    bold = 1,          // emphasized, ESC E
    doubleStrike = 2,  // ESC G
    italic = 4,        // ESC 4
    underline = 8,     // ESC - 1
    doubleWidth = 16,  // ESC W 1, or SO for one line
    letterQuality = 32,
};

// One character on a form.
struct Glyph {
    int32_t x = 0;        // left edge, from the left margin
    int32_t y = 0;        // top of its line, from the top of the form
    uint16_t width = 0;   // its advance: the pitch, doubled in double width
    uint16_t height = 0;  // the line spacing it was printed with (box lines span it)
    uint8_t ch = 0;       // IBM PC character set
    uint8_t style = 0;
};

struct Page {
    int number = 1;  // from 1
    int length = defaultFormLength;
    std::vector<Glyph> glyphs;
    bool overfull = false;  // characters beyond maxGlyphsPerPage were dropped
};

struct FxPrinter {
    // Called with each finished form, in order; the page is reused afterwards.
    std::function<void(const Page&)> pageDone;
    // Escapes that were skipped, each described once, in the order met.
    std::vector<std::string> skipped;
    int pagesDone = 0;

    // The printer's settings.
    int formLength = defaultFormLength;
    int skipZone = 0;  // skip over the perforation, in units at the foot of the form
    int lineSpacing = defaultLineSpacing;
    bool elite = false, condensed = false, oneLineWide = false;
    uint8_t style = 0;

    // The print position on the current form.
    int x = 0, y = 0;
    Page page;

    // The escape being read: its code, the parameter bytes so far, how many
    // more make it whole, and data bytes still to be passed over.
    enum class Read : uint8_t { text, code, params, data, untilNul };
    Read read = Read::text;
    uint8_t code = 0;
    uint8_t params[4]{};
    uint8_t paramCount = 0, paramsWanted = 0;
    uint32_t dataLeft = 0;
    bool seen[256]{};
};

// Feeds bytes of the stream; finished forms go to pageDone.
void feed(FxPrinter& p, const uint8_t* bytes, size_t count);
inline void feed(FxPrinter& p, const std::string& bytes) {
    feed(p, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
// The stream has ended: a form that holds anything, or on which the paper
// has moved, comes out.
void finish(FxPrinter& p);

// The width of a character in the pitch now selected, double width included.
int charWidth(const FxPrinter& p);

// Whether a byte of the IBM PC character set is a line or block graphic
// (B0h-DFh), drawn as lines that join their neighbours rather than from a font.
inline bool isBoxGraphic(uint8_t ch) {
    return ch >= 0xB0 && ch <= 0xDF;
}

}  // namespace printout
