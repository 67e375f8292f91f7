// The status bar's options. A row of the table says where the option's field
// is, how it is shown and how it turns over; the hot keys, the status-bar
// clicks, the print and redirect menus and the settings screens all go
// through it.
#include "browser/options.h"

#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace browser {

namespace {

using settings::record;

// A flag turned to the opposite of what its field shows.
uint8_t opposite(bool shownOn) {
    // The result is a clean 0 or 1 whatever the field held, so one toggle is enough to change the
    // display. An imitateOn of 7 shows as off because only 1 counts as on, and it becomes 1;
    // flipping its lowest bit would give 6, still off.
    return shownOn ? 0 : 1;
}

struct OptionRow {
    Option option;
    uint8_t firstCol, lastCol;  // the status-bar columns a click hits
    bool (*on)();
    void (*change)();
    void (*draw)();
};

// Rows must stand in the order of the Option enumerators, because rowOf uses the enumerator's
// value as the index. The column ranges must not overlap, since optionAtColumn takes the first row
// that fits.
const OptionRow optionTable[] = {
    {Option::printMode, 1, 12, [] { return true; },
     [] { record.printMode = cyclePrintMode(record.printMode); }, drawStatusBar},
    {Option::header, 14, 26, [] { return record.headerOff == 0; },
     [] { record.headerOff = opposite(record.headerOff != 0); }, drawStatusBar},
    {Option::imitate, 28, 40, [] { return record.imitateOn == 1; },
     [] { record.imitateOn = opposite(record.imitateOn == 1); }, drawImitateField},
    {Option::boxGraphics, 42, 68, [] { return record.userBoxGraphicsOn == 1; },
     [] { record.userBoxGraphicsOn = opposite(record.userBoxGraphicsOn == 1); }, drawBoxField},
    {Option::blink, 70, 70, [] { return (record.cursorColor & 0x80) != 0; },
     [] { record.cursorColor ^= 0x80; }, drawIndicators},
    {Option::sound, 72, 72, [] { return record.soundOff == 0; },
     [] { record.soundOff = opposite(record.soundOff != 0); }, drawIndicators},
    {Option::autoAdvance, 74, 74, [] { return record.autoMarkAdvance != 0; },
     [] { record.autoMarkAdvance = opposite(record.autoMarkAdvance != 0); }, drawIndicators},
    {Option::lineNumbers, 76, 76, [] { return record.lineNumbersOn != 0; },
     [] { record.lineNumbersOn = opposite(record.lineNumbersOn != 0); }, drawIndicators},
    {Option::filter, 78, 78, [] { return record.filterOn != 0; },
     [] { record.filterOn = opposite(record.filterOn != 0); }, drawIndicators},
};

const OptionRow& rowOf(Option option) {
    return optionTable[static_cast<int>(option)];
}

// Blinking is left out of the comparison, so two colours that differ only in that still count as
// alike. The substitute keeps bit 7 of cursorColor: with a blinking cursor and an off colour that
// is not reverse, 70h becomes F0h.
void indicator(int col, uint8_t ch, bool on) {
    const uint8_t off = ui::screen.menuColor;
    uint8_t shown = on ? record.cursorColor : off;
    // On a monochrome screen colours the user chose may look alike: on is
    // then shown in reverse video (or, beside a reverse off, bright).
    if (on && !platform::video.color &&
        (platform::monoLook(shown) & ~platform::mono::blink) ==
            (platform::monoLook(off) & ~platform::mono::blink))
        shown = static_cast<uint8_t>(
            (platform::monoLook(off) & platform::mono::reverse ? 0x0F : 0x70) | (shown & 0x80));
    ui::putAt(24, col, ch, shown);
}

}  // namespace

bool optionOn(Option option) {
    return rowOf(option).on();
}

// The field changes before the drawing, which reads the record again to find what to show.
void changeOption(Option option) {
    const OptionRow& row = rowOf(option);
    row.change();
    row.draw();
}

// The mode is stored unchecked, and the bar shows III for anything but 1 or 2. A 0 from
// printModeOfKey means no mode key and has to be caught before this call.
void setPrintMode(uint8_t mode) {
    record.printMode = mode;
    drawStatusBar();
}

uint8_t printModeOfKey(platform::Key key) {
    namespace k = platform::keys;
    return key == k::f1 ? 1 : key == k::f2 ? 2 : key == k::f3 ? 3 : 0;
}

uint8_t cyclePrintMode(uint8_t mode) {
    // The cast makes 255 wrap to 0; left as an int, the sum would be 256 and the result 1.
    const uint8_t next = static_cast<uint8_t>(mode + 1);
    return next > 3 ? 1 : next;
}

// Both end columns count as hits. The dividers at 13, 27 and 41 and the gaps between indicators,
// such as 71, belong to no option.
std::optional<Option> optionAtColumn(int col) {
    for (const OptionRow& row : optionTable)
        if (col >= row.firstCol && col <= row.lastCol) return row.option;
    return std::nullopt;
}

void toggleCursorBlink() {
    changeOption(Option::blink);
}

void toggleLineNumbers() {
    // This comes first because the notice below words itself from the new value.
    changeOption(Option::lineNumbers);
    ui::beep();
    ui::KeepScreen kept;
    ui::screen.textAttr = record.normalColor;
    ui::flashNotice(20, 40, 22, 64, 21, 43,
                    record.lineNumbersOn ? "Line numbering on:" : "Line numbering off:", 15);
}

void drawStatusBar() {
    ui::KeepScreen kept;
    const uint8_t bar = record.markColor;
    ui::setWindow(24, 0, 24, 79);
    ui::screen.textAttr = bar;
    ui::clearWindow();
    ui::textAt(24, 0, "\xBA Pmode:     \xBA Header:     \xBA Imitate:    \xBA", bar);
    ui::textAt(24, 9, record.printMode == 1 ? "I" : record.printMode == 2 ? "II" : "III", bar);
    ui::textAt(24, 22, optionOn(Option::header) ? " ON  " : " OFF ", bar);
    drawImitateField();
    drawBoxField();
    drawIndicators();
}

void drawImitateField() {
    ui::textAt(24, 36, optionOn(Option::imitate) ? " ON " : " OFF", record.markColor);
}

const char* boxGraphicsText() {
    // Both texts must stay 25 columns wide, so that either one fully covers the other.
    return optionOn(Option::boxGraphics) ? "User Defined Box Graphics"
                                         : "IBM Box Graphics         ";
}

void drawBoxField() {
    ui::textAt(24, 43, boxGraphicsText(), record.markColor);
    // The text fills columns 43 to 67, and the divider follows at 68. The bar's template ends at
    // column 41, so this one is drawn here.
    ui::putAt(24, 68, 0xBA, record.markColor);
}

// A change to one option redraws all five, since the blink option alters cursorColor, which the
// other lit indicators use too.
void drawIndicators() {
    indicator(70, 0x0F, optionOn(Option::blink));
    indicator(72, 0x0E, optionOn(Option::sound));
    indicator(74, 0x11, optionOn(Option::autoAdvance));
    indicator(76, '#', optionOn(Option::lineNumbers));
    indicator(78, 0x15, optionOn(Option::filter));
}

}  // namespace browser
