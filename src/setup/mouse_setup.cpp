// The mouse's own settings: which button is which, and how fast a held
// button repeats.
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace setup {

void toggleMouseButtons() {
    // Flipped before the notice is drawn, so the text names the new state; XOR with 1 turns 0 into
    // 1 and back.
    settings::record.mouseButtonsReversed ^= 1;
    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.normalColor;
    // Fifteen delays of 50 ms keep the notice up for about 0.75 s, with no key needed.
    ui::flashNotice(10, 25, 14, 55, 12, 27,
                    settings::record.mouseButtonsReversed ? " MOUSE BUTTONS REVERSE"
                                                          : "MOUSE BUTTONS SET NORMAL",
                    15);
}

void setScrollSpeed() {
    ui::KeepScreen kept;
    ui::setWindow(10, 20, 15, 60);
    ui::screen.textAttr = settings::record.normalColor;
    ui::saveWindow();
    ui::drawFrame();
    ui::gotoRC(14, 33);
    ui::writeNumber(settings::record.mouseScrollSpeed, 3);
    ui::screen.windowLeft = 25;
    ui::gotoRC(11, 25);
    ui::writeText("Enter mouse scroll speed (0-100)\r\r\rSet at:");
    ui::gotoRC(12, 33);
    ui::showCursor();
    ui::numberBuffer.capacity = 3;
    ui::readLine(ui::numberBuffer);
    ui::hideCursor();
    // Esc (255) and Enter on an empty line (0) both leave the old speed.
    if (ui::numberBuffer.count != 255 && ui::numberBuffer.count != 0) {
        uint16_t value = 0;
        // Three digits allow up to 999, so the value is capped before it is narrowed: 300 becomes
        // 100, where the bare cast would give 44.
        if (ui::parseNumber(value))
            settings::record.mouseScrollSpeed = static_cast<uint8_t>(value > 100 ? 100 : value);
    }
    ui::restoreWindow();
}

}  // namespace setup
