// Pull-down menus, yes/no questions, notices and hint bars.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"
#include "ui/input.h"
#include "ui/modal.h"

namespace ui {

// The open menu's highlight.
struct MenuState {
    uint8_t menuItem = 1;
    uint8_t menuItemRow = 0;
};
extern MenuState menus;

// Positions on the menu bar, left to right.
enum MenuCode : uint8_t {
    menuView = 1,
    menuPrint,
    menuFile,
    menuRedirect,
    menuDrive,
    menuDir,
    menuSet,
    menuHelp,
    menuQuit
};
// Neighbours in bar order, wrapping between View and Quit.
uint8_t leftNeighbour(uint8_t code);
uint8_t rightNeighbour(uint8_t code);
// The menu a sideways outcome of the menu at `code` leads to.
uint8_t neighbourOf(uint8_t code, Leave way);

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
    // Where the pointer starts when not one column inside the left frame on
    // mouseTop (0: there).
    uint8_t pointerCol = 0, pointerRow = 0;
    // A list that scrolls while its button is held takes a click at once,
    // not at the release.
    bool clickWhileHeld = false;
    // Optional rules of menus that carry more than items.
    void (*drawExtra)() = nullptr;  // after the text, before the highlight
    // Before the common rules, for a key or a left click: an outcome, or
    // nothing for the common rules to apply.
    std::optional<Outcome> (*onInput)(const Input& input) = nullptr;
    void (*highlightMoved)() = nullptr;  // after the highlight moved
    // A chosen item runs this while the menu stays open, until it returns
    // true: the menu then closes, reporting the item.
    bool (*act)(int item) = nullptr;
};

// Runs the menu: the chosen item (choose, 1..n), close (Esc, the abort item,
// the right button) or a sideways walk (left, right).
Outcome pullDownMenu(const PullDownMenu& menu);

// Moves the highlight of the open menu to an item.
void highlightItem(const PullDownMenu& menu, int item);
// A left click inside the open menu (the pointer in mouseState): 0 miss,
// 1..8 the item on the row (highlighted), -1 the left frame, -2 the right.
int menuMouseHit();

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
