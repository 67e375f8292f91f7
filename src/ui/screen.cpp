// Screen output: characters go straight into the video cells; the window
// bounds clears, scrolls, frames and the saves of pop-ups.
#include "ui/screen.h"

#include <cstring>

#include "platform/machine.h"
#include "settings/settings.h"

namespace ui {

// Two positions live here: the cursor (row and column) and writePos, the linear cell index where
// putCell writes. They move separately; locateCursor copies the cursor into writePos, so call it
// after moving the cursor and before putCell.
ScreenState screen;

namespace {

// Saved regions, oldest first. Each entry: left, top, right, bottom, the
// position of the next entry (16 bits, 0 in the free slot that ends the
// chain), then the cells as (character, attribute) pairs, row by row.
constexpr int stackSize = 7400;
// An entry takes 6 bytes plus 2 per cell: a bar of 3 rows by 80 columns saved at position 0 needs
// 6 + 480, so the next entry starts at 486.
constexpr int headerSize = 6;

struct WindowSaveStack {
    uint8_t bytes[stackSize]{};
};
WindowSaveStack windowSaveStack;

// The double-line frame: top-right, bottom-left, top-left, bottom-right,
// vertical, horizontal.
constexpr uint8_t frameChars[6] = {0xBB, 0xC8, 0xC9, 0xBC, 0xBA, 0xCD};

// Screen state and saved windows are reset together, so no region saved from the old screen is
// left to be restored onto the new one.
platform::StateReset resetScreen([] {
    screen = ScreenState{};
    windowSaveStack = WindowSaveStack{};
});

// The link is stored low byte first, and saveWindow writes it in the same order: 486 is kept as
// E6h, 01h.
uint16_t nextOf(int pos) {
    return static_cast<uint16_t>(windowSaveStack.bytes[pos + 4] | windowSaveStack.bytes[pos + 5]
                                                                      << 8);
}

// Follows the links to the slot whose link is 0. With nothing saved that is position 0, so the
// result is also the number of bytes in use.
int freeSlot() {
    int pos = 0;
    while (nextOf(pos) != 0) pos = nextOf(pos);
    return pos;
}

// Video memory past the 2,000 visible cells is not shown; writes that run
// off the end of the screen go nowhere.
void storeCell(int index, uint8_t ch, uint8_t attr) {
    if (index >= 0 && index < platform::screenCells) platform::video.cells[index] = {ch, attr};
}

int cursorIndex() {
    return screen.cursorRow * platform::screenCols + screen.cursorCol;
}

// Off the screen there is no cell to read, so a space is returned.
uint8_t charAtCursor() {
    int i = cursorIndex();
    return i >= 0 && i < platform::screenCells ? platform::video.cells[i].ch : ' ';
}

void recolourAtCursor(uint8_t attr) {
    storeCell(cursorIndex(), charAtCursor(), attr);
}

// Negative bounds need no test of their own: setWindow narrows them to bytes, so -1 arrives as 255
// and fails the comparisons.
bool windowOnScreen() {
    return screen.windowLeft <= screen.windowRight && screen.windowTop <= screen.windowBottom &&
           screen.windowRight < platform::screenCols && screen.windowBottom < platform::screenRows;
}

// The rectangle blanked or scrolled by the video services: clipped to the
// screen, as the BIOS does.
struct Rect {
    int top, left, bottom, right;
    bool empty() const { return top > bottom || left > right; }
};
// Only the bottom and right edges are pulled in. A rectangle wholly past the right edge, say
// columns 85 to 90, becomes 85 to 79 and counts as empty.
Rect clipped(int top, int left, int bottom, int right) {
    Rect r{top, left, bottom, right};
    if (r.bottom > platform::screenRows - 1) r.bottom = platform::screenRows - 1;
    if (r.right > platform::screenCols - 1) r.right = platform::screenCols - 1;
    return r;
}

void blank(Rect r, uint8_t attr) {
    if (r.empty()) return;
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col) platform::cellAt(row, col) = {' ', attr};
}

// Works from the top down so that each row is read before it is overwritten: for rows 5 to 8, 6
// goes to 5, 7 to 6, 8 to 7, and row 8 is blanked. A single row is just blanked.
void scrollUp(Rect r, uint8_t attr) {
    if (r.empty()) return;
    for (int row = r.top; row < r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col)
            platform::cellAt(row, col) = platform::cellAt(row + 1, col);
    blank({r.bottom, r.left, r.bottom, r.right}, attr);
}

// Runs from the bottom up, the reverse of scrollUp; going down instead would copy the top row over
// all the others.
void scrollDown(Rect r, uint8_t attr) {
    if (r.empty()) return;
    for (int row = r.bottom; row > r.top; --row)
        for (int col = r.left; col <= r.right; ++col)
            platform::cellAt(row, col) = platform::cellAt(row - 1, col);
    blank({r.top, r.left, r.top, r.right}, attr);
}

// The pointer is kept off the cells while a whole region changes under it.
struct PointerHidden {
    PointerHidden() {
        if (platform::mouse.present) platform::mouseDriverHide();
    }
    ~PointerHidden() {
        if (platform::mouse.present) platform::mouseDriverShow();
    }
};

Rect windowRect() {
    return clipped(screen.windowTop, screen.windowLeft, screen.windowBottom, screen.windowRight);
}

// Byte 0 ends the text, 0Dh goes to the window's left column one row down, and 01h shows the next
// character in hiliteColor without taking a column itself. A marked character is drawn as it is,
// so a marked 0Dh does not break the line and a marked space is drawn even when spaces are
// transparent.
void writeMarkedText(const uint8_t* text, bool banner) {
    locateCursor();
    for (;; ++text) {
        uint8_t b = *text;
        if (banner && b == 0xB0) b = 0xB2;
        if (b == 0x00) return;
        if (b == 0x0D) {
            screen.cursorCol = screen.windowLeft;
            ++screen.cursorRow;
            locateCursor();
        } else {
            if (b == 0x01) {
                uint8_t next = text[1];
                if (next == 0x00) return;  // a marker with nothing to mark
                if (banner && next == 0xB0) next = 0xB2;
                ++text;
                uint8_t attr = screen.textAttr;
                screen.textAttr = settings::record.hiliteColor;
                putCell(next);
                screen.textAttr = attr;
            } else if (b == ' ' && screen.transparentSpaces) {
                // The cell keeps what it showed, but writePos must still advance, or the rest of
                // the line would land one cell too far left.
                ++screen.writePos;
            } else {
                putCell(b);
            }
            ++screen.cursorCol;
        }
        setCursor();
    }
}

}  // namespace

