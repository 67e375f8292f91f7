// The dialogue forms the screens share: pull-down menus hanging from the
// menu bar, yes/no questions, notices that wait and notices that vanish by
// themselves, and the clickable hint bars.
#include "ui/menus.h"

#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace ui {

MenuState menus;

namespace {

platform::StateReset resetMenus([] { menus = MenuState{}; });

using settings::record;

// The print menu's first row: the three pitches with their hot letters,
// then a dotted rule; its items follow from row 8.
constexpr const char* printMenuText =
    "   pic\x01"
    "A         \x01Nlq        \x01"
    "Compress \r"
    "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9"
    "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\r\r"
    "  [P]rint \r\r"
    "  [I]mitate Skip/Formfeed\r\r"
    "  [H]eader toggle \r\r"
    "  [F1] [F2] [F3]    Changes Pmode\r\r"
    "  [Alt-P] Preview # of Printed Pages\r\r"
    "  [F]ormfeed \r\r"
    "  [B]ox\r\r"
    "  [Esc]     Abort";

// Indexed by bar position; entry 0 is unused. The drive menu's box grows
// with the number of drives and its list is drawn by its owner.
const PullDownMenu menuTable[10] = {
    {},
    {menuView, 0, 4, 17, 10, 0, 8, 6, 2, "[V]iew file\r\r[Esc]  Abort", 2, 6, 6, 8, "V "},
    {menuPrint, 8, 4, 49, 23, 8, 16, 5, 10, printMenuText, 8, 8, 5, 22, "PIH  FB "},
    {menuFile, 15, 4, 45, 15, 16, 23, 7, 16,
     "  [C]opy   mark files\r\r  [M]ove   mark files\r\r  [D]elete mark files\r\r"
     "  [Esc]    Abort",
     4, 7, 7, 13, "CMD "},
    {menuRedirect, 20, 4, 57, 16, 23, 38, 6, 21,
     "\r\r  [R]edirect to an ASCII file\r\r  [F1] [F2] [F3]   Changes Pmode\r\r  [B]\r\r"
     "  [Esc]            Abort",
     4, 8, 8, 14, "R B "},
    {menuDrive, 32, 4, 55, 12, 38, 48, 5, 33, "Enter letter of Drive", 0, 7, 6, 6, ""},
    {menuDir, 45, 4, 70, 10, 48, 54, 6, 48, "[D] change Dir\r\r[Esc] Abort", 2, 6, 6, 8, "D "},
    {menuSet, 50, 4, 70, 10, 54, 61, 6, 55, "[S]ettings \r\r[Esc] Abort", 2, 6, 6, 8, "S "},
    {menuHelp, 54, 4, 79, 16, 61, 68, 6, 60,
     "[H]elp screen\r\r[A]lt-keys\r\r[C]trl-keys\r\r[M]ouse help\r\r[Esc]  Abort", 5, 6, 6, 14,
     "HACMQ"},
    {menuQuit, 56, 4, 79, 11, 68, 79, 5, 57, "  Quit Quillmark?\r\r       [Y]es\r\r       [N]o", 2,
     7, 7, 9, "YN"},
};

// The window the highlight bar and the click test work in: the inside of
// the box, with the right frame column as windowRight.
void itemWindow(const PullDownMenu& m) {
    setWindow(m.top, m.left + 1, m.bottom, m.right);
}

// The pointer is kept inside the box and off the rows above and below the
// items. Set again only when something in between moved the range.
void confinePointer(const PullDownMenu& m, bool first) {
    if (!mouseState.mousePresent) return;
    uint16_t xMin = static_cast<uint16_t>(m.left * 8), xMax = static_cast<uint16_t>(m.right * 8);
    uint16_t yMin = static_cast<uint16_t>(m.mouseTop * 8),
             yMax = static_cast<uint16_t>(m.mouseBottom * 8);
    if (!first && mouseState.mouseXMin == xMin && mouseState.mouseXMax == xMax &&
        mouseState.mouseYMin == yMin && mouseState.mouseYMax == yMax)
        return;
    mouseState.mouseXMin = xMin;
    mouseState.mouseXMax = xMax;
    mouseState.mouseYMin = yMin;
    mouseState.mouseYMax = yMax;
    setMouseRange();
}

// The box opens upward into its bar item: the item's bottom border on row 4
// becomes the top of the box.
void drawJoint(const PullDownMenu& m) {
    gotoRC(4, m.jointLeft);
    locateCursor();
    putCell(m.jointLeft == m.left ? 0xBA : 0xBC);
    for (int col = m.jointLeft + 1; col < m.jointRight; ++col) putCell(' ');
    putCell(m.jointRight == m.right ? 0xBA : 0xC8);
}

void paintItemRow(uint8_t row, uint8_t attr) {
    screen.cursorRow = static_cast<int8_t>(row);
    highlightRow(attr);
}

// The item whose hot letter this is, or 0.
int hotItem(const PullDownMenu& m, uint8_t ch) {
    if (ch == ' ' || m.hotLetters == nullptr) return 0;
    for (int i = 0; m.hotLetters[i] && i < m.itemCount; ++i)
        if (static_cast<uint8_t>(m.hotLetters[i]) == ch) return i + 1;
    return 0;
}

// The common click rule: the frame columns walk sideways, an item row
// chooses its item, the rows between are ignored.
MenuStep commonClick(const PullDownMenu& m) {
    int hit = menuMouseHit();
    if (hit == -1) {
        menus.menuSwitch = leftNeighbour(m.code);
        return MenuStep::close;
    }
    if (hit == -2) {
        menus.menuSwitch = rightNeighbour(m.code);
        return MenuStep::close;
    }
    if (hit == 0 || hit > m.itemCount) return MenuStep::stay;
    if (m.highlightMoved) m.highlightMoved();
    return MenuStep::choose;
}

// The common keys. `item` is set to the item a hot letter chooses.
MenuStep commonKey(const PullDownMenu& m, platform::Key key, int& item) {
    uint8_t ch = toUpper(platform::keyChar(key));
    if (ch == 0) {
        int count = m.itemCount;
        switch (platform::keyScan(key)) {
            case 0x48:
                if (count) highlightItem(m, menus.menuItem > 1 ? menus.menuItem - 1 : count);
                return MenuStep::stay;
            case 0x50:
                if (count) highlightItem(m, menus.menuItem < count ? menus.menuItem + 1 : 1);
                return MenuStep::stay;
            case 0x4B:
                menus.menuSwitch = leftNeighbour(m.code);
                return MenuStep::close;
            case 0x4D:
                menus.menuSwitch = rightNeighbour(m.code);
                return MenuStep::close;
            default:
                return MenuStep::stay;
        }
    }
    if (ch == 0x1B) return MenuStep::close;
    if (ch == 0x0D) return m.itemCount ? MenuStep::choose : MenuStep::stay;
    // A hot letter chooses its item at once; the highlight stays put.
    item = hotItem(m, ch);
    return item ? MenuStep::choose : MenuStep::stay;
}

}  // namespace

