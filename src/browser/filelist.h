// The file list: cursor bar, marking, hot keys, page down, decorations.
#pragma once

#include <cstdint>

namespace browser {

struct ListState {
    uint8_t atBottom = 0;
    uint8_t atEnd = 0;
    uint8_t endHits = 0;
    uint8_t firstPage = 1;    // the list shows the first page of a full scan
    uint16_t pageNumber = 0;  // pages down from the first page of the scan
    // Where the pointer was at the last look while the list waited: a
    // command puts it back there.
    uint16_t rememberedPointerX = 8, rememberedPointerY = 40;
};
extern ListState list;

// What the file list hands to the command loop. The menus keep the letters
// of the menu bar.
enum class Command : uint8_t {
    none = 0,  // done here: the command loop waits again
    view = 'V',
    print = 'P',
    file = 'F',
    redirect = 'R',
    drive = 'X',
    dir = 'D',
    set = 'S',
    help = 'H',
    quit = 0x1B,
    enter = 0x0D,       // Enter, or a second click: the information line, then View or Dir
    pageRange = 0x80,   // Ctrl-P
    redraw,             // Ctrl-R
    ctrlKeysHelp,       // Ctrl-A
    altKeysHelp,        // Alt-A: the list takes up again at once afterwards
    mouseHelp,          // F10
    colourSetup,        // Alt-C
    deleteUnderCursor,  // Alt-D, after its warning beep
    pagePreview,        // Alt-P
    swapMouseButtons,   // Ctrl-B
    scrollSpeed,        // Ctrl-S
};
// The command of a menu-bar letter (Q is the quit), or none.
Command menuCommand(uint8_t letter);

// Waits for one command, doing the list's own keys and clicks on the way.
Command fileListHandler();
void paintCell(uint8_t attr);
void toggleMark();
void cursorLeft();
void cursorRight();
void cursorUp();
void cursorDown();
void cursorHome();
void cursorEnd();
void pageDown();
// The page before the one shown (none before the first), the cursor on its
// first cell as after page down.
void pageUp();
void clearListArea();
void drawListDecor();
void pageDownIndicator();

}  // namespace browser
