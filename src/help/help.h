// The help screens.
#pragma once

#include "ui/modal.h"

namespace help {
// The Help menu (stays open after a screen until Esc, Q or a sideways walk).
ui::Outcome helpMenu();
void ctrlKeysScreen();
void altKeysScreen();
void mouseHelpScreen();
}  // namespace help
