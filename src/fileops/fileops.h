// Copy, move and delete.
#pragma once

#include <cstdint>

namespace fileops {
// The File menu: 'C' copy, 'M' move, 'D' delete, 0 nothing (menuSwitch may be set).
uint8_t fileMenu();
void copyOrMove(uint8_t which);
void deleteMarked();
void deleteUnderCursor();
}  // namespace fileops
