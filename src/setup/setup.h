// The settings screens.
#pragma once

namespace setup {
// The Set menu; may set browser::loop.redrawRequest.
void setMenu();
// Alt-F: bit 7 of cursorColor, with its status-bar indicator.
void toggleCursorBlink();
// Alt-C.
void colorSetup();
}  // namespace setup
