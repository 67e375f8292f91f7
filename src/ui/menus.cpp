// The dialogue forms the screens share: pull-down menus hanging from the
// menu bar, yes/no questions, notices that wait and notices that vanish by
// themselves, and the clickable hint bars. Each menu's box, text and extra
// rules live with the menu's owner.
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
    if (first && (m.pointerCol || m.pointerRow)) {
        mouseState.mouseX = static_cast<uint16_t>((m.pointerCol ? m.pointerCol : m.left + 1) * 8);
        mouseState.mouseY = static_cast<uint16_t>((m.pointerRow ? m.pointerRow : m.mouseTop) * 8);
        setMousePos();
    }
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
Outcome commonClick(const PullDownMenu& m) {
    int hit = menuMouseHit();
    if (hit == -1) return {Leave::left};
    if (hit == -2) return {Leave::right};
    if (hit == 0 || hit > m.itemCount) return Outcome::stay();
    if (m.highlightMoved) m.highlightMoved();
    return Outcome::choose(menus.menuItem);
}

// The common keys: Up and Down move the highlight round the items, Left and
// Right walk sideways, Enter chooses the highlighted item and a hot letter
// its own item at once (the highlight stays put), Esc closes.
Outcome commonKey(const PullDownMenu& m, platform::Key key) {
    uint8_t ch = toUpper(platform::keyChar(key));
    if (ch == 0) {
        int count = m.itemCount;
        switch (key) {
            case platform::keys::up:
                if (count) highlightItem(m, menus.menuItem > 1 ? menus.menuItem - 1 : count);
                return Outcome::stay();
            case platform::keys::down:
                if (count) highlightItem(m, menus.menuItem < count ? menus.menuItem + 1 : 1);
                return Outcome::stay();
            case platform::keys::left:
                return {Leave::left};
            case platform::keys::right:
                return {Leave::right};
            default:
                return Outcome::stay();
        }
    }
    if (ch == 0x1B) return Outcome::close();
    if (ch == 0x0D) return m.itemCount ? Outcome::choose(menus.menuItem) : Outcome::stay();
    int item = hotItem(m, ch);
    return item ? Outcome::choose(item) : Outcome::stay();
}

// One input of the open menu.
Outcome menuStep(const PullDownMenu& m, const Input& in) {
    if (in.right()) {
        if (m.clickWhileHeld) waitButtonsUp();
        return Outcome::close();
    }
    if (in.left()) itemWindow(m);
    std::optional<Outcome> own = m.onInput ? m.onInput(in) : std::nullopt;
    Outcome step = own ? *own : in.left() ? commonClick(m) : commonKey(m, in.key);
    if (step.leave != Leave::choose) return step;

    const int item = step.item ? step.item : menus.menuItem;
    // The abort line is the same as Esc.
    if (item == m.itemCount) return Outcome::close();
    if (m.act == nullptr || m.act(item)) return Outcome::choose(item);
    // The action ran inside the open menu; the menu takes up where it was.
    itemWindow(m);
    screen.textAttr = screen.menuColor;
    confinePointer(m, false);
    showMouse();
    return Outcome::stay();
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

uint8_t neighbourOf(uint8_t code, Leave way) {
    if (way == Leave::left) return leftNeighbour(code);
    if (way == Leave::right) return rightNeighbour(code);
    return 0;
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

int menuMouseHit() {
    if (!mouseState.mousePresent) return 0;
    if (mouseState.mouseX == mouseState.mouseXMin) return -1;
    if (mouseState.mouseX == mouseState.mouseXMax) return -2;
    if (mouseState.mouseY < mouseState.mouseYMin) return 0;
    int offset = mouseState.mouseY - mouseState.mouseYMin;
    if (offset % 16 != 0 || offset / 16 >= 8) return 0;
    int item = offset / 16 + 1;
    int row = screen.cursorRow;
    paintItemRow(menus.menuItemRow, screen.menuColor);
    menus.menuItemRow = static_cast<uint8_t>(mouseState.mouseYMin / 8 + 2 * (item - 1));
    menus.menuItem = static_cast<uint8_t>(item);
    paintItemRow(menus.menuItemRow, record.hiliteColor);
    screen.cursorRow = static_cast<int8_t>(row);
    return item;
}

Outcome pullDownMenu(const PullDownMenu& m) {
    KeepScreen kept;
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

    const InputRules rules{m.clickWhileHeld ? Press::held : Press::released};
    const Outcome outcome = runScreen([&m](const Input& in) { return menuStep(m, in); }, rules);

    restoreWindow();
    mouseFullRange();
    return outcome;
}

Answer askYesNo() {
    for (;;) {
        switch (waitInput({Press::ignored}).letter()) {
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
    KeepScreen kept;
    setWindow(top, left, bottom, right);
    saveWindow();
    drawFrame();
    screen.windowLeft = static_cast<uint8_t>(textCol);
    gotoRC(textRow, textCol);
    writeText(text);
    for (int i = 0; i < delays; ++i) shortDelay();
    restoreWindow();
}

void hintBar(int row, const char* text) {
    KeepScreen kept;
    setWindow(row, 0, row, 79);
    screen.textAttr = screen.menuColor;
    clearWindow();
    hideMouse();
    screen.textAttr = record.hiliteColor;
    screen.transparentSpaces = 1;
    gotoRC(row, 0);
    writeText(text);
    showMouse();
}

}  // namespace ui
