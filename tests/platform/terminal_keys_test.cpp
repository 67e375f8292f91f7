// The terminal's bytes decoded into BIOS key pairs and mouse reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_machine.h"

namespace {

using platform::InputEvent;
using platform::KeyDecoder;

InputEvent K(platform::Key k) {
    InputEvent e;
    e.kind = InputEvent::key;
    e.keyPair = k;
    return e;
}

InputEvent M(int col, int row, uint8_t buttons, int8_t wheel = 0) {
    InputEvent e;
    e.kind = InputEvent::mouse;
    e.col = col;
    e.row = row;
    e.buttons = buttons;
    e.wheel = wheel;
    return e;
}

std::string describe(const std::vector<InputEvent>& events) {
    std::string s;
    char buf[40];
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::key)
            std::snprintf(buf, sizeof buf, "key %04Xh ", e.keyPair);
        else
            std::snprintf(buf, sizeof buf, "mouse %d,%d b%d w%d ", e.col, e.row, e.buttons,
                          e.wheel);
        s += buf;
    }
    return s;
}

// All the bytes arrive at once, then the terminal falls quiet.
std::vector<InputEvent> decodeAll(const std::string& bytes, bool utf8 = true) {
    KeyDecoder decoder(utf8);
    std::vector<InputEvent> out;
    decoder.feed(bytes, 1000, out);
    decoder.expire(1000 + KeyDecoder::escWaitMicros, out);
    EXPECT_FALSE(decoder.pending());
    return out;
}

struct Case {
    const char* bytes;
    std::vector<InputEvent> expected;
};

TEST(KeyDecoder, TerminalBytesBecomeBiosKeys) {
    const std::vector<Case> cases = {
        // Ordinary keys and the control keys
        {"a", {K(0x1E61)}},
        {"Q1 ", {K(0x1051), K(0x0231), K(0x3920)}},
        {"\r", {K(0x1C0D)}},
        {"\t", {K(0x0F09)}},
        {"\x7f", {K(0x0E08)}},
        {"\x08", {K(0x0E08)}},
        {"\x1b", {K(0x011B)}},
        {"\x1b\x1b", {K(0x011B), K(0x011B)}},
        // Ctrl-letters: the program's Ctrl-B, F, N, P, R, S
        {"\x02\x06\x0e\x10\x12\x13",
         {K(0x3002), K(0x2106), K(0x310E), K(0x1910), K(0x1312), K(0x1F13)}},
        // Alt by the Esc prefix, either case; Alt-digit
        {"\x1b"
         "b\x1bM\x1bs\x1bP",
         {K(0x3000), K(0x3200), K(0x1F00), K(0x1900)}},
        {"\x1b"
         "1",
         {K(0x7800)}},
        // Esc then something that has no Alt form: both keys
        {"\x1b.", {K(0x011B), K(0x342E)}},
        // Cursor keys, CSI and SS3 forms
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {K(0x4800), K(0x5000), K(0x4D00), K(0x4B00)}},
        {"\x1bOA\x1bOB\x1bOC\x1bOD", {K(0x4800), K(0x5000), K(0x4D00), K(0x4B00)}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {K(0x4700), K(0x4F00), K(0x4700), K(0x4F00)}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {K(0x4700), K(0x4F00), K(0x4700), K(0x4F00)}},
        {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {K(0x4900), K(0x5100), K(0x5200), K(0x5300)}},
        // The keypad in its application form still moves the cursor
        {"\x1bOx\x1bOr\x1bOy\x1bOs\x1bOM", {K(0x4800), K(0x5000), K(0x4900), K(0x5100), K(0x1C0D)}},
        // Function keys: xterm, VT and Linux-console forms
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00)}},
        {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00), K(0x3F00)}},
        {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {K(0x4000), K(0x4100), K(0x4200), K(0x4300), K(0x4400)}},
        {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00), K(0x3F00)}},
        // With modifiers: Ctrl-Left, Ctrl-PgDn, Shift-F1, Alt-F10
        {"\x1b[1;5D\x1b[6;5~\x1b[1;2P\x1b[21;3~", {K(0x7300), K(0x7600), K(0x5400), K(0x7100)}},
        // UTF-8 above 7Fh: its code-page-437 byte, or nothing
        {"\xc3\xa9", {K(0x0082)}},
        {"\xe2\x95\x90\xc3\x9c", {K(0x00CD), K(0x009A)}},
        {"\xe2\x82\xac", {}},
        // A byte that starts no UTF-8 character: Alt by the eighth bit
        {"\xe1x", {K(0x1E00), K(0x2D78)}},
        // Reports and answers the program did not ask about are dropped
        {"\x1b[?1;2c\x1b[I\x1b[200~", {}},
        {"\x1b[99;99;99;99;99;99X", {}},
        // Mouse, SGR form: press, drag, release; right button
        {"\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m", {M(9, 4, 1), M(10, 4, 1), M(10, 4, 0)}},
        {"\x1b[<2;1;1M\x1b[<2;1;1m", {M(0, 0, 2), M(0, 0, 0)}},
        // The wheel: up and down a notch (a button held meanwhile stays held);
        // the sideways wheel and releases are dropped
        {"\x1b[<35;80;25M\x1b[<64;3;3M\x1b[<65;4;3M",
         {M(79, 24, 0), M(2, 2, 0, -1), M(3, 2, 0, 1)}},
        {"\x1b[<0;5;5M\x1b[<65;5;5M", {M(4, 4, 1), M(4, 4, 1, 1)}},
        {"\x1b[<66;3;3M\x1b[<67;3;3M\x1b[<64;3;3m", {}},
        {"\x1b[<0;200;90M", {M(79, 24, 1)}},
        // Mouse, the older form: button and cell + 32
        {"\x1b[M\x20\x2a\x25\x1b[M\x23\x2a\x25", {M(9, 4, 1), M(9, 4, 0)}},
        {"\x1b[M\x61\x2a\x25", {M(9, 4, 0, 1)}},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> got = decodeAll(c.bytes);
        EXPECT_EQ(describe(got), describe(c.expected))
            << "bytes: " << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
    // Every split point of a sequence, the two halves arriving 5 ms apart.
    const std::string sequences[] = {"\x1b[A",
                                     "\x1b[21~",
                                     "\x1bOP",
                                     "\x1b[<0;10;5M",
                                     "\xe2\x95\x90",
                                     "\x1b"
                                     "b"};
    for (const std::string& s : sequences) {
        std::vector<InputEvent> whole = decodeAll(s);
        for (size_t split = 1; split < s.size(); ++split) {
            KeyDecoder decoder;
            std::vector<InputEvent> out;
            decoder.feed(s.substr(0, split), 0, out);
            decoder.expire(5000, out);
            decoder.feed(s.substr(split), 5000, out);
            EXPECT_EQ(describe(out), describe(whole))
                << testing::PrintToString(s) << " split at " << split;
        }
    }
}

