// The main screen's frame: the title screen, the path line, the menu bar,
// and the texts of DOS errors.
#pragma once

#include <cstdint>
#include <string>

namespace browser {

// What the main screen needs after a command.
enum class Redraw : uint8_t {
    none,   // as it is
    decor,  // the menu bar, the decorations and the path line again
    full,   // everything, the directory scanned anew
};

void titleScreen();
void drawMenuBar();
// The path line on the top border, " QUILLMARK V5.2 " and "PATH:" with
// the current drive and directory, and the frame's joint above the
// information line's divider where the path leaves it free.
void writePathLine();
// The text from "PATH:" on, within its room (columns 24-78).
std::string pathLineText();
constexpr int pathLineColumn = 24, pathLineLastColumn = 78, frameJointColumn = 38;
// The text for the last DOS error, or nullptr.
const char* dosErrorMessage();

}  // namespace browser
