// The help screens.
#pragma once

namespace help {
// The Help menu (stays open after a screen until Esc, Q or a sideways switch).
void helpMenu();
void ctrlKeysScreen();
void altKeysScreen();
void mouseHelpScreen();
}  // namespace help
