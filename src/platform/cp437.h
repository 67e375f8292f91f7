// Code page 437: the glyph of every byte the screen can hold, and the way
// back from a typed character to its byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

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

}  // namespace platform
