// Forms of the printer model drawn as PDF pages with cairo, which is loaded
// at the first printout.
#include "printout/pdf_output.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include "charset/cp437.h"
#include "printout/fx_printer.h"

namespace printout {

namespace {

// ---- cairo, loaded when first needed ------------------------------------------

struct CairoLibrary {
// clang-format off
#define QM_CAIRO_CALLS(X) \
    X(cairo_pdf_surface_create_for_stream) \
    X(cairo_pdf_surface_set_size) \
    X(cairo_surface_status) \
    X(cairo_surface_finish) \
    X(cairo_surface_destroy) \
    X(cairo_create) \
    X(cairo_destroy) \
    X(cairo_status) \
    X(cairo_show_page) \
    X(cairo_set_source_rgb) \
    X(cairo_set_line_width) \
    X(cairo_move_to) \
    X(cairo_line_to) \
    X(cairo_stroke) \
    X(cairo_rectangle) \
    X(cairo_fill) \
    X(cairo_arc) \
    X(cairo_new_sub_path) \
    X(cairo_set_dash) \
    X(cairo_toy_font_face_create) \
    X(cairo_font_face_destroy) \
    X(cairo_font_options_create) \
    X(cairo_font_options_destroy) \
    X(cairo_font_options_set_hint_metrics) \
    X(cairo_font_options_set_hint_style) \
    X(cairo_scaled_font_create) \
    X(cairo_scaled_font_destroy) \
    X(cairo_scaled_font_status) \
    X(cairo_scaled_font_text_to_glyphs) \
    X(cairo_scaled_font_glyph_extents) \
    X(cairo_glyph_free) \
    X(cairo_set_scaled_font) \
    X(cairo_show_glyphs) \
    X(cairo_status_to_string) \
    X(cairo_debug_reset_static_data)
// clang-format on
#define QM_CAIRO_MEMBER(name) decltype(&::name) name = nullptr;
    QM_CAIRO_CALLS(QM_CAIRO_MEMBER)
#undef QM_CAIRO_MEMBER
    std::string missing;  // why cairo cannot be used; empty when it can
};

constexpr const char* cairoLibraryName = "libcairo.so.2";

CairoLibrary loadCairo() {
    CairoLibrary lib;
    void* handle = ::dlopen(cairoLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        lib.missing =
            std::string("cairo is not installed (") + (why ? why : cairoLibraryName) + ")";
        return lib;
    }
#define QM_CAIRO_BIND(name)                                                  \
    lib.name = reinterpret_cast<decltype(lib.name)>(::dlsym(handle, #name)); \
    if (!lib.name && lib.missing.empty())                                    \
        lib.missing =                                                        \
            std::string("cairo is not usable (") + cairoLibraryName + " has no " + #name + ")";
    QM_CAIRO_CALLS(QM_CAIRO_BIND)
#undef QM_CAIRO_BIND
    return lib;
}

// Loaded once and kept: a library with font caches and threads of its own
// is never unloaded.
const CairoLibrary& cairoLibrary();

// At the end of the process cairo's and fontconfig's caches are given back,
// once no printout is left, so that a leak checker reports ours alone.
int livePrintouts = 0;
bool exiting = false, released = false;

void releaseCairoCaches() {
    if (released) return;
    released = true;
    cairoLibrary().cairo_debug_reset_static_data();
    if (void* fontconfig = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto fini = reinterpret_cast<void (*)()>(::dlsym(fontconfig, "FcFini"))) fini();
        ::dlclose(fontconfig);
    }
}

extern "C" void releaseAtExit() {
    exiting = true;
    if (livePrintouts == 0) releaseCairoCaches();
}

const CairoLibrary& cairoLibrary() {
    static const CairoLibrary lib = [] {
        CairoLibrary loaded = loadCairo();
        if (loaded.missing.empty()) std::atexit(releaseAtExit);
        return loaded;
    }();
    return lib;
}

// ---- Geometry ---------------------------------------------------------------

constexpr double pointsPerInch = 72.0;
constexpr double xUnit = pointsPerInch / unitsPerInchX;  // 1/720 inch in points
constexpr double yUnit = pointsPerInch / unitsPerInchY;  // 1/216 inch in points
// The paper: 8.5 inches with the 8-inch line in its middle; a fanfold form
// adds a half-inch tractor strip at each side.
constexpr double paperWidth = 8.5 * pointsPerInch;
constexpr double stripWidth = 0.5 * pointsPerInch;
constexpr double lineLeft = 0.25 * pointsPerInch;
// The font's body is a sixth of an inch, the height of a line at the
// usual spacing, with the baseline below the top of the line. (Text readers
// such as pdftotext take a body much smaller than the pitch for columns of
// their own, and would set blanks into the text.)
constexpr double fontSize = 12.0;
constexpr double baselineBelowTop = 9.0;
// Line graphics run through the middle of a 1/6-inch line, or of a
// narrower one.
constexpr double boxMiddleMax = 6.0;
constexpr double strokeWidth = 0.6, doubleGap = 1.1;
constexpr double ink = 0.12;

const char* const fontFamily = "DejaVu Sans Mono";

// Regular, bold, oblique, bold oblique.
int faceOf(uint8_t style) {
    return ((style & (bold | doubleStrike)) ? 1 : 0) | ((style & italic) ? 2 : 0);
}

}  // namespace

// clang-format off
BoxArms boxArms(uint8_t ch) {
    // up, down, left, right for B3h to DAh.
    static const BoxArms arms[] = {
        {1,1,0,0}, {1,1,1,0}, {1,1,2,0}, {2,2,1,0}, {0,2,1,0}, {0,1,2,0}, {2,2,2,0}, {2,2,0,0},
        {0,2,2,0}, {2,0,2,0}, {2,0,1,0}, {1,0,2,0}, {0,1,1,0}, {1,0,0,1}, {1,0,1,1}, {0,1,1,1},
        {1,1,0,1}, {0,0,1,1}, {1,1,1,1}, {1,1,0,2}, {2,2,0,1}, {2,0,0,2}, {0,2,0,2}, {2,0,2,2},
        {0,2,2,2}, {2,2,0,2}, {0,0,2,2}, {2,2,2,2}, {1,0,2,2}, {2,0,1,1}, {0,1,2,2}, {0,2,1,1},
        {2,0,0,1}, {1,0,0,2}, {0,1,0,2}, {0,2,0,1}, {2,2,1,1}, {1,1,2,2}, {1,0,1,0}, {0,1,0,1},
    };
    if (ch < 0xB3 || ch > 0xDA) return {};
    return arms[ch - 0xB3];
}
// clang-format on

namespace {

// ---- Hidden files under way, for a signal handler -----------------------------

// A handler cannot walk the printouts; it walks this table, which holds the
// path of every hidden file being written (a slot is filled before it is
// marked used, and marked unused before it is given up).
constexpr int unfinishedSlots = 8;
char unfinishedPath[unfinishedSlots][PATH_MAX];
volatile std::sig_atomic_t unfinishedUsed[unfinishedSlots];

int keepUnfinished(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < unfinishedSlots; ++i) {
        if (unfinishedUsed[i]) continue;
        std::memcpy(unfinishedPath[i], path.c_str(), path.size() + 1);
        unfinishedUsed[i] = 1;
        return i;
    }
    return -1;  // still removed by the printout itself, only not by a handler
}

void forgetUnfinished(int& slot) {
    if (slot >= 0) unfinishedUsed[slot] = 0;
    slot = -1;
}

bool namelessAllowed = true;

}  // namespace

void removeUnfinishedPrintouts() {
    for (int i = 0; i < unfinishedSlots; ++i) {
        if (!unfinishedUsed[i]) continue;
        ::unlink(unfinishedPath[i]);
        unfinishedUsed[i] = 0;
    }
}

void allowNamelessFiles(bool allowed) {
    namelessAllowed = allowed;
}

struct PdfPrintout {
    const CairoLibrary* c = nullptr;
    PdfOptions options;
    std::string path, besidePath;
    int fd = -1;
    // Written straight through (standard output, a FIFO, a device): never
    // replaced, and standard output is not closed.
    bool straight = false, ownFd = true;
    // The file being written has no name yet (O_TMPFILE): it is linked in
    // when complete, and simply goes when the descriptor is closed.
    bool nameless = false;
    int unfinishedSlot = -1;
    int writeError = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::string failure;  // the first thing that went wrong
    FxPrinter printer;
    int pages = 0;

