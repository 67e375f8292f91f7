// libFuzzer target for the printer model: any stream, cut into pieces
// anywhere, lays out characters inside the line and inside their form, holds
// no more than its limit on one form, and gives the same forms as the
// stream fed whole. Its work is bounded by the stream: never more forms than
// bytes (and the one that finishes it), never more characters than bytes;
// so no input of the fuzzer's size can take long, and a slow one is a
// finding (tools/fuzz gives each input a time limit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "printout/fx_printer.h"

namespace {

struct Seen {
    int pages = 0;
    size_t glyphs = 0;
    uint64_t sum = 0;
};

void check(const printout::Page& page, Seen& seen) {
    if (page.length <= 0 || page.glyphs.size() > printout::maxGlyphsPerPage) std::abort();
    for (const printout::Glyph& g : page.glyphs) {
        if (g.x < 0 || g.x + g.width > printout::lineWidth) std::abort();
        if (g.y < 0 || g.y >= page.length) std::abort();
        seen.sum = seen.sum * 31 + static_cast<uint64_t>(g.x) * 7 + static_cast<uint64_t>(g.y) +
                   g.ch + (static_cast<uint64_t>(g.style) << 8);
    }
    ++seen.pages;
    seen.glyphs += page.glyphs.size();
}

Seen layOut(const uint8_t* data, size_t size, size_t piece) {
    Seen seen;
    printout::FxPrinter p;
    p.pageDone = [&seen](const printout::Page& page) { check(page, seen); };
    for (size_t at = 0; at < size; at += piece)
        printout::feed(p, data + at, size - at < piece ? size - at : piece);
    printout::finish(p);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 7;
    const Seen whole = layOut(data + 1, size - 1, size);
    if (whole.pages > static_cast<int>(size) || whole.glyphs > size - 1) std::abort();
    const Seen cut = layOut(data + 1, size - 1, piece);
    if (whole.pages != cut.pages || whole.glyphs != cut.glyphs || whole.sum != cut.sum)
        std::abort();
    return 0;
}
