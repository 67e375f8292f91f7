// Clicks on the main screen: the menu bar, the status bar and the file
// cells. Each reads the pointer and buttons the last look at the mouse left.
#pragma once

#include <cstdint>

namespace browser {

// Menu-bar click: the command letter, or 0.
uint8_t menuBarHit();
// Status-bar click: changes the option under the pointer, then waits for the
// release; true when one was hit.
bool statusBarHit();
// File-list click: moves the cursor to the clicked cell. Returns true when
// the click was on the cell that already had the cursor (a second click).
bool fileCellHit();

}  // namespace browser
