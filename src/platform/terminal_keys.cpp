// Terminal input to BIOS key pairs: control characters, the Esc prefix of
// Alt, the CSI and SS3 sequences of the cursor and function keys in their
// xterm, VT and Linux-console forms, UTF-8 text, and SGR mouse reports.
#include <cstring>

#include "charset/cp437.h"
#include "platform/terminal_machine.h"

namespace platform {

namespace {

// Longer than any sequence a terminal sends for a key; beyond this a
// sequence is garbage and is dropped.
constexpr size_t maxSequence = 32;

// Modifier bits of xterm's "1;m" parameter, m - 1.
constexpr int modShift = 1, modAlt = 2, modCtrl = 4;

// The BIOS pairs of the function keys, plain and with a shift key.
Key functionKey(int n, int mods) {
    uint8_t scan = static_cast<uint8_t>(0x3B + n);  // F1 = 3Bh
    if (mods & modCtrl)
        scan = static_cast<uint8_t>(0x5E + n);
    else if (mods & modAlt)
        scan = static_cast<uint8_t>(0x68 + n);
    else if (mods & modShift)
        scan = static_cast<uint8_t>(0x54 + n);
    return makeKey(0, scan);
}

// Cursor keys; with Ctrl the BIOS has its own pairs for some of them.
Key cursorKey(Key plain, int mods) {
    if (!(mods & modCtrl)) return plain;
    switch (plain) {
        case keys::left:
            return 0x7300;
        case keys::right:
            return 0x7400;
        case keys::end:
            return 0x7500;
        case keys::pageDown:
            return 0x7600;
        case keys::home:
            return 0x7700;
        case keys::pageUp:
            return 0x8400;
        default:
            return plain;
    }
}

// Alt with a letter, a digit, '-' or '='; 0 for keys that have no Alt pair.
Key altKey(uint8_t ch) {
    uint8_t lower = static_cast<uint8_t>(ch | 0x20);
    if (lower >= 'a' && lower <= 'z') return keys::alt(static_cast<char>(lower));
    if (ch >= '1' && ch <= '9') return makeKey(0, static_cast<uint8_t>(0x78 + ch - '1'));
    if (ch == '0') return makeKey(0, 0x81);
    if (ch == '-') return makeKey(0, 0x82);
    if (ch == '=') return makeKey(0, 0x83);
    return 0;
}

Key controlKey(uint8_t ch) {
    switch (ch) {
        case 0x08:
        case 0x7F:
            return keys::backspace;
        case 0x09:
            return keys::tab;
        case 0x0D:
            return keys::enter;
        case 0x1C:
            return 0x2B1C;  // Ctrl-Backslash
        case 0x1D:
            return 0x1B1D;  // Ctrl-]
        case 0x1E:
            return 0x071E;  // Ctrl-^
        case 0x1F:
            return 0x0C1F;  // Ctrl-_
        default:
            break;
    }
    if (ch >= 0x01 && ch <= 0x1A) return keys::ctrl(static_cast<char>('a' + ch - 1));
    return 0;  // NUL
}

// Keys after SS3 (ESC O): the application forms of the cursor keys, F1-F4,
// and the keypad, which acts as the cursor keypad.
Key ss3Key(uint8_t final) {
    switch (final) {
        case 'A':
            return keys::up;
        case 'B':
            return keys::down;
        case 'C':
            return keys::right;
        case 'D':
            return keys::left;
        case 'H':
            return keys::home;
        case 'F':
            return keys::end;
        case 'P':
            return keys::f1;
        case 'Q':
            return keys::f2;
        case 'R':
            return keys::f3;
        case 'S':
            return keys::f4;
        case 'M':
            return keys::enter;
        case 'w':
            return keys::home;
        case 'x':
            return keys::up;
        case 'y':
            return keys::pageUp;
        case 't':
            return keys::left;
        case 'v':
            return keys::right;
        case 'q':
            return keys::end;
        case 'r':
            return keys::down;
        case 's':
            return keys::pageDown;
        case 'p':
            return keys::ins;
        case 'n':
            return keys::del;
        case 'k':
            return asciiKey('+');
        case 'm':
            return asciiKey('-');
        case 'j':
            return asciiKey('*');
        case 'o':
            return asciiKey('/');
        default:
            return 0;
    }
}

// "CSI n ~" keys.
Key tildeKey(int n, int mods) {
    switch (n) {
        case 1:
        case 7:
            return cursorKey(keys::home, mods);
        case 2:
            return keys::ins;
        case 3:
            return keys::del;
        case 4:
        case 8:
            return cursorKey(keys::end, mods);
        case 5:
            return cursorKey(keys::pageUp, mods);
        case 6:
            return cursorKey(keys::pageDown, mods);
        default:
            break;
    }
    if (n >= 11 && n <= 15) return functionKey(n - 11, mods);
    if (n >= 17 && n <= 21) return functionKey(n - 17 + 5, mods);
    return 0;
}

void pushKeyEvent(std::vector<InputEvent>& out, Key k) {
    if (k == 0) return;
    InputEvent e;
    e.kind = InputEvent::key;
    e.keyPair = k;
    out.push_back(e);
}

int utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, uint64_t nowMicros, std::vector<InputEvent>& out) {
    if (bytes.empty()) return;
    buffer_.append(bytes);
    lastByteAt_ = nowMicros;
    decode(false, out);
}

void KeyDecoder::expire(uint64_t nowMicros, std::vector<InputEvent>& out) {
    if (!buffer_.empty() && nowMicros - lastByteAt_ >= escWaitMicros) decode(true, out);
}

void KeyDecoder::decode(bool settle, std::vector<InputEvent>& out) {
    size_t pos = 0;
    while (pos < buffer_.size()) {
        size_t used = decodeOne(std::string_view(buffer_).substr(pos), settle, out);
        if (used == 0) break;
        pos += used;
    }
    buffer_.erase(0, pos);
}

size_t KeyDecoder::decodeOne(std::string_view in, bool settle, std::vector<InputEvent>& out) {
    if (skipping_) {
        // The rest of a sequence too long to be a key: its parameters and
        // intermediates, then its final byte.
        size_t i = 0;
        if (!skippingIntermediates_)
            while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
        if (i < in.size()) {
            while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
            skippingIntermediates_ = skippingIntermediates_ || i > 0;
        }
        if (i == in.size()) return i;
        skipping_ = false;
        skippingIntermediates_ = false;
        uint8_t last = static_cast<uint8_t>(in[i]);
        if (last >= 0x40 && last <= 0x7E) return i + 1;
        if (i > 0) return i;
        // Broken off at once: the byte is input of its own.
    }
    uint8_t c = static_cast<uint8_t>(in[0]);
    if (c == 0x1B) return decodeEscape(in, settle, out);
    if (c < 0x20 || c == 0x7F) {
        pushKeyEvent(out, controlKey(c));
        return 1;
    }
    if (c < 0x80) {
        pushKeyEvent(out, asciiKey(c));
        return 1;
    }
    return decodeHigh(in, settle, out);
}

size_t KeyDecoder::decodeEscape(std::string_view in, bool settle, std::vector<InputEvent>& out) {
    if (in.size() < 2) {
        if (!settle) return 0;
        pushKeyEvent(out, keys::esc);
        return 1;
    }
    uint8_t next = static_cast<uint8_t>(in[1]);
    if (next == '[') return decodeCsi(in, settle, out);
    if (next == 'O') {
        if (in.size() < 3) {
            if (!settle) return 0;
            pushKeyEvent(out, keys::alt('o'));
            return 2;
        }
        Key k = ss3Key(static_cast<uint8_t>(in[2]));
        if (k == 0) {
            pushKeyEvent(out, keys::alt('o'));
            return 2;
        }
        pushKeyEvent(out, k);
        return 3;
    }
    if (Key k = altKey(next)) {
        pushKeyEvent(out, k);
        return 2;
    }
    // Esc followed by something that is not a sequence: Esc was pressed on
    // its own, and the rest is read as it comes.
    pushKeyEvent(out, keys::esc);
    return 1;
}

size_t KeyDecoder::decodeCsi(std::string_view in, bool settle, std::vector<InputEvent>& out) {
    const size_t n = in.size();
    auto unfinished = [&]() -> size_t {
        if (!settle) return 0;
        pushKeyEvent(out, keys::esc);
        return 1;
    };
    if (n < 3) return unfinished();
    uint8_t third = static_cast<uint8_t>(in[2]);
    // The Linux console's F1-F5: ESC [ [ A ... ESC [ [ E.
    if (third == '[') {
        if (n < 4) return unfinished();
        uint8_t f = static_cast<uint8_t>(in[3]);
        if (f >= 'A' && f <= 'E') pushKeyEvent(out, functionKey(f - 'A', 0));
        return 4;
    }
    // The older mouse report: ESC [ M and three bytes of button and cell + 32.
    if (third == 'M') {
        if (n < 6) return unfinished();
        int code = static_cast<uint8_t>(in[3]) - 32;
        int x = static_cast<uint8_t>(in[4]) - 32;
        int y = static_cast<uint8_t>(in[5]) - 32;
        mouseReport(code, x, y, (code & 3) == 3 && !(code & 0x40), out);
        return 6;
    }
    // Parameters 30h-3Fh, intermediates 20h-2Fh, final 40h-7Eh.
    size_t i = 2;
    while (i < n && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
    while (i < n && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
    if (i >= n) {
        if (n > maxSequence) {
            // Too long to be a key: dropped, and so is the rest of it as it
            // comes, whether it came in one read or in many.
            skipping_ = true;
            skippingIntermediates_ = in[n - 1] <= 0x2F;
            return n;
        }
        return unfinished();
    }
    uint8_t final = static_cast<uint8_t>(in[i]);
    if (final < 0x40 || final > 0x7E) return i;  // broken off: drop what came before
    size_t length = i + 1;
    if (i > maxSequence) return length;

    char prefix = 0;
    size_t p = 2;
    if (p < i && in[p] >= 0x3C && in[p] <= 0x3F) prefix = in[p++];
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    bool any = false;
    for (; p < i && in[p] >= 0x30 && in[p] <= 0x3B; ++p) {
        char ch = in[p];
        if (ch == ';') {
            if (count < 4) ++count;
            any = false;
        } else if (ch >= '0' && ch <= '9' && count < 4) {
            if (params[count] < 10000) params[count] = params[count] * 10 + (ch - '0');
            any = true;
        }
    }
    if (any || count > 0) ++count;
    if (count > 4) count = 4;

    if (prefix == '<') {
        if ((final == 'M' || final == 'm') && count >= 3)
            mouseReport(params[0], params[1], params[2], final == 'm', out);
        return length;
    }
    if (prefix != 0) return length;
    int mods = count >= 2 && params[1] > 0 ? params[1] - 1 : 0;
    switch (final) {
        case 'A':
            pushKeyEvent(out, keys::up);
            break;
        case 'B':
            pushKeyEvent(out, keys::down);
            break;
        case 'C':
            pushKeyEvent(out, cursorKey(keys::right, mods));
            break;
        case 'D':
            pushKeyEvent(out, cursorKey(keys::left, mods));
            break;
        case 'H':
            pushKeyEvent(out, cursorKey(keys::home, mods));
            break;
        case 'F':
            pushKeyEvent(out, cursorKey(keys::end, mods));
            break;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            pushKeyEvent(out, functionKey(final - 'P', mods));
            break;
        case 'Z':
            pushKeyEvent(out, 0x0F00);
            break;  // Shift-Tab
        case '~':
            pushKeyEvent(out, tildeKey(params[0], mods));
            break;
        default:
            break;  // focus reports, the keypad's middle key, answers
    }
    return length;
}

size_t KeyDecoder::decodeHigh(std::string_view in, bool settle, std::vector<InputEvent>& out) {
    uint8_t c = static_cast<uint8_t>(in[0]);
    // A terminal that sends Alt as the eighth bit.
    auto meta = [&]() -> size_t {
        pushKeyEvent(out, altKey(c & 0x7F));
        return 1;
    };
    if (!utf8_) {
        if (altKey(c & 0x7F)) return meta();
        uint8_t byte;
        if (charset::unicodeToCp437(c, byte)) pushKeyEvent(out, makeKey(byte, 0));  // Latin-1
        return 1;
    }
    int length = utf8Length(c);
    if (length == 0) return meta();
    if (in.size() < static_cast<size_t>(length)) {
        for (size_t k = 1; k < in.size(); ++k)
            if ((static_cast<uint8_t>(in[k]) & 0xC0) != 0x80) return meta();
        if (!settle) return 0;
        return meta();
    }
    uint32_t cp = c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        uint8_t b = static_cast<uint8_t>(in[k]);
        if ((b & 0xC0) != 0x80) return meta();
        cp = cp << 6 | (b & 0x3F);
    }
    static constexpr uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    uint8_t byte;
    if (cp >= least[length] && cp <= 0x10FFFF && charset::unicodeToCp437(cp, byte))
        pushKeyEvent(out, makeKey(byte, 0));
    return static_cast<size_t>(length);
}

void KeyDecoder::mouseReport(int code, int x, int y, bool release, std::vector<InputEvent>& out) {
    static constexpr uint8_t bits[3] = {1, 4, 2};  // left, middle, right
    if (code & 0x40) {
        // The wheel: up (64) and down (65) a notch each report, with no
        // release; the sideways wheel (66, 67) is not used.
        if (release || (code & 3) > 1) return;
        InputEvent e;
        e.kind = InputEvent::mouse;
        e.col = std::min(std::max(x - 1, 0), screenCols - 1);
        e.row = std::min(std::max(y - 1, 0), screenRows - 1);
        e.buttons = mouseButtons_;
        e.wheel = (code & 3) == 0 ? -1 : 1;
        out.push_back(e);
        return;
    }
    int button = code & 3;
    if (code & 0x20) {
        // Motion: with a button down, or (button code 3) with none.
        if (button == 3) mouseButtons_ = 0;
    } else if (release) {
        if (button == 3)
            mouseButtons_ = 0;
        else
            mouseButtons_ = static_cast<uint8_t>(mouseButtons_ & ~bits[button]);
    } else if (button < 3) {
        mouseButtons_ = static_cast<uint8_t>(mouseButtons_ | bits[button]);
    }
    InputEvent e;
    e.kind = InputEvent::mouse;
    e.col = std::min(std::max(x - 1 - originCol_, 0), screenCols - 1);
    e.row = std::min(std::max(y - 1 - originRow_, 0), screenRows - 1);
    e.buttons = mouseButtons_;
    out.push_back(e);
}

}  // namespace platform