void setWindow(int top, int left, int bottom, int right) {
    screen.windowTop = static_cast<uint8_t>(top);
    screen.windowLeft = static_cast<uint8_t>(left);
    screen.windowBottom = static_cast<uint8_t>(bottom);
    screen.windowRight = static_cast<uint8_t>(right);
}

// Moves the cursor but not writePos: writeText and writeNumber locate for themselves, while a
// direct putCell needs locateCursor first.
void gotoRC(int row, int col) {
    screen.cursorRow = static_cast<int8_t>(row);
    screen.cursorCol = static_cast<uint8_t>(col);
    setCursor();
}

void initVideo() {
    screen.videoSegment = platform::video.color ? 0xB800 : 0xB000;
}

// A negative row is corrected in the state itself, but a position past the end is limited only in
// the adapter's copy. Row 5, column 82 is position 482 and shows at row 6, column 2.
void setCursor() {
    if (screen.cursorRow < 0) screen.cursorRow = 0;
    // The adapter's cursor address is linear: a column past 79 shows on the
    // next row.
    int pos = cursorIndex();
    if (pos >= platform::screenCells) pos = platform::screenCells - 1;
    platform::video.cursorRow = pos / platform::screenCols;
    platform::video.cursorCol = pos % platform::screenCols;
}

void locateCursor() {
    screen.writePos = static_cast<uint16_t>(cursorIndex());
}

void putCell(uint8_t ch) {
    putWord(ch, screen.textAttr);
}

// writePos advances even when the cell is off the screen and nothing is stored; the cursor is left
// for the caller to move.
void putWord(uint8_t ch, uint8_t attr) {
    storeCell(screen.writePos, ch, attr);
    ++screen.writePos;
}

void writeText(const char* text) {
    writeMarkedText(reinterpret_cast<const uint8_t*>(text), false);
}

void writeBannerText(const char* text) {
    writeMarkedText(reinterpret_cast<const uint8_t*>(text), true);
}