TEST(KeyDecoder, LoneEscIsToldApartByTheWait) {
    KeyDecoder decoder;
    std::vector<InputEvent> out;
    decoder.feed("\x1b", 0, out);
    decoder.expire(KeyDecoder::escWaitMicros - 1, out);
    EXPECT_TRUE(out.empty());
    EXPECT_LE(KeyDecoder::escWaitMicros, 25000u);
    decoder.expire(KeyDecoder::escWaitMicros, out);
    EXPECT_EQ(describe(out), describe({K(0x011B)}));

    // Esc, a pause longer than the wait, then "b": Esc and b, not Alt-B.
    out.clear();
    decoder.feed("\x1b", 100000, out);
    decoder.expire(100000 + KeyDecoder::escWaitMicros, out);
    decoder.feed("b", 200000, out);
    EXPECT_EQ(describe(out), describe({K(0x011B), K(0x3062)}));
}

TEST(KeyDecoder, NonUtf8TerminalSendsAltAsTheEighthBit) {
    EXPECT_EQ(describe(decodeAll("\xe2\xed", false)), describe({K(0x3000), K(0x3200)}));
    // A Latin-1 character that is no Alt-letter: the pound sign
    EXPECT_EQ(describe(decodeAll("\xa3", false)), describe({K(0x009C)}));
}

TEST(KeyDecoder, GarbageNeitherHangsNorGrows) {
    KeyDecoder decoder;
    std::vector<InputEvent> out;
    uint32_t seed = 12345;
    std::string chunk;
    for (int round = 0; round < 2000; ++round) {
        chunk.clear();
        for (int i = 0; i < 37; ++i) {
            seed = seed * 1103515245 + 12345;
            uint8_t b = static_cast<uint8_t>(seed >> 16);
            // Plenty of Esc and '[' so that sequences start and break off
            if (b % 5 == 0) b = 0x1B;
            if (b % 7 == 0) b = '[';
            chunk += static_cast<char>(b);
        }
        decoder.feed(chunk, static_cast<uint64_t>(round) * 1000, out);
        out.clear();
    }
    decoder.expire(UINT64_MAX / 2, out);
    EXPECT_FALSE(decoder.pending());
}

// Found by fuzzing: a sequence too long to be a key that came in several
// reads left its tail behind as typed characters. However the bytes are cut
// into reads, they decode the same: the overlong sequence is dropped whole.
TEST(KeyDecoder, AnOverlongSequenceIsDroppedWholeHoweverItArrives) {
    const std::vector<InputEvent> ab = {K(platform::asciiKey('a')), K(platform::asciiKey('b'))};
    const struct {
        const char* what;
        std::string bytes;
        std::vector<InputEvent> expected;
    } cases[] = {
        {"parameters, then its final byte", "\x1b[" + std::string(40, '0') + "~ab", ab},
        {"parameters and intermediates",
         "\x1b[" + std::string(20, '1') + std::string(20, '!') + "Aab", ab},
        // A parameter byte after the intermediates breaks the sequence off:
        // from there on it is typed input.
        {"broken off after intermediates",
         "\x1b[" + std::string(44, '\'') + "<(",
         {K(platform::asciiKey('<')), K(platform::asciiKey('('))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<InputEvent> whole = decodeAll(c.bytes);
        KeyDecoder decoder;
        std::vector<InputEvent> byByte;
        for (char b : c.bytes) decoder.feed(std::string(1, b), 1000, byByte);
        decoder.expire(1000 + KeyDecoder::escWaitMicros, byByte);
        EXPECT_EQ(describe(byByte), describe(whole));
        EXPECT_EQ(describe(whole), describe(c.expected));
    }
    // The findings themselves, cut into reads of every size.
    const std::string findings[] = {
        "\x1b[00000<<<<4<00<<<<4<000<<<<4<00<<<<4<<,\xC5\xC5\xC5\xC5\xC5\xC5\xFF\xB9",
        "<[@\x16\x1b[" + std::string(44, '\'') + "<(",
    };
    for (const std::string& bytes : findings) {
        const std::string whole = describe(decodeAll(bytes));
        for (size_t size = 1; size <= 8; ++size) {
            KeyDecoder decoder;
            std::vector<InputEvent> cut;
            for (size_t at = 0; at < bytes.size(); at += size)
                decoder.feed(bytes.substr(at, size), 1000, cut);
            decoder.expire(1000 + KeyDecoder::escWaitMicros, cut);
            EXPECT_EQ(describe(cut), whole) << "reads of " << size;
        }
    }
}

}  // namespace
