// Copy, move and delete.
#pragma once

#include <cstdint>

#include "browser/frame.h"
#include "ui/modal.h"

namespace fileops {
// The File menu: choose 1 copy, 2 move, 3 delete; else close or a sideways walk.
ui::Outcome fileMenu();
enum Item : int { itemCopy = 1, itemMove, itemDelete };

struct CopyResult {
    browser::Redraw redraw = browser::Redraw::none;  // full after a move
    // The last file whose copy got as far as opening its source ran out of
    // room: the command loop shows diskFullNotice.
    bool ranOutOfRoom = false;
};
// Prompts for the destination, then copies (moveMode 0) or moves (1) every
// marked file of the page, in screen order.
CopyResult copyMarkedFiles(uint8_t moveMode);
// " DISK FULL! Save not complete." until a key or a click.
void diskFullNotice();
// Deletes every marked file of the page after one question; a full redraw
// when any delete was tried.
browser::Redraw deleteMarkedFiles();
// Alt-D (after its warning beep): the file under the cursor, shown as
// deleted in its cell.
void deleteFileUnderCursor();
}  // namespace fileops
