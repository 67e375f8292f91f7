/*
 * Runs the pull-down print menu: one fixed menu description holds the text and geometry, and its
 * callbacks draw the live states and react to keys and clicks. Pitch and print mode are read from
 * the shared settings record, and the code that changes a state redraws the cells that show it.
 * Printing itself is not started here; the menu's outcome tells the caller that print was chosen.
 * The pitch toggles are also open to callers outside the menu, and they draw at the menu's own
 * positions.
 */
#include "print/print_menu.h"

#include <cstdint>

#include "browser/cells.h"
#include "browser/options.h"
#include "platform/machine.h"
#include "print/preview.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace print {

namespace {

using browser::Option;

constexpr int boxTop = 4, boxLeft = 8, boxBottom = 23, boxRight = 49;
// Items stand two rows apart from row 8, so item n is on row 8 + 2 * (n - 1): item 1 on row 8,
// item 8 on row 22. The fixed rows in the draw functions and the click arithmetic in printInput
// rely on this spacing.
constexpr int textRow = 5, firstItemRow = 8, itemCount = 8;
constexpr int picaCol = 13, nlqCol = 26, compressCol = 37;
// Row 14 is the row of item 4, itemMode; column 13 is where the first mode cell begins.
constexpr int modeRow = 14, modeCol = 13;

// The values count from 1 in the order of the menu text and of the letter string in printPullDown;
// moving an item means changing all three.
enum Item : int {
    itemPrint = 1,
    itemImitate,
    itemHeader,
    itemMode,
    itemPreview,
    itemFormFeed,
    itemBox,
    itemAbort
};

// The first row: the three pitches with their hot letters, then a dotted
// rule; the items follow from row 8.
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

// Leaves textAttr at menuColor whatever colour was asked for, so text written next does not
// inherit a highlight.
void writeAt(int row, int col, uint8_t attr, const char* text) {
    ui::screen.textAttr = attr;
    ui::gotoRC(row, col);
    ui::writeText(text);
    ui::screen.textAttr = ui::screen.menuColor;
}

void drawImitateState() {
    // Both words are padded to five characters, so either one fully covers the other.
    writeAt(10, 39, ui::screen.menuColor, browser::optionOn(Option::imitate) ? " ON  " : " OFF ");
}

void drawHeaderState() {
    writeAt(12, 39, ui::screen.menuColor, browser::optionOn(Option::header) ? " ON  " : " OFF ");
}

void drawBoxState() {
    writeAt(20, 19, ui::screen.menuColor, browser::boxGraphicsText());
}

void drawPitchWords() {
    const settings::SettingsRecord& r = settings::record;
    // Exactly 1 counts as chosen, the same test the toggles make.
    auto colour = [&](uint8_t on) { return on == 1 ? r.hiliteColor : ui::screen.menuColor; };
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01A"
    // would be the single character 0x1A. The C of Compress needs the same split.
    writeAt(textRow, picaCol, colour(r.picaOn),
            "pic\x01"
            "A");
    writeAt(textRow, nlqCol, colour(r.nlqOn),
            "\x01"
            "Nlq");
    writeAt(textRow, compressCol, colour(r.compressOn),
            "\x01"
            "Compress");
}

void drawModes() {
    drawModeCells(modeRow, modeCol, itemMode);
}

void drawStates() {
    drawImitateState();
    drawHeaderState();
    drawBoxState();
    drawPitchWords();
    drawModes();
}

// An option changed from the menu shows in the menu and on the status bar.
void change(Option option, void (*drawHere)()) {
    // The option changes first because drawHere reads the new state back from the settings.
    browser::changeOption(option);
    drawHere();
}

void setMode(uint8_t mode) {
    browser::setPrintMode(mode);
    drawModes();
}

void formFeed() {
    // Goes by the normal send route, so a suppressed job state would hold this byte back too.
    printerSendFormFeed();
    // Shown whatever the printer did with the byte.
    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.normalColor;
    ui::setWindow(17, 22, 19, 40);
    // The area is saved before the frame is drawn over it; restoreWindow below depends on that
    // order.
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(18, 24);
    ui::writeText("Form Feed sent!");
    ui::beep();
    for (int i = 0; i < 10; ++i) ui::shortDelay();
    ui::restoreWindow();
}

bool act(int item) {
    // Print alone returns true. The other items do their work and return false, and itemAbort has
    // no action here.
    switch (item) {
        case itemPrint:
            return true;
        case itemImitate:
            change(Option::imitate, drawImitateState);
            break;
        case itemHeader:
            change(Option::header, drawHeaderState);
            break;
        case itemMode:
            change(Option::printMode, drawModes);
            break;
        case itemPreview:
            pagePreview(PreviewFrom::printMenu);
            break;
        case itemFormFeed:
            formFeed();
            break;
        case itemBox:
            change(Option::boxGraphics, drawBoxState);
            break;
        default:
            break;
    }
    return false;
}

// Declared early because printInput needs the menu to move its highlight, while the menu's
// initializer stores printInput.
const ui::PullDownMenu& printPullDown();

// The pitch letters and F1-F3; a click also on the pitch row above the items.
std::optional<ui::Outcome> printInput(const ui::Input& in) {
    namespace k = platform::keys;
    // Every path in this branch returns, so a left click is never also looked at as a key.
    if (in.left()) {
        if (in.col == boxLeft) return ui::Outcome{ui::Leave::left};
        if (in.col == boxRight) return ui::Outcome{ui::Leave::right};
        // The pitch row lies above the first item and has to be handled before the item
        // arithmetic. A click between the words changes nothing.
        if (in.row == textRow) {
            if (in.col >= picaCol && in.col <= picaCol + 3) togglePica();
            if (in.col >= nlqCol && in.col <= nlqCol + 2) toggleNlq();
            if (in.col >= compressCol && in.col <= compressCol + 8) toggleCompress();
            return ui::Outcome::stay();
        }
        const int offset = in.row - firstItemRow;
        // Rows above the items, the blank rows between them and rows past the last item are
        // ignored. Row 14 gives offset 6, which is even, and 6 / 2 + 1 selects item 4; row 15
        // gives 7 and is dropped.
        if (offset < 0 || offset % 2 != 0 || offset / 2 >= itemCount) return ui::Outcome::stay();
        // The highlight moves first, since the outcome is built from the current menuItem.
        ui::highlightItem(printPullDown(), offset / 2 + 1);
        return ui::Outcome::choose(ui::menus.menuItem);
    }
    switch (in.key) {
        case k::f1:
        case k::f2:
        case k::f3:
            setMode(browser::printModeOfKey(in.key));
            return ui::Outcome::stay();
        case k::alt('p'):
            pagePreview(PreviewFrom::printMenu);
            return ui::Outcome::stay();
        default:
            break;
    }
    switch (in.letter()) {
        case 'A':
            togglePica();
            return ui::Outcome::stay();
        case 'N':
            toggleNlq();
            return ui::Outcome::stay();
        case 'C':
            toggleCompress();
            return ui::Outcome::stay();
        default:
            // An empty result means the input was not used here, as with the item letters P, I, H,
            // F and B.
            return std::nullopt;
    }
}

const ui::PullDownMenu& printPullDown() {
    // Built once, on the first call; later calls return the same object, so the reference stays
    // valid.
    static const ui::PullDownMenu menu = [] {
        ui::PullDownMenu m{
            ui::menuPrint, boxLeft,   boxTop,       boxRight, boxBottom, 8,         16, textRow, 10,
            printMenuText, itemCount, firstItemRow, textRow,  22,        "PIH  FB "};
        // The pointer may reach the pitch row, and starts on the first item.
        m.pointerRow = firstItemRow;
        m.drawExtra = drawStates;
        m.onInput = printInput;
        // The mode cells change colour when the highlight enters or leaves their item, so each
        // move redraws them.
        m.highlightMoved = drawModes;
        m.act = act;
        return m;
    }();
    return menu;
}

}  // namespace