    // Glyph numbers of the 256 characters in each face, and scaled fonts
    // by face and character width.
    cairo_font_face_t* faces[4]{};
    unsigned long glyphIndex[4][256]{};
    bool hasGlyph[4][256]{};
    double advancePerSize = 0.6;
    std::map<int, cairo_scaled_font_t*> fonts;
    cairo_font_options_t* fontOptions = nullptr;
    std::vector<cairo_glyph_t> run;
    // Lines gathered in the current path, stroked together.
    bool strokes = false;

    PdfPrintout() { ++livePrintouts; }
    ~PdfPrintout() {
        release();
        if (--livePrintouts == 0 && exiting) releaseCairoCaches();
    }
    PdfPrintout(const PdfPrintout&) = delete;
    PdfPrintout& operator=(const PdfPrintout&) = delete;

    void release() {
        if (c) {
            for (auto& [key, font] : fonts) c->cairo_scaled_font_destroy(font);
            for (cairo_font_face_t* f : faces)
                if (f) c->cairo_font_face_destroy(f);
            if (fontOptions) c->cairo_font_options_destroy(fontOptions);
            if (cr) c->cairo_destroy(cr);
            if (surface) c->cairo_surface_destroy(surface);
        }
        if (fd >= 0 && ownFd) ::close(fd);
        fd = -1;
        if (!besidePath.empty()) ::unlink(besidePath.c_str());
        besidePath.clear();
        forgetUnfinished(unfinishedSlot);
    }

