// The main screen's frame: the title screen, the path line, the menu bar,
// and the texts of DOS errors.
#pragma once

#include <cstdint>

namespace browser {

// What the main screen needs after a command.
enum class Redraw : uint8_t {
    none,   // as it is
    decor,  // the menu bar, the decorations and the path line again
    full,   // everything, the directory scanned anew
};

void titleScreen();
void drawMenuBar();
void writePathLine();
// The text for the last DOS error, or nullptr.
const char* dosErrorMessage();

}  // namespace browser
