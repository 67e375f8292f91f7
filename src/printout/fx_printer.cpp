// The FX-class printer: control codes, escapes and characters laid out on
// forms. The stream is read one byte at a time with the state of a
// half-read escape kept, so a stream may be fed in pieces cut anywhere.
#include "printout/fx_printer.h"

#include <cstdio>

namespace printout {

namespace {

constexpr uint8_t ESC = 0x1B;

// How an escape is read after its code byte.
enum class Kind : uint8_t {
    unknown,   // skipped alone, reported
    obey,      // the model acts on it
    skip,      // known length, not drawn: skipped with its parameters, reported
    image,     // parameters, then a count of data bytes that follow
    untilNul,  // parameters, then bytes up to a NUL (tab settings)
};

struct Escape {
    Kind kind = Kind::unknown;
    uint8_t params = 0;
};

// clang-format off
constexpr Escape escapeOf(uint8_t code) {
    switch (code) {
        // Reset, form, pitch, quality, styles, spacing.
        case '@': case 'O': case 'P': case 'M': case 0x0F: case 0x0E: case 'n':
        case 'E': case 'F': case 'G': case 'H': case '4': case '5':
        case '0': case '1': case '2':
            return {Kind::obey, 0};
        case 'C': case 'N': case 'x': case '-': case 'W': case '3': case 'A': case '!':
        case 'J':
            return {Kind::obey, 1};
        // Known codes that change nothing the model draws.
        case '#': case '=': case '>': case '<': case '6': case '7': case '8': case '9':
        case 'T': case 'g':
            return {Kind::skip, 0};
        case 'j': case '/': case 'Q': case 'l': case 'R': case 'S': case 'U': case 'i':
        case 'k': case 'p': case 's': case 't': case 'I': case 'm': case 'r': case 'a':
        case ' ': case 0x19: case '+': case '%': case 'q': case 'w': case 'u': case 'h':
            return {Kind::skip, 1};
        case '$': case '\\': case 'e': case 'f': case '?': case 'c':
            return {Kind::skip, 2};
        case ':': case 'X':
            return {Kind::skip, 3};
        // Bit images and downloaded characters: their data follows.
        case 'K': case 'L': case 'Y': case 'Z':
            return {Kind::image, 2};
        case '*': case '^': case '&': case '(':
            return {Kind::image, 3};
        case 'B': case 'D':
            return {Kind::untilNul, 0};
        case 'b':
            return {Kind::untilNul, 1};
        default:
            return {};
    }
}
// clang-format on

// The data bytes after the parameters of an image escape.
uint32_t imageBytes(uint8_t code, const uint8_t* p) {
    switch (code) {
        case 'K':
        case 'L':
        case 'Y':
        case 'Z':
            return p[0] + 256u * p[1];
        case '*': {
            const uint32_t columns = p[1] + 256u * p[2];
            const uint8_t m = p[0];
            // 8-dot modes one byte a column, 24-dot modes three, 48-dot six.
            const uint32_t perColumn = m >= 71 ? 6 : m >= 32 ? 3 : 1;
            return columns * perColumn;
        }
        case '^':  // nine-dot image: two bytes a column
            return 2 * (p[1] + 256u * p[2]);
        case '&':  // ESC & 0 first last, then 12 bytes a character
            return p[2] >= p[1] ? 12u * (p[2] - p[1] + 1u) : 0;
        case '(':  // ESC ( class length
            return p[1] + 256u * p[2];
        default:
            return 0;
    }
}

// Tab settings end at a NUL; a printer takes no more than 32 stops.
constexpr uint32_t maxTabBytes = 33;

std::string nameOf(uint8_t code) {
    char text[40];
    if (code > 0x20 && code < 0x7F)
        std::snprintf(text, sizeof text, "ESC \"%c\" (27 %d)", code, code);
    else
        std::snprintf(text, sizeof text, "ESC %d (27 %d)", code, code);
    return text;
}

void report(FxPrinter& p, uint8_t code, Kind kind) {
    if (p.seen[code]) return;
    p.seen[code] = true;
    p.skipped.push_back(nameOf(code) + (kind == Kind::unknown
                                            ? " is not known: skipped alone"
                                            : " is not drawn: skipped with its parameters"));
}

bool isOn(uint8_t n) {
    return n == 1 || n == '1';
}
bool isOff(uint8_t n) {
    return n == 0 || n == '0';
}
void setStyle(FxPrinter& p, uint8_t bit, bool on) {
    p.style = on ? (p.style | bit) : (p.style & ~bit);
}

void endPage(FxPrinter& p) {
    p.page.length = p.formLength;
    ++p.pagesDone;
    if (p.pageDone) p.pageDone(p.page);
    p.page.glyphs.clear();
    p.page.overfull = false;
    ++p.page.number;
}

// Moves the paper down; past the foot of the form (or into its skip zone)
// the next form begins. A move longer than a whole form (a long line
// spacing on a very short form) would run whole forms out blank: those are
// left out, and the paper stands where it would on the last of them. So one
// byte never makes more than one form, and a printout is bounded by its
// stream.
void feedPaper(FxPrinter& p, int units) {
    p.y += units;
    if (p.y < p.formLength - p.skipZone) return;
    endPage(p);
    p.y = p.skipZone > 0 ? 0 : p.y % p.formLength;
}

void lineFeed(FxPrinter& p) {
    p.x = 0;
    p.oneLineWide = false;
    feedPaper(p, p.lineSpacing);
}

void formFeed(FxPrinter& p) {
    p.x = 0;
    p.oneLineWide = false;
    endPage(p);
    p.y = 0;
}

// The line the paper stands at becomes the top of a form: the form printed
// so far ends above it, and what is already on that line moves with it.
void topOfFormHere(FxPrinter& p) {
    if (p.y == 0) return;
    // One pass, however many characters stand on the line.
    std::vector<Glyph> moved;
    std::vector<Glyph>& glyphs = p.page.glyphs;
    size_t kept = 0;
    for (const Glyph& g : glyphs) {
        if (g.y >= p.y) {
            moved.push_back(g);
            moved.back().y -= p.y;
        } else {
            glyphs[kept++] = g;
        }
    }
    glyphs.resize(kept);
    const int length = p.formLength;
    p.formLength = p.y;
    endPage(p);
    p.formLength = length;
    p.page.glyphs = std::move(moved);
    p.y = 0;
}

void setFormLength(FxPrinter& p, int length) {
    topOfFormHere(p);
    p.formLength = length;
    p.skipZone = 0;
}

void resetSettings(FxPrinter& p) {
    // The paper stays where it is; a form shorter than the way it has come
    // begins at the current line.
    if (p.y >= defaultFormLength) topOfFormHere(p);
    p.formLength = defaultFormLength;
    p.skipZone = 0;
    p.lineSpacing = defaultLineSpacing;
    p.elite = p.condensed = p.oneLineWide = false;
    p.style = 0;
}

void printChar(FxPrinter& p, uint8_t ch) {
    int w = charWidth(p);
    if (p.x + w > lineWidth) {
        lineFeed(p);
        w = charWidth(p);
    }
    if (p.page.glyphs.size() < maxGlyphsPerPage) {
        uint8_t style = p.style;
        if (p.oneLineWide) style |= doubleWidth;
        p.page.glyphs.push_back(Glyph{p.x, p.y, static_cast<uint16_t>(w),
                                      static_cast<uint16_t>(p.lineSpacing), ch, style});
    } else if (!p.page.overfull) {
        p.page.overfull = true;
        p.skipped.push_back("more than " + std::to_string(maxGlyphsPerPage) +
                            " characters on form " + std::to_string(p.page.number) +
                            ": the rest of that form is not drawn");
    }
    p.x += w;
}

void horizontalTab(FxPrinter& p) {
    // Stops every 8 characters of the pitch now selected.
    const int stop = 8 * (p.elite ? eliteWidth : p.condensed ? condensedWidth : picaWidth);
    const int next = (p.x / stop + 1) * stop;
    if (next < lineWidth) p.x = next;
}

void control(FxPrinter& p, uint8_t b) {
    switch (b) {
        case 0x08:
            p.x = p.x >= charWidth(p) ? p.x - charWidth(p) : 0;
            break;
        case 0x09:
            horizontalTab(p);
            break;
        case 0x0A:
        case 0x0B:
            lineFeed(p);
            break;
        case 0x0C:
            formFeed(p);
            break;
        case 0x0D:
            p.x = 0;
            break;
        case 0x0E:
            p.oneLineWide = true;
            break;
        case 0x0F:
            p.condensed = true;
            break;
        case 0x12:
            p.condensed = false;
            break;
        case 0x14:
            p.oneLineWide = false;
            break;
        case ESC:
            p.read = FxPrinter::Read::code;
            break;
        default:
            break;  // NUL, BEL, DEL and the rest do nothing here
    }
}

// An escape the model acts on, with its parameters.
void obey(FxPrinter& p, uint8_t code, const uint8_t* a) {
    switch (code) {
        case '@':
            resetSettings(p);
            break;
        case 'C':
            // Lines of the spacing now set, or with 0 first, inches; the
            // current line becomes the top of the form.
            if (a[0] != 0 && a[0] <= 127 && a[0] * p.lineSpacing > 0)
                setFormLength(p, a[0] * p.lineSpacing);
            else if (a[0] == 0 && a[1] >= 1 && a[1] <= 22)
                setFormLength(p, a[1] * unitsPerInchY);
            break;
        case 'N':
            if (a[0] >= 1 && a[0] <= 127 && a[0] * p.lineSpacing < p.formLength)
                p.skipZone = a[0] * p.lineSpacing;
            break;
        case 'O':
            p.skipZone = 0;
            break;
        case 'P':
            p.elite = false;
            break;
        case 'M':
            p.elite = true;
            break;
        case 0x0F:
            p.condensed = true;
            break;
        case 0x0E:
            p.oneLineWide = true;
            break;
        case 'x':
            if (isOn(a[0]) || isOff(a[0])) setStyle(p, letterQuality, isOn(a[0]));
            break;
        case 'n':
            setStyle(p, letterQuality, true);
            break;
        case 'E':
            setStyle(p, bold, true);
            break;
        case 'F':
            setStyle(p, bold, false);
            break;
        case 'G':
            setStyle(p, doubleStrike, true);
            break;
        case 'H':
            setStyle(p, doubleStrike, false);
            break;
        case '4':
            setStyle(p, italic, true);
            break;
        case '5':
            setStyle(p, italic, false);
            break;
        case '-':
            if (isOn(a[0]) || isOff(a[0])) setStyle(p, underline, isOn(a[0]));
            break;
        case 'W':
            if (isOn(a[0]) || isOff(a[0])) setStyle(p, doubleWidth, isOn(a[0]));
            if (isOff(a[0])) p.oneLineWide = false;
            break;
        case '0':
            p.lineSpacing = 27;
            break;  // 1/8 inch
        case '1':
            p.lineSpacing = 21;
            break;  // 7/72 inch
        case '2':
            p.lineSpacing = 36;
            break;  // 1/6 inch
        case '3':
            p.lineSpacing = a[0];
            break;
        case 'A':
            p.lineSpacing = 3 * (a[0] & 0x7F);
            break;  // n/72 inch
        case 'J':
            feedPaper(p, a[0]);
            break;
        case '!': {
            // Master select: elite, condensed, bold, double strike, double
            // width, italic, underline in one byte.
            const uint8_t n = a[0];
            p.elite = n & 0x01;
            p.condensed = n & 0x04;
            setStyle(p, bold, n & 0x08);
            setStyle(p, doubleStrike, n & 0x10);
            setStyle(p, doubleWidth, n & 0x20);
            setStyle(p, italic, n & 0x40);
            setStyle(p, underline, n & 0x80);
            break;
        }
        default:
            break;
    }
}

// The escape is whole: act on it, or pass over its data.
void escapeComplete(FxPrinter& p) {
    const Escape e = escapeOf(p.code);
    p.read = FxPrinter::Read::text;
    switch (e.kind) {
        case Kind::obey:
            obey(p, p.code, p.params);
            break;
        case Kind::skip:
            report(p, p.code, e.kind);
            break;
        case Kind::image:
            report(p, p.code, e.kind);
            p.dataLeft = imageBytes(p.code, p.params);
            if (p.dataLeft > 0) p.read = FxPrinter::Read::data;
            break;
        case Kind::untilNul:
            report(p, p.code, e.kind);
            p.dataLeft = maxTabBytes;
            p.read = FxPrinter::Read::untilNul;
            break;
        case Kind::unknown:
            report(p, p.code, e.kind);
            break;
    }
}

void escapeByte(FxPrinter& p, uint8_t b) {
    switch (p.read) {
        case FxPrinter::Read::code: {
            p.code = b;
            p.paramCount = 0;
            p.params[0] = p.params[1] = p.params[2] = p.params[3] = 0;
            const Escape e = escapeOf(b);
            p.paramsWanted = e.params;
            if (e.params == 0)
                escapeComplete(p);
            else
                p.read = FxPrinter::Read::params;
            break;
        }
        case FxPrinter::Read::params:
            p.params[p.paramCount++] = b;
            // ESC C 0 n: the form length in inches takes one more byte.
            if (p.code == 'C' && p.paramCount == 1 && b == 0) p.paramsWanted = 2;
            if (p.paramCount >= p.paramsWanted) escapeComplete(p);
            break;
        case FxPrinter::Read::data:
            if (--p.dataLeft == 0) p.read = FxPrinter::Read::text;
            break;
        case FxPrinter::Read::untilNul:
            if (b == 0 || --p.dataLeft == 0) p.read = FxPrinter::Read::text;
            break;
        case FxPrinter::Read::text:
            break;
    }
}

}  // namespace

int charWidth(const FxPrinter& p) {
    const int w = p.elite ? eliteWidth : p.condensed ? condensedWidth : picaWidth;
    return (p.style & doubleWidth) || p.oneLineWide ? 2 * w : w;
}

void feed(FxPrinter& p, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (p.read == FxPrinter::Read::text) {
            if (b < 0x20 || b == 0x7F)
                control(p, b);
            else
                printChar(p, b);
        } else if (p.read == FxPrinter::Read::data) {
            // Long runs of image data are passed over at once.
            const size_t run = count - i < p.dataLeft ? count - i : p.dataLeft;
            p.dataLeft -= static_cast<uint32_t>(run);
            i += run - 1;
            if (p.dataLeft == 0) p.read = FxPrinter::Read::text;
        } else {
            escapeByte(p, b);
        }
    }
}

void finish(FxPrinter& p) {
    if (!p.page.glyphs.empty() || p.y > 0 || p.page.overfull) endPage(p);
    p.read = FxPrinter::Read::text;
}

}  // namespace printout