uint8_t leftNeighbour(uint8_t code) {
    if (code <= menuView || code > menuQuit) return menuQuit;
    return static_cast<uint8_t>(code - 1);
}

uint8_t rightNeighbour(uint8_t code) {
    if (code >= menuQuit || code < menuView) return menuView;
    return static_cast<uint8_t>(code + 1);
}

const PullDownMenu& menuEntry(uint8_t code) {
    if (code < menuView || code > menuQuit) code = menuView;
    return menuTable[code];
}

void highlightItem(const PullDownMenu& m, int item) {
    int8_t row = screen.cursorRow;
    itemWindow(m);
    paintItemRow(menus.menuItemRow, screen.menuColor);
    menus.menuItem = static_cast<uint8_t>(item);
    menus.menuItemRow = static_cast<uint8_t>(m.firstItemRow + 2 * (item - 1));
    paintItemRow(menus.menuItemRow, record.hiliteColor);
    screen.cursorRow = row;
    if (m.highlightMoved) m.highlightMoved();
}

int pullDownMenu(const PullDownMenu& m, MenuAction act) {
    const int8_t keptRow = screen.cursorRow;
    const uint8_t keptCol = screen.cursorCol, keptAttr = screen.textAttr;
    menus.menuSwitch = m.code;
    menus.menuItem = 1;
    menus.menuItemRow = m.firstItemRow;

    setWindow(m.top, m.left, m.bottom, m.right);
    screen.textAttr = screen.menuColor;
    saveWindow();
    confinePointer(m, true);
    screen.textAttr = record.normalColor;
    drawFrame();
    drawJoint(m);
    screen.textAttr = screen.menuColor;
    screen.windowLeft = m.textCol;
    gotoRC(m.textRow, m.textCol);
    if (m.text) writeText(m.text);
    if (m.drawExtra) m.drawExtra();
    itemWindow(m);
    if (m.itemCount) paintItemRow(menus.menuItemRow, record.hiliteColor);
    // A menu opened from the keyboard is worked with the mouse as well.
    showMouse();
    waitButtonsUp();

    int result = 0;
    for (;;) {
        MenuStep step = MenuStep::notMine;
        int item = 0;
        if (mouseState.mousePresent) {
            readMouse();
            if (mouseState.rightButton) {
                waitButtonsUp();
                break;
            }
            if (mouseState.leftButton) {
                waitButtonsUp();
                itemWindow(m);
                step = m.onClick ? m.onClick() : commonClick(m);
                if (step == MenuStep::notMine) step = commonClick(m);
            }
        }
        if (step == MenuStep::notMine) {
            platform::Key key = 0;
            if (!peekKey(key)) continue;
            flushKeys();
            if (m.onKey) step = m.onKey(key);
            if (step == MenuStep::notMine) step = commonKey(m, key, item);
        }
        if (step == MenuStep::close) break;
        if (step != MenuStep::choose) continue;
        if (item == 0) item = menus.menuItem;
        // The abort line is the same as Esc.
        if (item == m.itemCount) break;
        if (act == nullptr || act(item)) {
            result = item;
            break;
        }
        // The action ran inside the open menu; the menu takes up where it was.
        itemWindow(m);
        screen.textAttr = screen.menuColor;
        confinePointer(m, false);
        showMouse();
    }

    restoreWindow();
    screen.textAttr = keptAttr;
    screen.cursorRow = keptRow;
    screen.cursorCol = keptCol;
    setCursor();
    mouseFullRange();
    return result;
}

