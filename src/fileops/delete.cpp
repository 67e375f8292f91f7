// Delete: every marked file of the page after one question, or the file
// under the cursor (Alt-D), which stays in the list shown as deleted until
// the next scan.
#include <string>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "fileops/fileops.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace fileops {

namespace {

using settings::record;

constexpr uint8_t warningColor = 0x4E;

uint16_t deletedCount = 0;
platform::StateReset resetDelete([] { deletedCount = 0; });

// The box over the menu bar; the walk's cursor stays where it is.
ui::ProgressBox deleteBox() {
    return {1, 1, 4, 78, record.hiliteColor};
}
void clearBox() {
    deleteBox().open(true);
}

// Y, N or Esc; every other key is read again.
uint8_t answerYesNo() {
    for (;;) {
        const uint8_t ch = ui::toUpper(platform::keyChar(ui::readKey()));
        if (ch == 'Y' || ch == 'N' || ch == 0x1B) return ch;
    }
}

void clearPromptRow(int fromCol, uint8_t attr) {
    for (int col = fromCol; col <= 78; ++col) platform::cellAt(1, col) = {' ', attr};
}

}  // namespace

browser::Redraw deleteMarkedFiles() {
    const ui::KeptCursor start = ui::keepCursor();
    const uint8_t savedAttr = ui::screen.textAttr;
    deletedCount = 0;
    bool tried = false;

    ui::screen.textAttr = record.hiliteColor;
    ui::setWindow(1, 1, 4, 78);
    ui::saveWindow();
    ui::screen.textAttr = record.cursorColor;
    ui::drawFrame();
    ui::textAt(3, 3, "DELETE ALL OF THE MARK FILES !!!   (y/n)", record.hiliteColor);
    ui::beep();
    ui::beep();
    if (answerYesNo() != 'Y') {
        ui::setWindow(1, 1, 4, 78);
        ui::restoreWindow();
        ui::putCursorBack(start);
        ui::screen.textAttr = savedAttr;
        return browser::Redraw::none;
    }

    ui::gotoRC(browser::listFirstRow, 1);
    browser::readCellName();
    while (browser::findNextMarked()) {
        clearBox();
        const std::string text = std::string(" DELETING FILE ...") + browser::cells.currentName +
                                 " Press [Esc] to abort";
        deleteBox().text(2, 6, text.c_str());
        platform::Key key = 0;
        if (ui::peekKey(key)) {
            ui::flushKeys();
            if (key == platform::keys::esc) break;
        }
        if (dos::deleteEntry(browser::cells.currentEntry) == dos::ok) ++deletedCount;
        tried = true;
        browser::toggleMark();
        browser::paintCell(record.normalColor);
        browser::nextCell();
    }

    clearBox();
    deleteBox().number(3, 6, deletedCount, 3);
    deleteBox().text(3, 9, " File(s) Deleted.");
    for (int i = 0; i < 15; ++i) ui::shortDelay();
    ui::setWindow(1, 1, 4, 78);
    ui::restoreWindow();
    ui::putCursorBack(start);
    ui::screen.textAttr = savedAttr;
    // The deleted files leave the list when the directory is read again,
    // and every other mark with them.
    return tried ? browser::Redraw::full : browser::Redraw::none;
}

void deleteFileUnderCursor() {
    browser::readCellName();
    const ui::KeptCursor cell = ui::keepCursor();
    const uint8_t savedAttr = ui::screen.textAttr;

    clearPromptRow(1, warningColor);
    ui::textAt(1, 8, " DELETE this FILE?  (y/n) ", warningColor);
    ui::textAt(1, 51, browser::cells.currentName, warningColor);
    bool deleted = false;
    if (answerYesNo() == 'Y') {
        clearPromptRow(10, warningColor);
        ui::textAt(1, 8, " DELETING FILE ...", warningColor);
        deleted = dos::deleteEntry(browser::cells.currentEntry) == dos::ok;
        if (!deleted) {
            ui::textAt(1, 9, "File NOT Deleted.  ", warningColor);
            for (int i = 0; i < 5; ++i) ui::beep();
            // Long enough to be read before the row is blanked.
            for (int i = 0; i < 10; ++i) ui::shortDelay();
        }
    }
    clearPromptRow(1, browser::cells.infoDisplayOn ? warningColor : record.listColor);
    ui::screen.textAttr = savedAttr;
    ui::putCursorBack(cell);
    // Only the status character changes: the cell's colours stay until it
    // is next painted.
    if (deleted) platform::cellAt(cell.row, cell.col + 12).ch = browser::statusDeleted;
}

}  // namespace fileops
