// The mouse: the driver's pointer and buttons, ranges, the pointer and text
// positions.
#pragma once

#include <cstdint>

namespace ui {

struct MouseState {
    uint16_t mousePresent = 0;
    uint16_t mouseButtonCount = 0;
    uint16_t mouseX = 0, mouseY = 0;
    uint16_t leftButton = 0, rightButton = 0, anyButton = 0;
    uint16_t mouseXMin = 8, mouseXMax = 624, mouseYMin = 24, mouseYMax = 192;
};
extern MouseState mouseState;

void resetMouse();
void setTextPointer();
void showMouse();
void hideMouse();
void readMouse();
void readButtonPresses();
void waitButtonsUp();
void setMousePos();
void setMouseRange();
void mouseFullRange();
void mouseHome();
void mouseToText();
void textToMouse();
void scrollDelay();
// One scrollDelay while the buttons stay down: true when they were still
// down at its end, false as soon as they were let go.
bool scrollDelayHeld();

}  // namespace ui
