// The colour setup: the five screen colours, each shown on a sample of what
// it colours, so that every step is seen at once. Each colour has one key
// for its foreground and one for its background.
#include "browser/options.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/screen.h"
#include "ui/text_screen.h"

namespace setup {

namespace {

using settings::record;
namespace k = platform::keys;

// Deleted files are always yellow on red; shown, not editable.
constexpr uint8_t deletedColor = 0x4E;

// Foreground 0-15 round, the background kept, blinking off.
void stepForeground(uint8_t& colour) {
    colour = static_cast<uint8_t>((colour & 0x70) | ((colour + 1) & 0x0F));
}

// Background 0-7 round, the foreground kept, blinking off.
void stepBackground(uint8_t& colour) {
    colour = static_cast<uint8_t>((colour & 0x0F) | ((colour + 0x10) & 0x70));
}

// The cursor's background steps with its blinking kept: blinking has its
// own key.
void stepCursorBackground(uint8_t& colour) {
    colour = static_cast<uint8_t>((colour & 0x8F) | ((colour + 0x10) & 0x70));
}

void clearRows(int top, int bottom, uint8_t attr) {
    ui::setWindow(top, 0, bottom, 79);
    ui::screen.textAttr = attr;
    ui::clearWindow();
}

void drawColourScreen() {
    ui::KeepScreen kept;
    clearRows(0, 24, record.normalColor);
    clearRows(0, 0, record.markColor);
    ui::textAt(0, 0, "      USE  FKEYS SHOWN AT BOTTOM OF SCREEN TO CHANGE COLORS.",
               record.markColor);
    ui::textAt(1, 0,
               "\r\r"
               "       DEFAULT  MENU \r\r"
               " Set the screen colors here. They will be saved \r"
               " when you quit the program.\r\r"
               " These are your text screen colors.\r\r"
               " At the top are the \"Mark\" & \"Cursor\" colors\r\r"
               " Below shows the color of \"Today\" and \"Deleted\" files.\r"
               "\r\r\r\r\r\r\r"
               " On the bottom the \"hi-lite\" colors are displayed.",
               record.normalColor);
    // The file cursor's sample, blinking when blinking is on.
    clearRows(1, 1, record.cursorColor);
    ui::textAt(1, 0, "             Cursor color  |  Alt-F to Toggle Blinking", record.cursorColor);
    ui::textAt(17, 7, " Today'sF.ile\xFE", record.todayColor);
    ui::textAt(18, 7, " Deleted_.fil\xB1", deletedColor);
    clearRows(23, 24, record.hiliteColor);
    ui::textAt(23, 0,
               "     F1/F2 = Cursor    |     F3/F4  = TodayMark     |     F5/F6 = Mark\r"
               "     F7/F8 = Hilite    |     F9/F10 = Normal text   |     [Esc] to return",
               record.hiliteColor);
}

// The colour a function key changes, and how; false for any other key.
bool changeColour(platform::Key key) {
    switch (key) {
        case k::f1:
            stepForeground(record.cursorColor);
            break;
        case k::f2:
            stepCursorBackground(record.cursorColor);
            break;
        case k::f3:
            stepBackground(record.todayColor);
            break;
        case k::f4:
            stepForeground(record.todayColor);
            break;
        // The mark pair runs the other way round: foreground first.
        case k::f5:
            stepForeground(record.markColor);
            break;
        case k::f6:
            stepBackground(record.markColor);
            break;
        case k::f7:
            stepBackground(record.hiliteColor);
            break;
        case k::f8:
            stepForeground(record.hiliteColor);
            break;
        case k::f9:
            stepBackground(record.normalColor);
            break;
        case k::f10:
            stepForeground(record.normalColor);
            break;
        case k::alt('f'):
            browser::toggleCursorBlink();
            break;
        default:
            return false;
    }
    return true;
}

ui::Outcome colourInput(const ui::Input& in) {
    if (in.right()) return ui::Outcome::close();
    if (!in.isKey()) return ui::Outcome::stay();
    if (in.letter() == 0x1B || in.is(k::left)) return ui::Outcome::close();
    if (changeColour(in.key)) drawColourScreen();
    return ui::Outcome::stay();
}

}  // namespace

browser::Redraw colorSetup() {
    ui::runTextScreen({0, 0, 24, 79, record.normalColor, drawColourScreen, colourInput});
    // The file list is drawn in the normal colour from now on.
    record.listColor = record.normalColor;
    return browser::Redraw::full;
}

}  // namespace setup
