// The settings screens, and the mouse's own settings.
#pragma once

#include <cstdint>

#include "browser/frame.h"
#include "ui/modal.h"

namespace setup {

struct SetMenuResult {
    ui::Outcome outcome;
    // The colour setup ran from the menu: the main screen is drawn anew.
    browser::Redraw redraw = browser::Redraw::none;
};
// The Set menu: stays open while the settings screen runs, and closes by
// itself when the colours changed there.
SetMenuResult setMenu();
// The DEFAULT SETTINGS screen.
void defaultSettingsScreen();
// New copy date: off becomes 2 (on, the caution not yet shown), anything
// else off.
uint8_t toggleNewCopyDate(uint8_t value);

// Alt-C and C on the settings screen: the five screen colours. The main
// screen is drawn anew afterwards.
browser::Redraw colorSetup();
// The eight printer control codes.
void printerCodeEditor();
// The values of all eight codes on the editor's overview.
void showCodeOverview();
// Three columns, right-aligned: "  6", " 27", "255".
void writeByteValue(uint8_t value);
// The twelve characters that stand in for box graphics on the printer.
void boxCharEditor();

// Ctrl-B: swaps the buttons, with the notice that says which way.
void toggleMouseButtons();
// Ctrl-S: asks for the scroll speed of a held button.
void setScrollSpeed();

}  // namespace setup
