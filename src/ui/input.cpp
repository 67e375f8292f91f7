// The one place where the mouse and the keyboard become input for a screen.
#include "ui/input.h"

#include "ui/keyboard.h"
#include "ui/mouse.h"

namespace ui {

namespace {

// Mouse positions count 8 units to a cell, so mouseX 100 is column 12. The position is taken from
// mouseState as it stands, so it must be read beforehand.
Input click(InputKind kind) {
    Input in;
    in.kind = kind;
    in.row = mouseState.mouseY / 8;
    in.col = mouseState.mouseX / 8;
    return in;
}

Input pollMouse(InputRules rules, bool keysLooked) {
    const Press press = rules.press;
    if (press == Press::ignored || !mouseState.mousePresent) return {};
    if (const int notches = platform::mouseDriverWheel(); notches != 0 && rules.wheel) {
        Input in = click(InputKind::wheel);
        in.row = platform::mouse.y / 8;
        in.col = platform::mouse.x / 8;
        in.notches = notches;
        return in;
    }
    // A button held since the last look: the machine is asked for its
    // reports first (the keyboard's look does that otherwise), or a loop
    // that repeats while the button is down would never see it let go.
    if (press == Press::held && !keysLooked && platform::mouse.buttons != 0) platform::idlePoll();
    if (press == Press::counted) {
        readButtonPresses();
        if (!mouseState.anyButton) return {};
        const InputKind kind = mouseState.leftButton ? InputKind::left : InputKind::right;
        waitButtonsUp();
        return click(kind);
    }
    readMouse();
    InputKind kind = InputKind::none;
    // The right button wins: it is Esc wherever both are down.
    if (mouseState.rightButton)
        kind = InputKind::right;
    else if (mouseState.leftButton)
        kind = InputKind::left;
    else
        return {};
    if (press == Press::released) waitButtonsUp();
    return click(kind);
}

Input pollKeys() {
    Input in;
    if (!peekKey(in.key)) return {};
    // Peeking leaves the key in the buffer; without the flush the next poll would report it again.
    flushKeys();
    in.kind = InputKind::key;
    return in;
}

}  // namespace

uint8_t Input::letter() const {
    return isKey() ? toUpper(platform::keyChar(key)) : 0;
}

Input pollInput(InputRules rules) {
    if (rules.keysFirst) {
        Input in = pollKeys();
        return in.none() ? pollMouse(rules, true) : in;
    }
    Input in = pollMouse(rules, false);
    return in.none() ? pollKeys() : in;
}

Input waitInput(InputRules rules) {
    for (;;) {
        Input in = pollInput(rules);
        if (!in.none()) return in;
    }
}

platform::Key waitKeyOrClick() {
    // Press::held does not wait for the release, so waitNotice does that itself.
    const Input in = waitInput({Press::held});
    return in.isKey() ? in.key : 0;
}

}  // namespace ui
