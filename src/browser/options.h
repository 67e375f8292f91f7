// The options shown on the status bar: one table row each, through which
// every hot key, status-bar click, menu and settings screen changes and
// draws them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace browser {

enum class Option : uint8_t {
    printMode,
    header,
    imitate,
    boxGraphics,
    blink,
    sound,
    autoAdvance,
    lineNumbers,
    filter,
};

// Whether the status bar shows the option as on (the print mode: always).
bool optionOn(Option option);
// Turns the option over (the print mode steps on, as cyclePrintMode) and
// shows it on the status bar. A toggle always changes what the bar shows,
// whatever value a damaged settings file left in the field.
void changeOption(Option option);
// F1-F3: the print mode, shown on the status bar.
void setPrintMode(uint8_t mode);
// The print mode F1, F2 or F3 stands for; 0 for any other key.
uint8_t printModeOfKey(platform::Key key);
// 1, 2, 3, 1, ...: the byte goes up by one and anything above 3 becomes 1
// (so 255 wraps to 0 first).
uint8_t cyclePrintMode(uint8_t mode);
// The option whose status-bar field holds this column.
std::optional<Option> optionAtColumn(int col);

// Alt-F: bit 7 of cursorColor.
void toggleCursorBlink();
// Ctrl-N: line numbers, with the notice that says which.
void toggleLineNumbers();

// The status bar and its fields. Each gives the cursor, colour and window
// back as it found them, so it may be drawn under an open box.
void drawStatusBar();
void drawImitateField();
void drawBoxField();
// The indicators, each in cursorColor while on, menuColor while off.
void drawIndicators();
// The box-graphics field's words, 25 columns.
const char* boxGraphicsText();

}  // namespace browser