// Shows one byte of a viewed file. Printable bytes go to writePos as it stands, so it must match
// the cursor on entry; each branch that moves the cursor matches them again. At column 80
// printable bytes are dropped until a CR or LF, and control codes other than tab, LF and CR show
// nothing.
void putViewChar(uint8_t b) {
    screen.windowLeft = 0;
    if (b == 0x0A) {
        ++screen.cursorRow;
        screen.cursorCol = 0;
        locateCursor();
    } else if (b == 0x0D) {
        screen.cursorCol = 0;
        locateCursor();
    } else if (b == 0x09) {
        if (screen.cursorCol < 72) {
            // Moves to the next multiple of 8, so column 10 goes to (10 / 8 + 1) * 8 = 16. The
            // cells skipped keep their contents.
            screen.cursorCol = static_cast<uint8_t>((screen.cursorCol / 8 + 1) * 8);
            locateCursor();
        } else if (screen.cursorCol <= 79) {
            locateCursor();
            putCell(' ');
            ++screen.cursorCol;
        }
        // Past the edge a tab shows nothing; the column stays off the screen
        // rather than counting on until it comes round to the left edge.
    } else if (b >= 0x20 && screen.cursorCol <= 79) {
        putCell(b);
        ++screen.cursorCol;
        locateCursor();
    }
}

void clearWindow() {
    PointerHidden hidden;
    blank(windowRect(), screen.textAttr);
}

void clearScreen() {
    blank({0, 0, platform::screenRows - 1, platform::screenCols - 1}, 0x07);
}

void scrollWindowUp() {
    PointerHidden hidden;
    Rect r = windowRect();
    r.right = screen.windowRight - 1;  // the right-most column stays
    scrollUp(r, screen.textAttr);
}

void scrollWindowDown() {
    PointerHidden hidden;
    Rect r = windowRect();
    r.right = screen.windowRight - 1;
    scrollDown(r, screen.textAttr);
}

// Row 24 stays put. The cursor and writePos end at the start of the freshly blanked row, ready for
// putViewChar to fill it.
void scrollViewUp() {
    scrollUp({0, 0, 23, platform::screenCols - 1}, settings::record.normalColor);
    screen.cursorRow = 23;
    screen.cursorCol = 0;
    locateCursor();
}

void scrollViewDown() {
    scrollDown({0, 0, 23, platform::screenCols - 1}, settings::record.normalColor);
    screen.cursorRow = 0;
    screen.cursorCol = 0;
    locateCursor();
}

// Draws only the border, leaving the inside as it was and the cursor on the bottom-left corner.
// Cells are stored directly, so writePos does not move.
void drawFrame() {
    PointerHidden hidden;
    const int l = screen.windowLeft, t = screen.windowTop, r = screen.windowRight,
              b = screen.windowBottom;
    auto put = [](int row, int col, uint8_t ch) {
        storeCell(row * platform::screenCols + col, ch, screen.textAttr);
    };
    for (int row = t + 1; row <= b - 1; ++row) {
        put(row, l, frameChars[4]);
        put(row, r, frameChars[4]);
    }
    for (int col = l + 1; col <= r - 1; ++col) {
        put(t, col, frameChars[5]);
        put(b, col, frameChars[5]);
    }
    put(t, l, frameChars[2]);
    put(b, r, frameChars[3]);
    put(t, r, frameChars[0]);
    put(b, l, frameChars[1]);
    screen.cursorRow = static_cast<int8_t>(b);
    screen.cursorCol = static_cast<uint8_t>(l);
}

// Pushes the window's cells on the stack, then blanks the window in textAttr. On success the
// cursor is left at the window's bottom-left, so position it before writing.
bool saveWindow() {
    // A window off the screen cannot be saved: refusing leaves everything
    // as it was, as a full stack does.
    if (!windowOnScreen()) return false;
    const int w = screen.windowRight - screen.windowLeft + 1;
    const int h = screen.windowBottom - screen.windowTop + 1;
    // The 12 is two headers. A full screen of 80 by 25 needs 4,012 bytes and fits an empty stack;
    // a second one would start at 4,006, reach 8,018 and be refused.
    const int pos = freeSlot();
    // Room for the header, the cells and the empty header after them.
    if (pos + 2 * w * h + 12 >= stackSize) return false;
    PointerHidden hidden;
    uint8_t* entry = windowSaveStack.bytes + pos;
    uint8_t* out = entry + headerSize;
    for (int row = screen.windowTop; row <= screen.windowBottom; ++row) {
        screen.cursorRow = static_cast<int8_t>(row);
        screen.cursorCol = screen.windowLeft;
        for (int col = screen.windowLeft; col <= screen.windowRight; ++col) {
            const platform::Cell& cell = platform::cellAt(row, col);
            *out++ = cell.ch;
            *out++ = cell.attr;
        }
    }
    // Linking the entry is enough to end the chain, since the bytes from here on are still zero:
    // the stack starts zeroed and restoreWindow clears what it pops.
    const int next = pos + headerSize + 2 * w * h;
    entry[0] = screen.windowLeft;
    entry[1] = screen.windowTop;
    entry[2] = screen.windowRight;
    entry[3] = screen.windowBottom;
    entry[4] = static_cast<uint8_t>(next & 0xFF);
    entry[5] = static_cast<uint8_t>(next >> 8);
    blank(windowRect(), screen.textAttr);
    return true;
}

