// A screen of text over whatever is shown (a help page, the viewer): the
// region is saved and blanked, drawn, run until its handler leaves, and
// given back as it was, the screen state with it.
#pragma once

#include <cstdint>

#include "ui/input.h"
#include "ui/modal.h"

namespace ui {

struct TextScreen {
    uint8_t top, left, bottom, right;
    uint8_t attr;    // the region's colour as it is saved (and blanked)
    void (*draw)();  // the screen's text, once the region is saved
    // Each input in turn. Without one it is a reference screen: the first
    // key or click closes it, and a click is over before anything below
    // sees it.
    Outcome (*handle)(const Input& input) = nullptr;
    InputRules rules{};
};

// Hides the pointer while the screen is drawn and shows it again when the
// screen is gone.
Outcome runTextScreen(const TextScreen& textScreen);

}  // namespace ui
