// The mouse: the driver's pointer and buttons, ranges, hit tests.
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
// Menu-bar click: the command letter, or 0.
uint8_t menuBarHit();
// Status-bar click: toggles the option under the pointer; true when one was hit.
bool statusBarHit();
// File-list click: moves the cursor to the clicked cell. Returns true when
// the click was on the cell that already had the cursor (a second click).
bool fileCellHit();
// Inside a pull-down menu: 0 miss, 1..8 item, -1 switch left, -2 switch right.
int menuMouseHit();
void toggleMouseButtons();
void setScrollSpeed();

}  // namespace ui
