#include "print/box.h"

#include <array>

#include "settings/settings.h"

namespace print {

const uint8_t ibmBoxChars[12] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC5, 0xB3,
                                 0xC4, 0xC3, 0xB4, 0xC2, 0xC1, ' '};

namespace {

// Single- and double-line variants of each shape, slot by slot.
constexpr uint8_t shapes[11][4] = {
    {0xDA, 0xD5, 0xC9, 0xD6},  // top-left corner
    {0xBF, 0xB8, 0xBB, 0xB7},  // top-right corner
    {0xC0, 0xD4, 0xC8, 0xD3},  // bottom-left corner
    {0xD9, 0xBE, 0xBC, 0xBD},  // bottom-right corner
    {0xC5, 0xD8, 0xCE, 0xD7},  // cross
    {0xB3, 0xBA, 0xB3, 0xBA},  // vertical line (two bytes only)
    {0xC4, 0xCD, 0xC4, 0xCD},  // horizontal line (two bytes only)
    {0xC3, 0xC6, 0xCC, 0xC7},  // tee pointing right
    {0xB4, 0xB5, 0xB9, 0xB6},  // tee pointing left
    {0xC2, 0xD1, 0xCB, 0xD2},  // tee pointing down
    {0xC1, 0xCF, 0xCA, 0xD0},  // tee pointing up
};

constexpr uint8_t otherSlot = 11;

// The slot of every byte from 7Fh up.
constexpr std::array<uint8_t, 0x81> slotTable = [] {
    std::array<uint8_t, 0x81> t{};
    for (auto& s : t) s = otherSlot;
    for (int slot = 10; slot >= 0; --slot)
        for (uint8_t b : shapes[slot]) t[b - 0x7F] = static_cast<uint8_t>(slot);
    return t;
}();

}  // namespace

uint8_t boxTranslate(uint8_t byte) {
    if (byte < 0x7F) return byte;
    return settings::record.userBoxChars[slotTable[byte - 0x7F]];
}

}  // namespace print
