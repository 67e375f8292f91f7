// Shared pieces of the printing tests: the printer stream compared piece by
// piece, the expected pieces built from their description (codes, header
// lines, form feed, end code), file cells put straight on the screen, and
// the build variant switched for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "browser/cells.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/variant.h"
#include "settings/settings.h"
#include "ui/screen.h"

namespace qmtest::printing {

using Bytes = std::string;

inline Bytes bytesOf(const std::vector<uint8_t>& v) {
    return Bytes(v.begin(), v.end());
}

// Lines "line 001" ... with CR LF, numbered from `from` to `to`.
inline Bytes numberedLines(int from, int to) {
    Bytes out;
    char line[32];
    for (int i = from; i <= to; ++i) {
        std::snprintf(line, sizeof line, "line %03d\r\n", i);
        out += line;
    }
    return out;
}

inline std::string escaped(const Bytes& b) {
    std::string out;
    for (unsigned char c : b) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

struct Piece {
    std::string name;
    Bytes bytes;
};

// The stream must be exactly the pieces in order; a failure names the first
// piece that differs and shows it against what was printed in its place.
inline ::testing::AssertionResult streamIs(const Bytes& actual, const std::vector<Piece>& pieces) {
    size_t at = 0;
    for (const Piece& p : pieces) {
        Bytes got = actual.substr(std::min(at, actual.size()), p.bytes.size());
        if (got != p.bytes) {
            return ::testing::AssertionFailure() << "piece '" << p.name << "' at byte " << at
                                                 << " differs\n  expected: " << escaped(p.bytes)
                                                 << "\n  printed:  " << escaped(got);
        }
        at += p.bytes.size();
    }
    if (at != actual.size())
        return ::testing::AssertionFailure()
               << (actual.size() - at)
               << " bytes after the last piece: " << escaped(actual.substr(at, 200));
    return ::testing::AssertionSuccess();
}

inline Bytes repeat(const Bytes& s, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The pieces one after the other. Built by appending: GCC 12 at -O3 takes
// `"literal" + std::string` for an overlapping copy (-Wrestrict, a false
// positive of that compiler).
inline Bytes join(std::initializer_list<std::string_view> parts) {
    Bytes out;
    for (std::string_view p : parts) out += p;
    return out;
}

const Bytes formFeed = "\x0C";
const Bytes endCode = "\x1B\x40";

// The default codes: initialise, form length 66, skip or release-skip
// perforation, then the pitch.
inline Bytes setupCodes(char pitch = 'P', bool imitate = false) {
    Bytes b =
        "\x1B\x40"
        "\x1B\x43\x42";
    b += imitate ? Bytes("\x1B\x4F") : Bytes("\x1B\x4E\x06");
    if (pitch == 'C') b += "\x1B\x0F";
    if (pitch == 'P') b += "\x1B\x50";
    if (pitch == 'N') b += "\x1B\x6E";
    return b;
}

inline Bytes date13(const platform::DateTime& t) {
    static const char* months[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May ", "June",
                                     "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
    char s[32];
    std::snprintf(s, sizeof s, "%s %2d %4d ", months[t.month - 1], t.day, t.year);
    return s;
}

inline Bytes time9(const platform::DateTime& t) {
    int hour = t.hour >= 13 ? t.hour - 12 : t.hour;
    char h[4];
    if (hour == 0)
        std::snprintf(h, sizeof h, "  ");
    else
        std::snprintf(h, sizeof h, "%2d", hour);
    char s[32];
    std::snprintf(s, sizeof s, " %s:%02d %cM", h, t.minute, t.hour >= 13 ? 'P' : 'A');
    return s;
}

// The six lines of the header box; the name as the header prints it.
inline std::vector<Piece> headerBox(const std::string& name, const platform::DateTime& now,
                                    const platform::DateTime& file) {
    const Bytes h = "\xC4";
    Bytes upper;
    for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return {
        {"header top", join({"\xDA", repeat(h, 15), "\xC2", repeat(h, 60), "\xBF\r\n"})},
        {"header name",
         join({"\xB3 Filename:     \xB3 ", upper, Bytes(59 - upper.size(), ' '), "\xB3\r\n"})},
        {"header separator", join({"\xC3", repeat(h, 15), "\xC5", repeat(h, 25), "\xC2",
                                   repeat(h, 10), "\xC2", repeat(h, 23), "\xB4\r\n"})},
        {"header dates", join({"\xB3 Current date: \xB3 ", date13(now), time9(now),
                               "  \xB3 File:D/T \xB3 ", date13(file), time9(file), "\xB3\r\n"})},
        {"header bottom", join({"\xC0", repeat(h, 15), "\xC1", repeat(h, 25), "\xC1", repeat(h, 10),
                                "\xC1", repeat(h, 23), "\xD9\r\n"})},
        {"header empty line", "\r\n"},
    };
}

// Appends pieces.
inline void add(std::vector<Piece>& to, const std::vector<Piece>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A file cell as the scan writes it: the name, its NUL, blanks, then the
// status character; cells counted from the first (row 5, column 1). The
// entry it names is the file the name finds now, as if it had been listed.
inline void putFileCell(int index, const char* name, uint8_t status) {
    const std::string host = dos::hostPath(name);
    const size_t cut = host.find_last_of('/');
    dos::Identity id;
    dos::identityOf(name, id);
    if (cut != std::string::npos) {
        browser::cells.entries[static_cast<size_t>(index)] = {host.substr(cut + 1), id};
        browser::cells.pageDir = cut == 0 ? "/" : host.substr(0, cut);
    } else {
        browser::cells.entries[static_cast<size_t>(index)] = {name, id};
    }
    int row = 5 + index / 6, col = 1 + 13 * (index % 6);
    uint8_t attr = settings::record.normalColor;
    bool ended = false;
    for (int i = 0; i < 12; ++i) {
        uint8_t ch = ' ';
        if (!ended && name[i]) {
            ch = static_cast<uint8_t>(name[i]);
        } else if (!ended) {
            ch = 0;
            ended = true;
        }
        platform::cellAt(row, col + i) = {ch, attr};
    }
    platform::cellAt(row, col + 12) = {status, attr};
}

inline uint8_t cellStatusAt(int index) {
    return platform::cellAt(5 + index / 6, 1 + 13 * (index % 6) + 12).ch;
}

// The list cursor on a cell.
inline void cursorOnCell(int index) {
    ui::gotoRC(5 + index / 6, 1 + 13 * (index % 6));
}

// One test in the other build.
struct BuildVariant {
    explicit BuildVariant(bool dosDevice) : saved(variant::dosDeviceBuild) {
        variant::dosDeviceBuild = dosDevice;
    }
    ~BuildVariant() { variant::dosDeviceBuild = saved; }
    bool saved;
};

}  // namespace qmtest::printing
