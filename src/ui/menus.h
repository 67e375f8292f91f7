// Pull-down menus, yes/no questions and notices.
#pragma once

#include <cstdint>

namespace ui {

struct MenuState {
    uint8_t menuSwitch = 0;   // 1 View .. 9 Quit, 10 view the file
    uint8_t menuItem = 1;
    uint8_t menuItemRow = 0;
};
extern MenuState menus;

enum MenuCode : uint8_t {
    menuView = 1, menuPrint, menuFile, menuRedirect, menuDrive, menuDir, menuSet, menuHelp,
    menuQuit, menuViewFile
};
uint8_t leftNeighbour(uint8_t code);
uint8_t rightNeighbour(uint8_t code);

// One pull-down menu's data.
struct PullDownMenu {
    uint8_t code;                           // position on the bar
    uint8_t left, top, right, bottom;       // box, frame included
    uint8_t jointLeft, jointRight;          // columns of the joint on row 4
    uint8_t jointLeftChar, jointRightChar;  // BCh/BAh and C8h/BAh
    uint8_t textRow, textCol;
    const char* text;
    uint8_t itemCount;
    uint8_t firstItemRow;                   // items on every second row
    const char* hotLetters;                 // one per item, upper case; ' ' for none
};

// Outcome of a pull-down: the chosen item (1..n), or 0 for Esc, the abort
// item, the right button, or a sideways switch (then menuSwitch is set).
// When `act` is given, chosen items run it while the menu stays open, until
// it returns true (close); otherwise the menu closes on a choice.
using MenuAction = bool (*)(int item);
int pullDownMenu(const PullDownMenu& menu, MenuAction act = nullptr);

enum class Answer : uint8_t { yes, no, cancel };
Answer askYesNo();
void waitNotice();
void flashNotice(int top, int left, int bottom, int right, int textRow, int textCol,
                 const char* text, int delays);

}  // namespace ui
