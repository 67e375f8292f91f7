// The terminal input decoder and the mouse reports: any bytes decode without
// fault into keys and mouse reports inside the screen, and how the bytes are
// cut into reads does not change what they decode to.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/terminal_machine.h"

using platform::InputEvent;
using platform::KeyDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool utf8 = data[0] & 1;
    const uint8_t cutSeed = data[1];
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    constexpr uint64_t t0 = 1'000'000, settled = t0 + 10 * KeyDecoder::escWaitMicros;

    // All at once.
    std::vector<InputEvent> whole;
    KeyDecoder a(utf8);
    a.feed(bytes, t0, whole);
    a.expire(settled, whole);

    // The same bytes in reads of 1 to 8 bytes, all arriving at the same time.
    std::vector<InputEvent> cut;
    KeyDecoder b(utf8);
    uint32_t seed = cutSeed;
    for (size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 8;
        b.feed(bytes.substr(at, n), t0, cut);
        at += n;
    }
    b.expire(settled, cut);

    if (whole != cut) qmfuzz::broken("reads cut differently decode differently");
    if (a.pending() || b.pending()) qmfuzz::broken("bytes left undecoded after the wait");
    for (const InputEvent& e : whole) {
        if (e.kind == InputEvent::mouse &&
            (e.col < 0 || e.row < 0 || e.col > 9999 || e.row > 9999 || (e.buttons & ~7)))
            qmfuzz::broken("mouse report out of range");
    }
    return 0;
}