    void fail(const std::string& why) {
        if (failure.empty()) failure = why;
    }

    double left() const { return (options.fanfold ? stripWidth : 0) + lineLeft; }
    double width() const { return paperWidth + (options.fanfold ? 2 * stripWidth : 0); }

    cairo_scaled_font_t* font(int face, int widthUnits) {
        const int key = face << 16 | widthUnits;
        auto found = fonts.find(key);
        if (found != fonts.end()) return found->second;
        // As wide as the pitch, as tall as the pins: condensed characters
        // are narrow and double-width ones broad, as the printer makes them.
        const double advance = widthUnits * xUnit;
        cairo_matrix_t m{advance / advancePerSize, 0, 0, fontSize, 0, 0};
        cairo_matrix_t identity{1, 0, 0, 1, 0, 0};
        cairo_scaled_font_t* f =
            c->cairo_scaled_font_create(faces[face], &m, &identity, fontOptions);
        fonts[key] = f;
        return f;
    }

    bool loadFonts() {
        // Metrics as the font has them, not rounded to whole points: the
        // advance is measured once and scaled to every pitch.
        fontOptions = c->cairo_font_options_create();
        c->cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
        c->cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
        for (int face = 0; face < 4; ++face) {
            faces[face] = c->cairo_toy_font_face_create(
                fontFamily, (face & 2) ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                (face & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_matrix_t unit{1, 0, 0, 1, 0, 0};
            cairo_scaled_font_t* f =
                c->cairo_scaled_font_create(faces[face], &unit, &unit, fontOptions);
            if (c->cairo_scaled_font_status(f) != CAIRO_STATUS_SUCCESS) {
                fail(std::string("no font for the printout: ") +
                     c->cairo_status_to_string(c->cairo_scaled_font_status(f)));
                c->cairo_scaled_font_destroy(f);
                return false;
            }
            for (int ch = 0x20; ch < 256; ++ch) {
                if (ch == 0x7F || isBoxGraphic(static_cast<uint8_t>(ch))) continue;
                std::string utf8;
                charset::appendUtf8(utf8, charset::cp437ToUnicode[ch]);
                cairo_glyph_t* glyphs = nullptr;
                int count = 0;
                if (c->cairo_scaled_font_text_to_glyphs(
                        f, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                        nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
                    count == 1) {
                    glyphIndex[face][ch] = glyphs[0].index;
                    hasGlyph[face][ch] = true;
                }
                c->cairo_glyph_free(glyphs);
            }
            constexpr uint8_t digitZero = '0';
            if (face == 0 && hasGlyph[0][digitZero]) {
                cairo_glyph_t zero{glyphIndex[0][digitZero], 0, 0};
                cairo_text_extents_t e;
                c->cairo_scaled_font_glyph_extents(f, &zero, 1, &e);
                if (e.x_advance > 0.1) advancePerSize = e.x_advance;
            }
            c->cairo_scaled_font_destroy(f);
        }
        return true;
    }

    // ---- One page -----------------------------------------------------------

    void drawFanfold(double height) {
        c->cairo_set_source_rgb(cr, 0.78, 0.78, 0.78);
        c->cairo_set_line_width(cr, 0.5);
        const double dash[] = {3, 3};
        c->cairo_set_dash(cr, dash, 2, 0);
        const double w = width();
        for (double x : {stripWidth, w - stripWidth}) {
            c->cairo_move_to(cr, x, 0);
            c->cairo_line_to(cr, x, height);
        }
        c->cairo_move_to(cr, 0, 0.25);
        c->cairo_line_to(cr, w, 0.25);
        c->cairo_move_to(cr, 0, height - 0.25);
        c->cairo_line_to(cr, w, height - 0.25);
        c->cairo_stroke(cr);
        c->cairo_set_dash(cr, nullptr, 0, 0);
        // Holes every half inch, a quarter inch from each edge.
        for (double y = 0.25 * pointsPerInch; y < height; y += 0.5 * pointsPerInch) {
            for (double x : {stripWidth / 2, w - stripWidth / 2}) {
                c->cairo_new_sub_path(cr);
                c->cairo_arc(cr, x, y, 5.0 / 64 * pointsPerInch, 0, 6.283185307179586);
            }
        }
        c->cairo_stroke(cr);
    }

    // The strokes and fills of one line or block graphic.
    void boxGraphic(const Glyph& g) {
        const double x0 = left() + g.x * xUnit, x1 = x0 + g.width * xUnit;
        const double top = g.y * yUnit, bottom = top + g.height * yUnit;
        const double cx = (x0 + x1) / 2;
        const double cy = top + std::min(g.height * yUnit, 2 * boxMiddleMax) / 2;
        const uint8_t ch = g.ch;
        if ((ch >= 0xB0 && ch <= 0xB2) || ch >= 0xDB) {
            // A fill would take the strokes gathered so far as its own path.
            if (strokes) c->cairo_stroke(cr);
            strokes = false;
        }
        if (ch >= 0xB0 && ch <= 0xB2) {  // light, medium and dark shade
            const double level = 0.25 * (ch - 0xAF);
            c->cairo_set_source_rgb(cr, 1 - level, 1 - level, 1 - level);
            c->cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
            c->cairo_fill(cr);
            c->cairo_set_source_rgb(cr, ink, ink, ink);
            return;
        }
        if (ch >= 0xDB) {  // full, lower, left, right and upper block
            double bx = x0, by = top, bw = x1 - x0, bh = bottom - top;
            if (ch == 0xDC) by += bh / 2, bh /= 2;
            if (ch == 0xDD) bw /= 2;
            if (ch == 0xDE) bx += bw / 2, bw /= 2;
            if (ch == 0xDF) bh /= 2;
            c->cairo_rectangle(cr, bx, by, bw, bh);
            c->cairo_fill(cr);
            return;
        }
        strokes = true;
        const BoxArms a = boxArms(ch);
        // An arm runs from the edge of the cell to the middle, a double one
        // as two lines; each reaches past the middle by the other direction's
        // gap, so that corners and crossings close.
        const double hGap = (a.left == 2 || a.right == 2) ? doubleGap : 0;
        const double vGap = (a.up == 2 || a.down == 2) ? doubleGap : 0;
        const double single[] = {0.0}, pair[] = {-doubleGap, doubleGap};
        auto vertical = [&](uint8_t kind, double from, double to) {
            for (int i = 0; i < kind; ++i) {
                const double dx = kind == 2 ? pair[i] : single[0];
                c->cairo_move_to(cr, cx + dx, from);
                c->cairo_line_to(cr, cx + dx, to);
            }
        };
        auto horizontal = [&](uint8_t kind, double from, double to) {
            for (int i = 0; i < kind; ++i) {
                const double dy = kind == 2 ? pair[i] : single[0];
                c->cairo_move_to(cr, from, cy + dy);
                c->cairo_line_to(cr, to, cy + dy);
            }
        };
        vertical(a.up, top, cy + hGap);
        vertical(a.down, cy - hGap, bottom);
        horizontal(a.left, x0, cx + vGap);
        horizontal(a.right, cx - vGap, x1);
    }

    void flushRun(int face, int widthUnits) {
        if (run.empty()) return;
        c->cairo_set_scaled_font(cr, font(face, widthUnits));
        c->cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
        run.clear();
    }

    void drawPage(const Page& page) {
        if (!failure.empty()) return;
        if (pages >= options.maxPages) {
            fail(path + ": more than " + std::to_string(options.maxPages) +
                 " pages; the printout was stopped");
            return;
        }
        const double height = page.length * yUnit;
        c->cairo_pdf_surface_set_size(surface, width(), height);
        if (options.fanfold) drawFanfold(height);
        c->cairo_set_source_rgb(cr, ink, ink, ink);
        c->cairo_set_line_width(cr, strokeWidth);

        // Characters in runs of one face and width, one call each.
        int runFace = -1, runWidth = -1;
        strokes = false;
        for (const Glyph& g : page.glyphs) {
            const double x = left() + g.x * xUnit, top = g.y * yUnit;
            if (g.style & underline) {
                c->cairo_move_to(cr, x, top + baselineBelowTop + 1.2);
                c->cairo_line_to(cr, x + g.width * xUnit, top + baselineBelowTop + 1.2);
                strokes = true;
            }
            if (isBoxGraphic(g.ch)) {
                boxGraphic(g);
                continue;
            }
            const int face = faceOf(g.style);
            if (!hasGlyph[face][g.ch]) continue;  // what the font lacks
            if (face != runFace || g.width != runWidth) {
                flushRun(runFace, runWidth);
                runFace = face;
                runWidth = g.width;
            }
            run.push_back(cairo_glyph_t{glyphIndex[face][g.ch], x, top + baselineBelowTop});
        }
        flushRun(runFace, runWidth);
        if (strokes) c->cairo_stroke(cr);
        c->cairo_show_page(cr);
        ++pages;
        if (c->cairo_status(cr) != CAIRO_STATUS_SUCCESS) failCairo();
    }

    void failCairo() {
        if (writeError != 0)
            fail(path + ": " + std::strerror(writeError));
        else
            fail(std::string("cairo: ") + c->cairo_status_to_string(c->cairo_status(cr)));
    }
};

namespace {

// A write to a pipe whose reader has gone raises SIGPIPE: it is held and
// taken back, so that the printout fails with EPIPE instead of the program
// ending.
ssize_t writeHoldingSigpipe(int fd, const unsigned char* data, size_t length) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t n = ::write(fd, data, length);
    const int saved = errno;
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        timespec none{};
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
    PdfPrintout& pdf = *static_cast<PdfPrintout*>(closure);
    while (length > 0) {
        ssize_t n = pdf.straight ? writeHoldingSigpipe(pdf.fd, data, length)
                                 : ::write(pdf.fd, data, length);
        if (n < 0 && errno == EINTR) {
            // A signal cut short a write a slow reader holds up: a stop
            // asked for is not waited out.
            if (pdf.options.stopWanted && pdf.options.stopWanted()) {
                pdf.writeError = EINTR;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            continue;
        }
        if (n <= 0) {
            pdf.writeError = n < 0 ? errno : ENOSPC;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
        if (length > 0 && pdf.options.stopWanted && pdf.options.stopWanted()) {
            pdf.writeError = EINTR;
            return CAIRO_STATUS_WRITE_ERROR;
        }
    }
    return CAIRO_STATUS_SUCCESS;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failed(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// Gives the nameless file being written the name `name`; fails with EEXIST
// where the name is taken.
int linkNameless(const PdfPrintout& pdf, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(pdf.fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

// A hidden name beside the path for the moment before a rename; empty, with
// errno, when none could be made.
std::string linkHidden(PdfPrintout& pdf) {
    const std::string stem = directoryOf(pdf.path) + "/." + baseOf(pdf.path) + ".";
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t seed = static_cast<uint64_t>(t.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 20);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            name += letters[(seed >> 33) % (sizeof letters - 1)];
        }
        if (linkNameless(pdf, name) == 0) return name;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

// The pages of a PDF are no text for a terminal, whose screen the program
// may be drawing on besides.
bool notATerminal(const PdfPrintout& pdf, std::string& error) {
    if (!::isatty(pdf.fd)) return true;
    error = pdf.path + ": a terminal; the PDF goes to a file or a pipe";
    return false;
}

// Opens a FIFO or a device to write the printout straight through. A FIFO
// nobody reads is not waited for.
bool openStraight(PdfPrintout& pdf, std::string& error) {
    pdf.fd = ::open(pdf.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (pdf.fd < 0) {
        error = errno == ENXIO ? pdf.path + ": nobody reads it" : failed(pdf.path, errno);
        return false;
    }
    const int flags = ::fcntl(pdf.fd, F_GETFL);
    if (flags >= 0) ::fcntl(pdf.fd, F_SETFL, flags & ~O_NONBLOCK);
    pdf.straight = true;
    return notATerminal(pdf, error);
}

// The file the printout is written into until it is complete, in the
// directory of the path.
bool openBeside(PdfPrintout& pdf, std::string& error) {
    const std::string dir = directoryOf(pdf.path);
#ifdef O_TMPFILE
    if (namelessAllowed && ::access("/proc/self/fd", X_OK) == 0) {
        pdf.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (pdf.fd >= 0) {
            pdf.nameless = true;
            return true;
        }
        // Only a file system (or a kernel) without nameless files falls
        // back to a hidden one; a missing or read-only directory is said.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = failed(pdf.path, errno);
            return false;
        }
    }
#endif
    std::string beside = dir + "/." + baseOf(pdf.path) + ".XXXXXX";
    pdf.fd = ::mkostemp(beside.data(), O_CLOEXEC);
    if (pdf.fd < 0) {
        error = failed(pdf.path, errno);
        return false;
    }
    pdf.besidePath = beside;
    pdf.unfinishedSlot = keepUnfinished(beside);
    // The new file gets the permissions a file made by the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(pdf.fd, 0666 & ~mask);
    return true;
}

// Where the printout goes, by what stands at its path (see the header).
bool openOutput(PdfPrintout& pdf, std::string& error) {
    if (pdf.path == "-") {
        pdf.fd = STDOUT_FILENO;
        pdf.straight = true;
        pdf.ownFd = false;
        return notATerminal(pdf, error);
    }
    struct stat st;
    if (::lstat(pdf.path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = failed(pdf.path, errno);
            return false;
        }
        return openBeside(pdf, error);
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (::stat(pdf.path.c_str(), &target) == 0 &&
            (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode)))
            return openStraight(pdf, error);
        error = pdf.path + ": a symbolic link, not replaced; name the file it points to instead";
        return false;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return openStraight(pdf, error);
    if (S_ISDIR(st.st_mode)) {
        error = failed(pdf.path, EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = pdf.path + ": neither a file, a FIFO nor a character device; not replaced";
        return false;
    }
    return openBeside(pdf, error);
}

// The complete file takes the path's place: a name nobody holds is taken at
// once; a file there is replaced by a rename, while it is still a file.
std::string putInPlace(PdfPrintout& pdf) {
    std::string from = pdf.besidePath;
    if (pdf.nameless) {
        if (linkNameless(pdf, pdf.path) == 0) return {};
        if (errno != EEXIST) return failed(pdf.path, errno);
        from = linkHidden(pdf);
        if (from.empty()) return failed(pdf.path, errno);
        pdf.besidePath = from;
        pdf.unfinishedSlot = keepUnfinished(from);
    }
    struct stat st;
    if (::lstat(pdf.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return pdf.path + ": no longer a file; not replaced";
    if (::rename(from.c_str(), pdf.path.c_str()) != 0) return failed(pdf.path, errno);
    pdf.besidePath.clear();
    forgetUnfinished(pdf.unfinishedSlot);
    return {};
}

// The finished file takes the first of "name.pdf", "name-2.pdf", ... that
// is free; a link is made, which fails where the name is taken, so no file
// is ever replaced.
std::string takeFreeName(PdfPrintout& pdf) {
    const size_t dot = pdf.path.rfind('.');
    const size_t slash = pdf.path.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? pdf.path.substr(0, dot) : pdf.path;
    const std::string extension = hasExtension ? pdf.path.substr(dot) : "";
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate =
            n == 1 ? pdf.path : stem + "-" + std::to_string(n) + extension;
        if (pdf.nameless) {
            if (linkNameless(pdf, candidate) == 0) {
                pdf.path = candidate;
                return {};
            }
            if (errno == EEXIST) continue;
            return failed(candidate, errno);
        }
        if (::link(pdf.besidePath.c_str(), candidate.c_str()) == 0) {
            ::unlink(pdf.besidePath.c_str());
            pdf.besidePath.clear();
            forgetUnfinished(pdf.unfinishedSlot);
            pdf.path = candidate;
            return {};
        }
        if (errno == EEXIST) continue;
        // A file system without links: taken only where nothing stands.
        struct stat st;
        if (::lstat(candidate.c_str(), &st) == 0) continue;
        if (::rename(pdf.besidePath.c_str(), candidate.c_str()) != 0)
            return candidate + ": " + std::strerror(errno);
        pdf.besidePath.clear();
        forgetUnfinished(pdf.unfinishedSlot);
        pdf.path = candidate;
        return {};
    }
    return pdf.path + ": no free name";
}

}  // namespace

void PdfPrintoutDeleter::operator()(PdfPrintout* pdf) const {
    delete pdf;
}

PdfHandle startPdf(const std::string& path, const PdfOptions& options, std::string& error) {
    const CairoLibrary& lib = cairoLibrary();
    if (!lib.missing.empty()) {
        error = lib.missing;
        return nullptr;
    }
    PdfHandle pdf(new PdfPrintout);
    pdf->c = &lib;
    pdf->options = options;
    pdf->path = path;
    if (!openOutput(*pdf, error)) return nullptr;

    pdf->surface = lib.cairo_pdf_surface_create_for_stream(writeToFile, pdf.get(), paperWidth, 792);
    pdf->cr = lib.cairo_create(pdf->surface);
    if (lib.cairo_status(pdf->cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cairo: ") + lib.cairo_status_to_string(lib.cairo_status(pdf->cr));
        return nullptr;
    }
    if (!pdf->loadFonts()) {
        error = pdf->failure;
        return nullptr;
    }
    PdfPrintout* self = pdf.get();
    pdf->printer.pageDone = [self](const Page& page) { self->drawPage(page); };
    return pdf;
}

void writePdf(PdfPrintout& pdf, const uint8_t* bytes, size_t count) {
    feed(pdf.printer, bytes, count);
}

std::string finishPdf(PdfPrintout& pdf) {
    finish(pdf.printer);
    const CairoLibrary& c = *pdf.c;
    if (pdf.pages == 0 && pdf.failure.empty()) {
        // Nothing was printed: no file, and what stands at the path stays.
        return {};
    }
    c.cairo_destroy(pdf.cr);
    pdf.cr = nullptr;
    c.cairo_surface_finish(pdf.surface);
    if (pdf.failure.empty() && c.cairo_surface_status(pdf.surface) != CAIRO_STATUS_SUCCESS) {
        pdf.fail(pdf.writeError != 0
                     ? pdf.path + ": " + std::strerror(pdf.writeError)
                     : std::string("cairo: ") +
                           c.cairo_status_to_string(c.cairo_surface_status(pdf.surface)));
    }
    c.cairo_surface_destroy(pdf.surface);
    pdf.surface = nullptr;
    if (pdf.straight) {
        if (pdf.ownFd && ::close(pdf.fd) != 0 && pdf.failure.empty())
            pdf.fail(failed(pdf.path, errno));
        pdf.fd = -1;
        return pdf.failure;
    }
    if (pdf.failure.empty() && ::fsync(pdf.fd) != 0) pdf.fail(failed(pdf.path, errno));
    if (!pdf.failure.empty()) return pdf.failure;
    // A nameless file is linked in while its descriptor is still open.
    std::string placed = pdf.options.keepExisting ? takeFreeName(pdf) : putInPlace(pdf);
    if (::close(pdf.fd) != 0 && placed.empty()) placed = failed(pdf.path, errno);
    pdf.fd = -1;
    return placed;
}

void retargetPdf(PdfPrintout& pdf, const std::string& path) {
    pdf.path = path;
}

const std::string& pdfPath(const PdfPrintout& pdf) {
    return pdf.path;
}

int pdfPages(const PdfPrintout& pdf) {
    return pdf.pages;
}

const std::string& pdfFault(const PdfPrintout& pdf) {
    return pdf.failure;
}

const std::vector<std::string>& pdfSkipped(const PdfPrintout& pdf) {
    return pdf.printer.skipped;
}

}  // namespace printout
