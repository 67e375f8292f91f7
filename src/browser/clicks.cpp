// Clicks on the main screen turned into what the keys would do there.
#include "browser/clicks.h"

#include "browser/cells.h"
#include "browser/filelist.h"
#include "browser/options.h"
#include "settings/settings.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace browser {

namespace {

using ui::mouseState;

// Cell origins of the file list, left to right.
constexpr int cellColumns[6] = {1, 14, 27, 40, 53, 66};

bool cellEmpty() {
    return static_cast<uint8_t>(cells.currentName[0]) <= ' ';
}

}  // namespace

uint8_t menuBarHit() {
    if (!mouseState.mousePresent || mouseState.leftButton != 1 || mouseState.mouseY > 24) return 0;
    // Right edge (driver units) of each item; a separator column belongs to
    // the item on its right.
    static constexpr struct {
        uint16_t upTo;
        uint8_t letter;
    } items[] = {{56, 'V'},  {120, 'P'}, {176, 'F'}, {296, 'R'}, {376, 'X'},
                 {424, 'D'}, {480, 'S'}, {536, 'H'}, {624, 'Q'}};
    for (const auto& item : items)
        if (mouseState.mouseX <= item.upTo) return item.letter;
    return 0;
}

bool statusBarHit() {
    if (!mouseState.mousePresent || mouseState.leftButton != 1 || mouseState.mouseY < 192)
        return false;
    const ui::KeptCursor cursor = ui::keepCursor();
    const std::optional<Option> option = optionAtColumn(mouseState.mouseX / 8);
    if (option == Option::lineNumbers)
        toggleLineNumbers();
    else if (option)
        changeOption(*option);
    if (option == Option::blink) {
        // The cursor bar is drawn in the colour that just changed.
        ui::putCursorBack(cursor);
        paintCell(settings::record.cursorColor);
    }
    ui::waitButtonsUp();
    drawStatusBar();
    ui::putCursorBack(cursor);
    return option.has_value();
}

bool fileCellHit() {
    if (!mouseState.mousePresent) return false;
    const ui::KeptCursor old = ui::keepCursor();
    paintCell(settings::record.normalColor);
    ui::mouseToText();
    bool found = false;
    if (ui::screen.cursorRow > 4 && ui::screen.cursorRow <= listLastRow) {
        int column = cellColumns[5];
        for (int i = 1; i < 6; ++i) {
            if (ui::screen.cursorCol < cellColumns[i]) {
                column = cellColumns[i - 1];
                break;
            }
        }
        ui::screen.cursorCol = static_cast<uint8_t>(column);
        ui::setCursor();
        readCellName();
        found = !cellEmpty();
    }
    if (!found) {
        ui::putCursorBack(old);
        readCellName();
    }
    ui::setCursor();
    paintCell(settings::record.cursorColor);
    return found && ui::screen.cursorRow == old.row && ui::screen.cursorCol == old.col;
}

}  // namespace browser
