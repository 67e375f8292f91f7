// The status of a long job (a print, a copy, a page count) and the question
// Esc asks while it works. The job's loop looks at the keyboard between two
// pieces of work itself; these draw what the user sees meanwhile.
#pragma once

#include <cstdint>

namespace ui {

// A window the job writes its status into, in one colour, as the job goes
// on. Each write gives the screen state back, so the cursor the job works
// from (the cell of the file it prints) is never disturbed.
struct ProgressBox {
    uint8_t top, left, bottom, right;
    uint8_t attr;

    // Clears the window in the box's colour, framed when asked.
    void open(bool framed = false) const;
    // Text from (row, col), cut at the box's right edge; a CR in it returns
    // to `col`.
    void text(int row, int col, const char* text) const;
    // A number right-aligned in `width` columns, leading zeros as blanks.
    void number(int row, int col, uint32_t value, int width) const;
};

// Esc was pressed while the job works: the question on a bar across rows 11
// to 13 in menuColor, answered by one of `answers` (upper case letters, 0x1B
// for Esc). A pause first lets the Esc key go, and whatever was typed
// meanwhile is dropped. The screen under the bar comes back.
uint8_t askWhileWorking(const char* question, const char* answers);

}  // namespace ui
