// The settings screens, and the mouse's own settings.
#pragma once

#include "browser/frame.h"
#include "ui/modal.h"

namespace setup {

struct SetMenuResult {
    ui::Outcome outcome;
    // The colour setup ran from the menu: the main screen is drawn anew.
    browser::Redraw redraw = browser::Redraw::none;
};
// The Set menu.
SetMenuResult setMenu();
// Alt-C.
browser::Redraw colorSetup();

// Ctrl-B: swaps the buttons, with the notice that says which way.
void toggleMouseButtons();
// Ctrl-S: asks for the scroll speed of a held button.
void setScrollSpeed();

}  // namespace setup
