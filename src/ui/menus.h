// Pull-down menus, yes/no questions, notices and hint bars.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace ui {

struct MenuState {
    uint8_t menuSwitch = 0;  // 1 View .. 9 Quit, 10 view the file
    uint8_t menuItem = 1;
    uint8_t menuItemRow = 0;
};
extern MenuState menus;

enum MenuCode : uint8_t {
    menuView = 1,
    menuPrint,
    menuFile,
    menuRedirect,
    menuDrive,
    menuDir,
    menuSet,
    menuHelp,
    menuQuit,
    menuViewFile
};
// Neighbours in bar order, wrapping between View and Quit.
uint8_t leftNeighbour(uint8_t code);
uint8_t rightNeighbour(uint8_t code);

// What a menu's own key or click rule made of the input.
enum class MenuStep : uint8_t {
    notMine,  // the common rules apply
    stay,     // handled; the menu stays open
    close,    // handled; the menu closes with nothing chosen (menuSwitch as the rule left it)
    choose,   // choose menus.menuItem, as Enter does
};

// One pull-down menu. The box opens upward into its bar item: the joint on
// row 4 runs from the item's left separator column to its right one.
struct PullDownMenu {
    uint8_t code;                      // position on the bar
    uint8_t left, top, right, bottom;  // box, frame included
    uint8_t jointLeft, jointRight;     // separator columns of the bar item
    uint8_t textRow, textCol;          // first character of the item text
    const char* text;                  // items on every second row, "\r\r" between
    uint8_t itemCount;                 // the last item is the abort line
    uint8_t firstItemRow;
    uint8_t mouseTop, mouseBottom;  // rows the pointer may reach
    const char* hotLetters;         // one per item, upper case; ' ' for none
    // Optional rules of menus that carry more than items.
    void (*drawExtra)() = nullptr;                   // after the text, before the highlight
    MenuStep (*onKey)(platform::Key key) = nullptr;  // before the common keys
    MenuStep (*onClick)() = nullptr;                 // instead of the common click rule
    void (*highlightMoved)() = nullptr;              // after the highlight moved
};

// The table of the program's pull-down menus, by bar position (1-9).
const PullDownMenu& menuEntry(uint8_t code);

// Outcome of a pull-down: the chosen item (1..n), or 0 for Esc, the abort
// item, the right button, or a sideways switch (then menuSwitch holds the
// neighbour). When `act` is given, a chosen item runs it while the menu stays
// open, until it returns true (close, reporting that item).
using MenuAction = bool (*)(int item);
int pullDownMenu(const PullDownMenu& menu, MenuAction act = nullptr);

// Moves the highlight of the open menu to an item.
void highlightItem(const PullDownMenu& menu, int item);

enum class Answer : uint8_t { yes, no, cancel };
// Waits for Y, N or Esc (cancel); other keys and the mouse are ignored.
Answer askYesNo();
// The notice is on the screen: waits for a key or a click and consumes it.
void waitNotice();
// A framed notice in the current textAttr, shown for `delays` short delays.
void flashNotice(int top, int left, int bottom, int right, int textRow, int textCol,
                 const char* text, int delays);
// A row blanked in menuColor with the bar's fields over it in hiliteColor.
void hintBar(int row, const char* text);

}  // namespace ui
