/*
 * Checks code page 437 in both directions: bytes to UTF-8 glyphs, and code points back to bytes,
 * where only the upper half may match.
 */
#include "charset/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string allBytes(int from, int to) {
    std::string s;
    // An int counter can pass 0xFF and end the loop; an 8-bit one would wrap to 0.
    for (int b = from; b <= to; ++b) s += static_cast<char>(b);
    return s;
}

TEST(CodePage437, EveryByteHasItsGlyph) {
    EXPECT_EQ(charset::cp437ToUtf8(allBytes(0x00, 0x1F)), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    EXPECT_EQ(charset::cp437ToUtf8(allBytes(0x7E, 0x7F)), "~⌂");
    EXPECT_EQ(charset::cp437ToUtf8(allBytes(0x80, 0xFF)),
              "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
              "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0");
}

TEST(CodePage437, TypedCharactersFindTheirByteFromTheUpperHalfOnly) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        uint8_t back = 0;
        ASSERT_TRUE(charset::unicodeToCp437(charset::cp437ToUnicode[b], back)) << b;
        EXPECT_EQ(back, b);
    }
    uint8_t byte = 0;
    EXPECT_FALSE(charset::unicodeToCp437(0x263A, byte));  // a smiley is not a Ctrl-A
    EXPECT_FALSE(charset::unicodeToCp437(0x20AC, byte));  // no euro sign
    // E1h prints as ß, which the loop above already maps back, so beta is a second code point for
    // the same byte.
    ASSERT_TRUE(charset::unicodeToCp437(0x03B2, byte));   // beta as sharp s
    EXPECT_EQ(byte, 0xE1);
}

}  // namespace
