// The mouse: the driver's pointer and buttons, and the range that confines
// the pointer to an open pop-up. Without a driver every step returns at once.
#include "ui/mouse.h"

#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/screen.h"

namespace ui {

MouseState mouseState;

namespace {

platform::StateReset resetMouseState([] { mouseState = MouseState{}; });

// Standard range: columns 1-78, rows 3-24, off the outer frame columns and
// the rows above the menu bar's text.
constexpr uint16_t fullXMin = 8, fullXMax = 624, fullYMin = 24, fullYMax = 192;

bool present() {
    return mouseState.mousePresent != 0;
}

// Logical buttons from a raw pair: the right button is the raw bits shifted
// right by one, so a middle button gives 2 and never counts as a right click.
void setButtons(uint16_t left, uint16_t right) {
    if (settings::record.mouseButtonsReversed) {
        uint16_t t = left;
        left = right;
        right = t;
    }
    mouseState.leftButton = left;
    mouseState.rightButton = right;
    mouseState.anyButton = static_cast<uint16_t>(left + right);
}

// On a PC the driver's interrupt keeps the pointer current by itself; here
// the machine is given the chance to deliver the terminal's reports while a
// loop watches the buttons alone.
void fetchDriverReports() {
    platform::idlePoll();
}

}  // namespace

void resetMouse() {
    int buttons = platform::mouseDriverReset();
    if (buttons == 0) {
        mouseState.mousePresent = 0;
        mouseState.mouseButtonCount = 0;
    } else {
        mouseState.mousePresent = 1;
        mouseState.mouseButtonCount = static_cast<uint16_t>(buttons);
    }
}

// The software text pointer: the cell keeps its character and shows its
// colours swapped (attribute XOR 77h).
void setTextPointer() {
    if (!present()) return;
    platform::mouse.textPointer = true;
}

void showMouse() {
    if (present()) platform::mouseDriverShow();
}

void hideMouse() {
    if (present()) platform::mouseDriverHide();
}

void readMouse() {
    if (!present()) {
        setButtons(0, 0);
        return;
    }
    mouseState.mouseX = static_cast<uint16_t>(platform::mouse.x);
    mouseState.mouseY = static_cast<uint16_t>(platform::mouse.y);
    uint8_t raw = platform::mouse.buttons;
    setButtons(raw & 1, static_cast<uint16_t>(raw >> 1));
}

void readButtonPresses() {
    if (!present()) {
        setButtons(0, 0);
        return;
    }
    uint16_t left = platform::mouseDriverPresses(0) ? 1 : 0;
    uint16_t right = platform::mouseDriverPresses(1) ? 1 : 0;
    setButtons(left, right);
}

void waitButtonsUp() {
    if (!present()) return;
    for (;;) {
        readMouse();
        if (!mouseState.anyButton) break;
        fetchDriverReports();
    }
    mouseState.anyButton = 0;
}

void setMousePos() {
    if (!present()) return;
    hideMouse();
    platform::mouseDriverSetPos(mouseState.mouseX, mouseState.mouseY);
    showMouse();
}

void setMouseRange() {
    if (!present()) return;
    hideMouse();
    platform::mouseDriverSetRangeX(mouseState.mouseXMin, mouseState.mouseXMax);
    platform::mouseDriverSetRangeY(mouseState.mouseYMin, mouseState.mouseYMax);
    mouseState.mouseX = static_cast<uint16_t>(mouseState.mouseXMin + 8);
    mouseState.mouseY = mouseState.mouseYMin;
    platform::mouseDriverSetPos(mouseState.mouseX, mouseState.mouseY);
    showMouse();
}

void mouseFullRange() {
    if (!present()) return;
    mouseState.mouseXMin = fullXMin;
    mouseState.mouseXMax = fullXMax;
    mouseState.mouseYMin = fullYMin;
    mouseState.mouseYMax = fullYMax;
    setMouseRange();
}

// The pointer onto the first cell of the file list.
void mouseHome() {
    if (!present()) return;
    mouseFullRange();
    mouseState.mouseX = 8;
    mouseState.mouseY = 40;
    setMousePos();
}

void mouseToText() {
    uint16_t x = mouseState.mouseX, y = mouseState.mouseY;
    screen.cursorRow = static_cast<int8_t>(y <= 8 ? 0 : (y + 7) / 8);
    screen.cursorCol = static_cast<uint8_t>(x <= 8 ? 1 : (x + 7) / 8);
}

void textToMouse() {
    mouseState.mouseY = static_cast<uint16_t>(screen.cursorRow * 8);
    mouseState.mouseX = static_cast<uint16_t>(screen.cursorCol * 8);
}

// Paces a held button: speed 100 repeats as fast as the screen redraws,
// speed 0 waits the longest.
namespace {
uint64_t scrollDelayLoops() {
    const uint8_t speed = settings::record.mouseScrollSpeed;
    return speed >= 100 ? 0 : static_cast<uint64_t>(101 - speed) * 2000;
}
}  // namespace

void scrollDelay() {
    if (const uint64_t loops = scrollDelayLoops(); loops != 0) platform::delayLoops(loops);
}

bool scrollDelayHeld() {
    if (!present()) return false;
    const uint64_t until = platform::monotonicMicros() + platform::loopMicros(scrollDelayLoops());
    for (;;) {
        readMouse();
        if (!mouseState.anyButton) return false;
        if (platform::monotonicMicros() >= until) return true;
        fetchDriverReports();
    }
}

}  // namespace ui
