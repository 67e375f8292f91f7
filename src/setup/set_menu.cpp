// The Set menu and the DEFAULT SETTINGS screen: the print and display
// choices with their values, changed in place one key each, and the way to
// the colour, printer-code and box-character editors.
#include "browser/options.h"
#include "print/box.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/menus.h"
#include "ui/screen.h"
#include "ui/text_screen.h"

namespace setup {

namespace {

using browser::Option;
using settings::record;

struct SetMenuState {
    // The colour setup ran from the settings screen: the menu closes and
    // the main screen is drawn anew in the new colours.
    bool coloursChanged = false;
};
SetMenuState state;

platform::StateReset resetSetMenu([] { state = SetMenuState{}; });

constexpr int screenTop = 7, screenLeft = 1, screenBottom = 18, screenRight = 72;
constexpr int sampleRow = 9, sampleCol = 44;

// Each row is written whole from column 3, so its blanks clear what stood
// there; the hot letters are the keys of the screen.
// clang-format off
constexpr const char* settingsText =
    "DEFAULT SETTINGS\r\r"
    "\x01" "Box Characters :                                   \x01" "Pmode   [      ]\r\r"
    "\x01" "Edit user defined characters                       \x01" "Header  [      ]\r\r"
    "\x01" "Change colors                                      \x01" "Imitate [      ]\r\r"
    "Printer \x01" "Setup                                      \x01" "New copy date\r\r"
    "[Esc] to leave";
// clang-format on

// The sample box, in the IBM characters it is drawn with on the screen.
constexpr uint8_t sampleBox[5][5] = {{0xDA, 0xC4, 0xC2, 0xC4, 0xBF},
                                     {0xB3, 0x20, 0xB3, 0x20, 0xB3},
                                     {0xC3, 0xC4, 0xC5, 0xC4, 0xB4},
                                     {0xB3, 0x20, 0xB3, 0x20, 0xB3},
                                     {0xC0, 0xC4, 0xC1, 0xC4, 0xD9}};

const char* onOff(bool on) {
    return on ? " ON  " : " OFF ";
}

void drawSample() {
    const bool user = browser::optionOn(Option::boxGraphics);
    const uint8_t attr = ui::screen.menuColor;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const uint8_t ch = sampleBox[r][c];
            ui::putAt(sampleRow + r, sampleCol + c, user ? print::boxTranslate(ch) : ch, attr);
        }
    // The twelfth character, the one for every other byte from 7Fh up; the
    // row is cleared again when the IBM characters are back.
    for (int c = 0; c < 5; ++c)
        ui::putAt(15, sampleCol + c, user ? record.userBoxChars[11] : ' ', attr);
}

// Shown the moment New copy date is switched on: copies then take the date
// of the copy, not of their source.
void cautionBox() {
    ui::KeepScreen kept;
    ui::screen.textAttr = record.cursorColor;
    ui::setWindow(20, 20, 22, 67);
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(21, 22);
    ui::writeText("CAUTION: unconventional setup. Press  a key.");
    ui::waitNotice();
    ui::restoreWindow();
}

void showNewCopyDate() {
    const uint8_t attr = ui::screen.menuColor;
    ui::textAt(15, 67, onOff(record.newCopyDate == 1 || record.newCopyDate == 2), attr);
    if (record.newCopyDate != 2) return;
    cautionBox();
    record.newCopyDate = 1;
}

// The values, after every key: the status bar follows them too.
void drawValues() {
    browser::drawStatusBar();
    const uint8_t attr = ui::screen.menuColor;
    drawSample();
    static const char* const modes[] = {"   ", "PM1", "PM2", "PM3"};
    ui::textAt(9, 65, modes[record.printMode <= 3 ? record.printMode : 0], attr);
    ui::textAt(11, 64, onOff(browser::optionOn(Option::header)), attr);
    ui::textAt(13, 64, onOff(browser::optionOn(Option::imitate)), attr);
    ui::textAt(
        9, 20,
        browser::optionOn(Option::boxGraphics) ? "User Defined Graphics" : "IBM Box Graphics     ",
        attr);
    showNewCopyDate();
}

void drawSettingsScreen() {
    ui::screen.textAttr = record.hiliteColor;
    ui::drawFrame();
    ui::screen.textAttr = ui::screen.menuColor;
    ui::screen.windowLeft = 3;
    ui::gotoRC(screenTop, 3);
    ui::writeText(settingsText);
    drawValues();
}

ui::Outcome settingsInput(const ui::Input& in) {
    if (in.right()) return ui::Outcome::close();
    // A left click is only waited out.
    if (!in.isKey()) return ui::Outcome::stay();
    switch (in.letter()) {
        case 0x1B:
            return ui::Outcome::close();
        case 'P':
            browser::changeOption(Option::printMode);
            break;
        case 'H':
            browser::changeOption(Option::header);
            break;
        case 'I':
            browser::changeOption(Option::imitate);
            break;
        case 'B':
            browser::changeOption(Option::boxGraphics);
            break;
        case 'C':
            if (colorSetup() != browser::Redraw::none) state.coloursChanged = true;
            break;
        case 'E':
            boxCharEditor();
            break;
        case 'S':
            printerCodeEditor();
            break;
        case 'N':
            record.newCopyDate = toggleNewCopyDate(record.newCopyDate);
            break;
        default:
            break;
    }
    ui::KeepScreen kept;
    drawValues();
    return ui::Outcome::stay();
}

// The Set menu's one item runs the settings screen inside the open menu;
// the menu closes only when the colours changed under it.
bool setChoice(int) {
    defaultSettingsScreen();
    return state.coloursChanged;
}

ui::PullDownMenu setPullDown() {
    ui::PullDownMenu m{ui::menuSet, 50, 4, 70, 10,  54, 61, 6, 55, "[S]ettings \r\r[Esc] Abort",
                       2,           6,  6, 8,  "S "};
    m.act = setChoice;
    return m;
}

}  // namespace

uint8_t toggleNewCopyDate(uint8_t value) {
    return value == 0 ? 2 : 0;
}

void defaultSettingsScreen() {
    ui::runTextScreen({screenTop, screenLeft, screenBottom, screenRight, ui::screen.menuColor,
                       drawSettingsScreen, settingsInput});
}

SetMenuResult setMenu() {
    state.coloursChanged = false;
    SetMenuResult result;
    result.outcome = ui::pullDownMenu(setPullDown());
    if (state.coloursChanged) result.redraw = browser::Redraw::full;
    return result;
}

}  // namespace setup
