// Code page 437: the glyph of every byte the screen can hold, and the way
// back from a typed character to its byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace charset {

// The Unicode glyph of each code-page-437 byte, the graphic glyphs of
// 01h-1Fh and 7Fh included. NUL shows as a blank.
extern const char32_t cp437ToUnicode[256];

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, uint32_t codePoint);

// The glyphs of a string of code-page-437 bytes, as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

// The code-page-437 byte from 80h up that shows this code point (typed input
// above 7Fh). False when there is none: such a character is not typed.
bool unicodeToCp437(uint32_t codePoint, uint8_t& byte);

// A UTF-8 text in code page 437: ASCII as it is, every other character by
// unicodeToCp437. False (and `out` undefined) when the text is not UTF-8 or
// holds a character code page 437 does not have.
bool utf8ToCp437(std::string_view utf8, std::string& out);

// A code-page-437 byte upper-cased as DOS upper-cases file names: a-z, the
// accented letters that have a capital in the code page (é to É, ü to Ü),
// and those that have none to their plain capital (à to A), as DOS's
// country table for code page 437 does.
uint8_t dosUpper(uint8_t ch);

}  // namespace charset
