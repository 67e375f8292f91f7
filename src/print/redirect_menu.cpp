// The redirect menu: the redirect itself, the print mode it squeezes with
// and the box graphics it translates with.
#include "browser/cells.h"
#include "browser/options.h"
#include "platform/machine.h"
#include "print/print_menu.h"
#include "print/redirect.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace print {

namespace {

using browser::Option;

// Row 10 here and row 12 in drawBoxState lie two apart, as the [F1] and [B] lines of redirectText
// do; move text and coordinates together.
constexpr int modeRow = 10, modeCol = 24;

enum Item : int { itemRedirect = 1, itemMode, itemBox, itemAbort };

// Leaves the shared text attribute at the menu colour and does not restore it.
void drawBoxState() {
    ui::screen.textAttr = ui::screen.menuColor;
    ui::gotoRC(12, 27);
    ui::writeText(browser::boxGraphicsText());
}

void drawModes() {
    drawModeCells(modeRow, modeCol, itemMode);
}

void drawStates() {
    drawBoxState();
    drawModes();
}

// True for the redirect and for abort; the two settings return false after redrawing just their
// own cells.
bool act(int item) {
    switch (item) {
        case itemRedirect:
            return true;
        case itemMode:
            browser::changeOption(Option::printMode);
            drawModes();
            return false;
        case itemBox:
            browser::changeOption(Option::boxGraphics);
            drawBoxState();
            return false;
        default:
            return true;
    }
}

std::optional<ui::Outcome> redirectInput(const ui::Input& in) {
    // Mode 0 stands for no mode key, so such input is handed back as nullopt with nothing changed.
    const uint8_t mode = in.isKey() ? browser::printModeOfKey(in.key) : 0;
    if (mode == 0) return std::nullopt;
    browser::setPrintMode(mode);
    drawModes();
    return ui::Outcome::stay();
}

constexpr const char* redirectText =
    "\r\r  [R]edirect to an ASCII file\r\r  [F1] [F2] [F3]   Changes Pmode\r\r  [B]\r\r"
    "  [Esc]            Abort";

ui::PullDownMenu redirectPullDown() {
    // "R B " has one character per Item, in order, with blanks for itemMode and itemAbort.
    ui::PullDownMenu m{ui::menuRedirect, 20,        4, 57, 16, 23,    38, 6, 21,
                       redirectText,     itemAbort, 8, 8,  14, "R B "};
    m.drawExtra = drawStates;
    m.onInput = redirectInput;
    // The mode cells are drawn with itemMode, so they are drawn again when the highlight moves.
    m.highlightMoved = drawModes;
    m.act = act;
    return m;
}

}  // namespace

ui::Outcome redirectMenu() {
    browser::readCellName();
    return ui::pullDownMenu(redirectPullDown());
}

}  // namespace print
