// One input source for every screen: a key, or a click of the left or right
// button at a cell. The mouse is turned into an Input here and nowhere else.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace ui {

enum class InputKind : uint8_t { none, key, left, right, wheel };

struct Input {
    InputKind kind = InputKind::none;
    platform::Key key = 0;
    // The pointer's cell: where the button was let go, or where it is held.
    int row = 0, col = 0;
    // The wheel's notches, towards the user (down) positive.
    int notches = 0;

    bool none() const { return kind == InputKind::none; }
    bool isKey() const { return kind == InputKind::key; }
    bool is(platform::Key k) const { return kind == InputKind::key && key == k; }
    bool left() const { return kind == InputKind::left; }
    bool right() const { return kind == InputKind::right; }
    bool wheel() const { return kind == InputKind::wheel; }
    // The character in upper case; 0 for an extended key or a click.
    uint8_t letter() const;
    uint8_t scan() const { return isKey() ? platform::keyScan(key) : 0; }
};

// How a screen takes the mouse and the keys.
enum class Press : uint8_t {
    released,  // a click counts once the buttons are up, at the pointer there
    held,      // a click counts at once, the button still down (auto-repeat)
    counted,   // a press the driver counted since the last look (the title screen)
    ignored,   // keys only
};
struct InputRules {
    Press press = Press::released;
    bool keysFirst = false;  // the keyboard is looked at before the mouse
    // The wheel reaches the screen; elsewhere its notches are let go.
    bool wheel = false;
};

// One look at the mouse and the keyboard. A key is taken with the rest of
// the type-ahead, so only the first key of a burst counts.
Input pollInput(InputRules rules = {});
// Looks until there is input.
Input waitInput(InputRules rules = {});
// Waits for a key or a mouse button. A key is consumed and returned; a click
// returns 0 with the button still down.
platform::Key waitKeyOrClick();

}  // namespace ui
