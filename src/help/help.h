// The help screens.
#pragma once

#include <cstdint>

#include "ui/modal.h"

namespace help {

struct HelpState {
    // The key-reference box to show: 2 Ctrl-keys, 3 mouse, anything else
    // Alt-keys. Set just before a box opens; back at 0 when it closes.
    uint8_t helpScreenChoice = 0;
};
extern HelpState state;

// The Help menu (stays open after a screen until Esc, Q or a sideways walk).
ui::Outcome helpMenu();
// The page of file-list keys.
void showMainHelp();
// The key-reference box chosen by helpScreenChoice.
void showKeyHelp();
// The boxes as the file list opens them: Ctrl-A, Alt-A, F10.
void ctrlKeysScreen();
void altKeysScreen();
void mouseHelpScreen();

}  // namespace help
