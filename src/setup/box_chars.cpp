// The box-character editor: the twelve characters a printer without the IBM
// line-drawing set prints instead, asked for one by one. Each answer is kept
// as it is given, so leaving with Esc undoes nothing.
#include "print/box.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace setup {

namespace {

using settings::record;

constexpr int shapeRow = 13, answerRow = 15, answerCol = 30;

// Asks for one character over the one shown; false when Esc was pressed.
bool askCharacter(uint8_t& entry) {
    ui::putAt(answerRow, answerCol, entry, ui::screen.textAttr);
    ui::gotoRC(answerRow, answerCol);
    ui::LineBuffer answer;
    answer.capacity = 1;
    ui::readLine(answer);
    if (answer.count == 255) return false;
    if (answer.count == 1) entry = static_cast<uint8_t>(answer.text[0]);
    return true;
}

}  // namespace

void boxCharEditor() {
    ui::KeepScreen kept;
    ui::screen.textAttr = record.normalColor;
    ui::setWindow(12, 5, 17, 50);
    ui::saveWindow();
    ui::drawFrame();
    ui::screen.windowLeft = 7;
    ui::gotoRC(shapeRow, 7);
    ui::writeText("Change IBM Character");
    ui::gotoRC(answerRow, 7);
    ui::writeText("                 to:");
    ui::showCursor();

    bool going = true;
    for (int i = 0; going && i < 11; ++i) {
        ui::putAt(shapeRow, answerCol, print::ibmBoxChars[i], ui::screen.textAttr);
        going = askCharacter(record.userBoxChars[i]);
    }
    if (going) {
        // The twelfth stands for every other character from 127 up.
        ui::screen.windowLeft = answerCol;
        ui::gotoRC(shapeRow, answerCol);
        ui::writeText("Other characters\r       above 127");
        askCharacter(record.userBoxChars[11]);
    }
    ui::restoreWindow();
    ui::hideCursor();
}

}  // namespace setup
