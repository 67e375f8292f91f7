// The mouse: the driver's pointer and buttons, the range that confines the
// pointer to an open pop-up, and the hit tests that turn a click into the key
// the screen already understands. Without a driver every step returns at once.
#include "ui/mouse.h"

#include "browser/cells.h"
#include "browser/filelist.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace ui {

MouseState mouseState;

namespace {

platform::StateReset resetMouseState([] { mouseState = MouseState{}; });

// Standard range: columns 1-78, rows 3-24, off the outer frame columns and
// the rows above the menu bar's text.
constexpr uint16_t fullXMin = 8, fullXMax = 624, fullYMin = 24, fullYMax = 192;

// Cell origins of the file list, left to right.
constexpr int cellColumns[6] = {1, 14, 27, 40, 53, 66};

bool present() {
    return mouseState.mousePresent != 0;
}

// Logical buttons from a raw pair: the right button is the raw bits shifted
// right by one, so a middle button gives 2 and never counts as a right click.
void setButtons(uint16_t left, uint16_t right) {
    if (settings::record.mouseButtonsReversed) {
        uint16_t t = left;
        left = right;
        right = t;
    }
    mouseState.leftButton = left;
    mouseState.rightButton = right;
    mouseState.anyButton = static_cast<uint16_t>(left + right);
}

// On a PC the driver's interrupt keeps the pointer current by itself; here
// the machine is given the chance to deliver the terminal's reports while a
// loop watches the buttons alone.
void fetchDriverReports() {
    platform::idlePoll();
}

bool cellEmpty() {
    return static_cast<uint8_t>(browser::cells.currentName[0]) <= ' ';
}

}  // namespace

void resetMouse() {
    int buttons = platform::mouseDriverReset();
    if (buttons == 0) {
        mouseState.mousePresent = 0;
        mouseState.mouseButtonCount = 0;
    } else {
        mouseState.mousePresent = 1;
        mouseState.mouseButtonCount = static_cast<uint16_t>(buttons);
    }
}

// The software text pointer: the cell keeps its character and shows its
// colours swapped (attribute XOR 77h).
void setTextPointer() {
    if (!present()) return;
    platform::mouse.textPointer = true;
}

void showMouse() {
    if (present()) platform::mouseDriverShow();
}

void hideMouse() {
    if (present()) platform::mouseDriverHide();
}

void readMouse() {
    if (!present()) {
        setButtons(0, 0);
        return;
    }
    mouseState.mouseX = static_cast<uint16_t>(platform::mouse.x);
    mouseState.mouseY = static_cast<uint16_t>(platform::mouse.y);
    uint8_t raw = platform::mouse.buttons;
    setButtons(raw & 1, static_cast<uint16_t>(raw >> 1));
}

void readButtonPresses() {
    if (!present()) {
        setButtons(0, 0);
        return;
    }
    uint16_t left = platform::mouseDriverPresses(0) ? 1 : 0;
    uint16_t right = platform::mouseDriverPresses(1) ? 1 : 0;
    setButtons(left, right);
}

void waitButtonsUp() {
    if (!present()) return;
    for (;;) {
        readMouse();
        if (!mouseState.anyButton) break;
        fetchDriverReports();
    }
    mouseState.anyButton = 0;
}

void setMousePos() {
    if (!present()) return;
    hideMouse();
    platform::mouseDriverSetPos(mouseState.mouseX, mouseState.mouseY);
    showMouse();
}

void setMouseRange() {
    if (!present()) return;
    hideMouse();
    platform::mouseDriverSetRangeX(mouseState.mouseXMin, mouseState.mouseXMax);
    platform::mouseDriverSetRangeY(mouseState.mouseYMin, mouseState.mouseYMax);
    mouseState.mouseX = static_cast<uint16_t>(mouseState.mouseXMin + 8);
    mouseState.mouseY = mouseState.mouseYMin;
    platform::mouseDriverSetPos(mouseState.mouseX, mouseState.mouseY);
    showMouse();
}

void mouseFullRange() {
    if (!present()) return;
    mouseState.mouseXMin = fullXMin;
    mouseState.mouseXMax = fullXMax;
    mouseState.mouseYMin = fullYMin;
    mouseState.mouseYMax = fullYMax;
    setMouseRange();
}

// The pointer onto the first cell of the file list.
void mouseHome() {
    if (!present()) return;
    mouseFullRange();
    mouseState.mouseX = 8;
    mouseState.mouseY = 40;
    setMousePos();
}

void mouseToText() {
    uint16_t x = mouseState.mouseX, y = mouseState.mouseY;
    screen.cursorRow = static_cast<int8_t>(y <= 8 ? 0 : (y + 7) / 8);
    screen.cursorCol = static_cast<uint8_t>(x <= 8 ? 1 : (x + 7) / 8);
}

void textToMouse() {
    mouseState.mouseY = static_cast<uint16_t>(screen.cursorRow * 8);
    mouseState.mouseX = static_cast<uint16_t>(screen.cursorCol * 8);
}

// Paces a held button: speed 100 repeats as fast as the screen redraws,
// speed 0 waits the longest.
void scrollDelay() {
    uint8_t speed = settings::record.mouseScrollSpeed;
    if (speed >= 100) return;
    platform::delayLoops(static_cast<uint64_t>(101 - speed) * 2000);
}

