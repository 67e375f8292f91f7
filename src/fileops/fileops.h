// Copy, move and delete.
#pragma once

#include <cstdint>

#include "ui/modal.h"

namespace fileops {
// The File menu: choose 1 copy, 2 move, 3 delete; else close or a sideways walk.
ui::Outcome fileMenu();
enum Item : int { itemCopy = 1, itemMove, itemDelete };
void copyOrMove(uint8_t which);
void deleteMarked();
void deleteUnderCursor();
}  // namespace fileops
