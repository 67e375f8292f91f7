/*
 * Runs one text region from save to restore, with the pointer hidden for the drawing and again for
 * the restore.
 */
#include "ui/text_screen.h"

#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace ui {

Outcome runTextScreen(const TextScreen& s) {
    KeepScreen kept;
    hideMouse();
    // Set before saveWindow, which blanks the region in this colour.
    screen.textAttr = s.attr;
    setWindow(s.top, s.left, s.bottom, s.right);
    saveWindow();
    if (s.draw) s.draw();
    showMouse();
    Outcome outcome = Outcome::close();
    if (s.handle) {
        outcome = runScreen(s.handle, s.rules);
    } else {
        waitButtonsUp();
        flushKeys();
        waitKeyOrClick();
        waitButtonsUp();
    }
    hideMouse();
    restoreWindow();
    showMouse();
    return outcome;
}

}  // namespace ui