Answer askYesNo() {
    for (;;) {
        platform::Key key = 0;
        if (!peekKey(key)) continue;
        flushKeys();
        switch (toUpper(platform::keyChar(key))) {
            case 'Y':
                return Answer::yes;
            case 'N':
                return Answer::no;
            case 0x1B:
                return Answer::cancel;
            default:
                break;
        }
    }
}

void waitNotice() {
    waitButtonsUp();
    waitKeyOrClick();
    waitButtonsUp();
}

void flashNotice(int top, int left, int bottom, int right, int textRow, int textCol,
                 const char* text, int delays) {
    const int8_t keptRow = screen.cursorRow;
    const uint8_t keptCol = screen.cursorCol, keptAttr = screen.textAttr;
    setWindow(top, left, bottom, right);
    saveWindow();
    drawFrame();
    screen.windowLeft = static_cast<uint8_t>(textCol);
    gotoRC(textRow, textCol);
    writeText(text);
    for (int i = 0; i < delays; ++i) shortDelay();
    restoreWindow();
    screen.textAttr = keptAttr;
    screen.cursorRow = keptRow;
    screen.cursorCol = keptCol;
    setCursor();
}

void hintBar(int row, const char* text) {
    const int8_t keptRow = screen.cursorRow;
    const uint8_t keptCol = screen.cursorCol, keptAttr = screen.textAttr;
    const uint8_t keptTransparent = screen.transparentSpaces;
    setWindow(row, 0, row, 79);
    screen.textAttr = screen.menuColor;
    clearWindow();
    hideMouse();
    screen.textAttr = record.hiliteColor;
    screen.transparentSpaces = 1;
    gotoRC(row, 0);
    writeText(text);
    showMouse();
    screen.transparentSpaces = keptTransparent;
    screen.textAttr = keptAttr;
    screen.cursorRow = keptRow;
    screen.cursorCol = keptCol;
    setCursor();
}

}  // namespace ui
