// Screen output: text into video memory, the current window, frames and the
// stack of saved screen regions. Callers set the fields of `screen` and then
// call an operation.
#pragma once

#include <cstdint>

namespace ui {

struct ScreenState {
    int8_t cursorRow = 0;   // may be set negative by callers; setCursor clamps
    uint8_t cursorCol = 0;  // may run past 79 while text is written
    uint16_t writePos = 0;
    uint8_t windowLeft = 0, windowTop = 0, windowRight = 79, windowBottom = 24;
    uint8_t textAttr = 0x07;
    uint8_t transparentSpaces = 0;
    uint16_t videoSegment = 0xB800;
    uint8_t menuColor = 0x1F;
};
extern ScreenState screen;

// A cursor position to come back to (a cell the print job starts from).
struct KeptCursor {
    int8_t row;
    uint8_t col;
};
KeptCursor keepCursor();
void putCursorBack(KeptCursor cursor);

// Keeps the cursor, colour, window and transparency and gives them back when
// it goes, so that a pop-up, or a redraw under an open box, leaves the screen
// state as it found it.
class KeepScreen {
  public:
    KeepScreen();
    ~KeepScreen();
    KeepScreen(const KeepScreen&) = delete;
    KeepScreen& operator=(const KeepScreen&) = delete;

  private:
    int8_t row_;
    uint8_t col_, attr_, transparent_;
    uint8_t left_, top_, right_, bottom_;
};

// Convenience for callers: set the window fields at once.
void setWindow(int top, int left, int bottom, int right);
// Cursor fields, then setCursor.
void gotoRC(int row, int col);

void initVideo();
void setCursor();
void locateCursor();
void putCell(uint8_t ch);
void putWord(uint8_t ch, uint8_t attr);
void writeText(const char* text);
void writeBannerText(const char* text);
void putViewChar(uint8_t b);
void clearWindow();
void clearScreen();
void scrollWindowUp();
void scrollWindowDown();
void scrollViewUp();
void scrollViewDown();
void drawFrame();
bool saveWindow();
bool restoreWindow();
void highlightRow(uint8_t attr);
void paintCells();
// Copies the 12 characters at the cursor, spaces stored as NUL, plus a NUL.
void readScreenText(char* destination);
void hideCursor();
void showCursor();

// A number right-aligned in `width` columns at the cursor, leading zeros as
// blanks (0 shows as a single 0), in textAttr. A wider number takes the
// columns it needs rather than lose digits.
void writeNumber(uint32_t value, int width);

// Depth of the window-save stack, for tests.
int savedWindowCount();

}  // namespace ui