// Pops the newest entry, so windows must be restored in the reverse order of saving. The window
// bounds become those of the entry, whatever they were before; with nothing saved, nothing
// changes.
bool restoreWindow() {
    if (nextOf(0) == 0) return false;
    // Looks two links ahead to stop at the last real entry, not at the free slot after it.
    int pos = 0;
    while (nextOf(nextOf(pos)) != 0) pos = nextOf(pos);
    PointerHidden hidden;
    uint8_t* entry = windowSaveStack.bytes + pos;
    screen.windowLeft = entry[0];
    screen.windowTop = entry[1];
    screen.windowRight = entry[2];
    screen.windowBottom = entry[3];
    const uint8_t* in = entry + headerSize;
    for (int row = screen.windowTop; row <= screen.windowBottom; ++row) {
        screen.cursorRow = static_cast<int8_t>(row);
        screen.cursorCol = screen.windowLeft;
        locateCursor();
        for (int col = screen.windowLeft; col <= screen.windowRight; ++col, in += 2)
            putWord(in[0], in[1]);
    }
    const int next = nextOf(pos);
    // Zeroing the entry clears its link too, which turns this position back into the free slot
    // that ends the chain.
    std::memset(entry, 0, static_cast<size_t>(next - pos + 1));
    return true;
}

// Changes colours only, from the window's left column up to but not including the right one. Rows
// above 4 are left alone.
void highlightRow(uint8_t attr) {
    if (screen.cursorRow < 4) return;
    PointerHidden hidden;
    for (int col = screen.windowLeft; col < screen.windowRight; ++col) {
        screen.cursorCol = static_cast<uint8_t>(col);
        setCursor();
        recolourAtCursor(attr);
    }
    screen.cursorCol = screen.windowRight;
}

void paintCells() {
    setCursor();
    for (int i = 0; i < 2; ++i) {
        recolourAtCursor(screen.textAttr);
        ++screen.cursorCol;
        setCursor();
    }
}

// The destination needs 13 bytes. Spaces become zeros, so a C string ends at the first one: "AB C"
// reads as "AB", with the C still at index 3.
void readScreenText(char* destination) {
    const uint8_t col = screen.cursorCol;
    setCursor();
    for (int i = 0; i < 12; ++i) {
        uint8_t ch = charAtCursor();
        ++screen.cursorCol;
        setCursor();
        destination[i] = static_cast<char>(ch == ' ' ? 0 : ch);
    }
    destination[12] = 0;
    screen.cursorCol = col;
    setCursor();
}

void hideCursor() {
    platform::video.cursorVisible = false;
}

void showCursor() {
    platform::video.cursorVisible = true;
}

// Digits come out lowest first and are written back in reverse; the do loop makes 0 give one
// digit. 1234 in width 6 gets two blanks in front, while in width 3 all four digits are still
// written.
void writeNumber(uint32_t value, int width) {
    char digits[11];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    locateCursor();
    for (int i = n; i < width; ++i) {
        putCell(' ');
        ++screen.cursorCol;
    }
    while (n > 0) {
        putCell(static_cast<uint8_t>(digits[--n]));
        ++screen.cursorCol;
    }
    setCursor();
}

int savedWindowCount() {
    int count = 0;
    for (int pos = 0; nextOf(pos) != 0; pos = nextOf(pos)) ++count;
    return count;
}

KeptCursor keepCursor() {
    return {screen.cursorRow, screen.cursorCol};
}

void putCursorBack(KeptCursor cursor) {
    screen.cursorRow = cursor.row;
    screen.cursorCol = cursor.col;
    setCursor();
}

// Copies the cursor, colour, transparency and window bounds, which the destructor puts back on
// every way out of the scope. writePos is not among them, so locate again before a direct putCell.
KeepScreen::KeepScreen()
    : row_(screen.cursorRow),
      col_(screen.cursorCol),
      attr_(screen.textAttr),
      transparent_(screen.transparentSpaces),
      left_(screen.windowLeft),
      top_(screen.windowTop),
      right_(screen.windowRight),
      bottom_(screen.windowBottom) {}

KeepScreen::~KeepScreen() {
    screen.windowLeft = left_;
    screen.windowTop = top_;
    screen.windowRight = right_;
    screen.windowBottom = bottom_;
    screen.transparentSpaces = transparent_;
    screen.textAttr = attr_;
    screen.cursorRow = row_;
    screen.cursorCol = col_;
    setCursor();
}

}  // namespace ui
