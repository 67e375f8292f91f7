// What the print menu and the redirect menu have in common: the print-mode
// cells "F1" "F2" "F3", the highlight bar over every second row, the status
// bar redrawn under an open menu, and the wait loop with its mouse rules.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace print {

// What a menu's key or click did.
enum class Next : uint8_t { stay, close };

struct ModeMenu {
    int boxTop, boxLeft, boxBottom, boxRight;
    int firstItemRow;
    int modeRow, modeCol;  // the "F1" cell; "F2" and "F3" follow every 5 columns
    int modeItem;          // the item whose row holds the cells
    int itemCount;
    uint8_t leftMenu, rightMenu;  // the neighbours on the menu bar
};

// The current print mode's pair in normalColor; the others in menuColor, or
// in hiliteColor while the print-mode item is highlighted.
void drawModeCells(const ModeMenu& menu);
// Moves the highlight bar to an item; it fills the inside width of the box.
void highlightItem(const ModeMenu& menu, int item);
// Sets the print mode, shown in the menu and on the status bar at once.
void setPrintMode(const ModeMenu& menu, uint8_t mode);
// The keys without a character code that both menus read alike: Down and Up
// (wrapping), Left and Right (to the neighbours), F1-F3. Others are ignored.
Next sharedExtendedKey(const ModeMenu& menu, platform::Key key);
// A left click on the box's left or right frame leaves sideways.
bool sidewaysClick(const ModeMenu& menu);
// The item whose row a left click is on, or 0 (a row between items).
int clickedItem(const ModeMenu& menu);
// The main screen's status bar belongs to the file list: the menu keeps its
// own cursor, colour and window around the redraw.
void redrawUnderMenu(void (*draw)());
// Polls mouse and keys until a handler closes the menu: the right button is
// Esc, a left click goes to onLeftClick after the release, a key (consumed
// with the type-ahead) to onKey.
void runMenuLoop(Next (*onKey)(platform::Key), Next (*onLeftClick)());

}  // namespace print