void drawModeCells(int row, int col, int modeItem) {
    const settings::SettingsRecord& r = settings::record;
    for (int mode = 1; mode <= 3; ++mode) {
        // The current mode wins over the highlight. With printMode 2 and the mode item
        // highlighted, cells 1 and 3 get hiliteColor and cell 2 keeps normalColor.
        ui::screen.textAttr = mode == r.printMode              ? r.normalColor
                              : ui::menus.menuItem == modeItem ? r.hiliteColor
                                                               : ui::screen.menuColor;
        // From column 13 the cells begin at 13, 18 and 23.
        ui::gotoRC(row, col + 5 * (mode - 1));
        ui::paintCells();
    }
    ui::screen.textAttr = ui::screen.menuColor;
}

void togglePica() {
    settings::SettingsRecord& r = settings::record;
    if (r.picaOn == 1) {
        r.picaOn = 0;
    } else {
        r.picaOn = 1;
        if (r.compressOn) r.compressOn = 0;
        if (r.nlqOn) r.nlqOn = 0;
    }
    drawPitchWords();
}

void toggleNlq() {
    settings::SettingsRecord& r = settings::record;
    if (r.nlqOn == 1) {
        r.nlqOn = 0;
    } else {
        r.nlqOn = 1;
        // Clearing one other pitch is enough because at most one is on beforehand; setting two
        // elsewhere would break this.
        if (r.compressOn)
            r.compressOn = 0;
        else if (r.picaOn)
            r.picaOn = 0;
    }
    drawPitchWords();
}

void toggleCompress() {
    settings::SettingsRecord& r = settings::record;
    if (r.compressOn == 1) {
        r.compressOn = 0;
    } else {
        r.compressOn = 1;
        if (r.picaOn)
            r.picaOn = 0;
        else if (r.nlqOn)
            r.nlqOn = 0;
    }
    drawPitchWords();
}

ui::Outcome printMenu() {
    browser::readCellName();
    return ui::pullDownMenu(printPullDown());
}

}  // namespace print