uint8_t menuBarHit() {
    if (!present() || mouseState.leftButton != 1 || mouseState.mouseY > 24) return 0;
    // Right edge (driver units) of each item; a separator column belongs to
    // the item on its right.
    static constexpr struct {
        uint16_t upTo;
        uint8_t letter;
    } items[] = {{56, 'V'},  {120, 'P'}, {176, 'F'}, {296, 'R'}, {376, 'X'},
                 {424, 'D'}, {480, 'S'}, {536, 'H'}, {624, 'Q'}};
    for (const auto& item : items)
        if (mouseState.mouseX <= item.upTo) return item.letter;
    return 0;
}

bool statusBarHit() {
    if (!present() || mouseState.leftButton != 1 || mouseState.mouseY < 192) return false;
    settings::SettingsRecord& r = settings::record;
    const KeptCursor cursor = keepCursor();
    int column = mouseState.mouseX / 8;
    bool hit = true;
    if (column >= 1 && column <= 12) {
        r.printMode =
            static_cast<uint8_t>(r.printMode >= 1 && r.printMode < 3 ? r.printMode + 1 : 1);
    } else if (column >= 14 && column <= 26) {
        r.headerOff ^= 1;
    } else if (column >= 28 && column <= 40) {
        r.imitateOn ^= 1;
    } else if (column >= 42 && column <= 68) {
        r.userBoxGraphicsOn ^= 1;
    } else if (column == 70) {
        setup::toggleCursorBlink();
        putCursorBack(cursor);
        browser::paintCell(r.cursorColor);
    } else if (column == 72) {
        r.soundOff ^= 1;
    } else if (column == 74) {
        r.autoMarkAdvance ^= 1;
    } else if (column == 76) {
        browser::toggleLineNumbers();
    } else if (column == 78) {
        r.filterOn ^= 1;
    } else {
        hit = false;
    }
    waitButtonsUp();
    browser::drawStatusBar();
    putCursorBack(cursor);
    return hit;
}

bool fileCellHit() {
    if (!present()) return false;
    const KeptCursor old = keepCursor();
    browser::paintCell(settings::record.normalColor);
    mouseToText();
    bool found = false;
    if (screen.cursorRow > 4 && screen.cursorRow <= browser::listLastRow) {
        int column = cellColumns[5];
        for (int i = 1; i < 6; ++i) {
            if (screen.cursorCol < cellColumns[i]) {
                column = cellColumns[i - 1];
                break;
            }
        }
        screen.cursorCol = static_cast<uint8_t>(column);
        setCursor();
        browser::readCellName();
        found = !cellEmpty();
    }
    if (!found) {
        putCursorBack(old);
        browser::readCellName();
    }
    setCursor();
    browser::paintCell(settings::record.cursorColor);
    return found && screen.cursorRow == old.row && screen.cursorCol == old.col;
}

int menuMouseHit() {
    if (!present()) return 0;
    if (mouseState.mouseX == mouseState.mouseXMin) return -1;
    if (mouseState.mouseX == mouseState.mouseXMax) return -2;
    if (mouseState.mouseY < mouseState.mouseYMin) return 0;
    int offset = mouseState.mouseY - mouseState.mouseYMin;
    if (offset % 16 != 0 || offset / 16 >= 8) return 0;
    int item = offset / 16 + 1;
    int row = screen.cursorRow;
    screen.cursorRow = static_cast<int8_t>(menus.menuItemRow);
    highlightRow(screen.menuColor);
    menus.menuItemRow = static_cast<uint8_t>(mouseState.mouseYMin / 8 + 2 * (item - 1));
    menus.menuItem = static_cast<uint8_t>(item);
    screen.cursorRow = static_cast<int8_t>(menus.menuItemRow);
    highlightRow(settings::record.hiliteColor);
    screen.cursorRow = static_cast<int8_t>(row);
    return item;
}

void toggleMouseButtons() {
    settings::record.mouseButtonsReversed ^= 1;
    uint8_t attr = screen.textAttr;
    screen.textAttr = settings::record.normalColor;
    flashNotice(10, 25, 14, 55, 12, 27,
                settings::record.mouseButtonsReversed ? " MOUSE BUTTONS REVERSE"
                                                      : "MOUSE BUTTONS SET NORMAL",
                15);
    screen.textAttr = attr;
}

void setScrollSpeed() {
    const KeptCursor cursor = keepCursor();
    uint8_t attr = screen.textAttr;
    setWindow(10, 20, 15, 60);
    screen.textAttr = settings::record.normalColor;
    saveWindow();
    drawFrame();
    gotoRC(14, 33);
    writeNumber(settings::record.mouseScrollSpeed, 3);
    screen.windowLeft = 25;
    gotoRC(11, 25);
    writeText("Enter mouse scroll speed (0-100)\r\r\rSet at:");
    gotoRC(12, 33);
    showCursor();
    numberBuffer.capacity = 3;
    readLine(numberBuffer);
    hideCursor();
    if (numberBuffer.count != 255 && numberBuffer.count != 0) {
        uint16_t value = 0;
        if (parseNumber(value))
            settings::record.mouseScrollSpeed = static_cast<uint8_t>(value > 100 ? 100 : value);
    }
    restoreWindow();
    screen.textAttr = attr;
    putCursorBack(cursor);
}

}  // namespace ui
