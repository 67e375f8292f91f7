// The printer-code editor: the eight control-code slots on one overview,
// each retyped as decimal byte values in a box of its own. Every byte takes
// effect as it is entered.
#include <cstdint>

#include "platform/machine.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "ui/text_screen.h"

namespace setup {

namespace {

using settings::record;

// A slot holds up to nine codes and the 0xFF that ends them.
constexpr int maxCodes = 9;
constexpr uint8_t endOfCode = 0xFF;

struct CodeSlot {
    uint8_t key;  // the hot letter on the overview
    uint8_t* bytes;
    const char* label;  // in the entry box
};

// In overview order, which is also the order of the entry boxes' rows.
CodeSlot slots[] = {
    {'I', record.initCode, "Initializing code:          "},
    {'F', record.formLengthCode, "Formlenght (lines):         "},
    {'S', record.skipPerfCode, "Skip Perf (# lines to skip) "},
    {'R', record.releaseSkipPerfCode, "Release skip perforation    "},
    {'P', record.picaCode, "Pica (normal)               "},
    {'C', record.compressCode, "Compress mode               "},
    {'N', record.nlqCode, "NLQ                         "},
    {'E', record.endCode, "End (send at end of print)  "},
};

constexpr int overviewRow = 10, overviewCol = 49;

// The first letter of each line is its key.
constexpr const char* overviewText =
    "PRESS HIGHLIGHTED LETTER OF PRINTER CODE TO ADJUST\r\r"
    "\x01Initialize code  .................... SET AS:\r"
    "\x01"
    "Formlenght (in lines) --------------- SET AS:\r"
    "\x01Skip perforation (# of lines to skip) SET AS:\r"
    "\x01Release skip perforation ------------ SET AS:\r"
    "\x01Pica (normal) ....................... SET AS:\r"
    "\x01"
    "Compress mode ----------------------- SET AS:\r"
    "\x01Nlq (near letter quality) ........... SET AS:\r"
    "\x01"
    "End code ---------------------------- SET AS:";

void drawOverview() {
    ui::KeepScreen kept;
    ui::screen.textAttr = ui::screen.menuColor;
    ui::drawFrame();
    ui::screen.textAttr = record.normalColor;
    ui::screen.windowLeft = 3;
    ui::gotoRC(8, 3);
    ui::writeText(overviewText);
    showCodeOverview();
}

// Esc leaves the box at once: no end mark is written, so the old bytes after
// the new ones still count.
void editCodeSlot(uint8_t* slot, const char* label, int top) {
    ui::KeepScreen kept;
    uint8_t* writePoint = slot;
    ui::setWindow(top, 3, top + 6, 69);
    ui::screen.textAttr = record.hiliteColor;
    ui::saveWindow();
    ui::drawFrame();

    ui::gotoRC(top + 1, 5);
    for (int i = 0; i < 10 && slot[i] != endOfCode; ++i) {
        writeByteValue(slot[i]);
        ui::putCell(' ');
        ++ui::screen.cursorCol;
    }
    ui::screen.windowLeft = 5;
    ui::gotoRC(top + 5, 5);
    ui::writeText(
        "[Enter] on blank string when done.\r"
        "Enter 255 as 1st code to Deselect code to prn");
    ui::gotoRC(top + 2, 5);
    ui::writeText("Enter code #       in decimal for:  ");
    ui::writeText(label);

    int codeIndex = 1, listColumn = 5, entered = 0;
    bool finish = false;
    for (;;) {
        ui::gotoRC(top + 2, 17);
        ui::writeNumber(static_cast<uint32_t>(codeIndex), 2);
        ++codeIndex;
        ui::gotoRC(top + 3, 5);
        ui::writeText("          ");
        ui::gotoRC(top + 3, 5);
        ui::showCursor();
        // Code number 10 has just been shown: the slot is full.
        if (codeIndex > maxCodes + 1) {
            finish = true;
            break;
        }
        ui::numberBuffer.capacity = 3;
        ui::readLine(ui::numberBuffer);
        ui::hideCursor();
        if (ui::numberBuffer.count == 255) break;
        if (ui::numberBuffer.count == 0) {
            finish = entered > 0;
            break;
        }
        uint16_t value = 0;
        if (!ui::parseNumber(value)) {
            // Not a number: nothing is stored and the same code is asked for
            // again.
            --codeIndex;
            continue;
        }
        if (value > 255) {
            ui::beep();
            finish = entered > 0;
            break;
        }
        *writePoint++ = static_cast<uint8_t>(value);
        ++entered;
        ui::gotoRC(top + 4, listColumn);
        writeByteValue(static_cast<uint8_t>(value));
        listColumn += 5;
    }
    ui::hideCursor();
    if (finish) *writePoint = endOfCode;
    // The overview shows what the slot now holds, after Esc as well.
    if (entered > 0) showCodeOverview();
    ui::restoreWindow();
}

ui::Outcome overviewInput(const ui::Input& in) {
    if (in.right()) return ui::Outcome::close();
    if (!in.isKey()) return ui::Outcome::stay();
    const uint8_t ch = in.letter();
    if (ch == 0x1B) return ui::Outcome::close();
    for (int i = 0; i < 8; ++i)
        if (slots[i].key == ch) {
            editCodeSlot(slots[i].bytes, slots[i].label, 11 + i);
            break;
        }
    return ui::Outcome::stay();
}

}  // namespace

void writeByteValue(uint8_t value) {
    ui::writeNumber(value, 3);
}

void showCodeOverview() {
    ui::KeepScreen kept;
    ui::screen.textAttr = record.normalColor;
    for (int s = 0; s < 8; ++s) {
        const int row = overviewRow + s;
        ui::setWindow(row, overviewCol, row, 78);
        ui::clearWindow();
        const uint8_t* bytes = slots[s].bytes;
        // Seven values fit before the frame; a longer code shows its first seven.
        for (int i = 0, col = overviewCol; i < 10 && bytes[i] != endOfCode && col < 77;
             ++i, col += 4) {
            ui::gotoRC(row, col);
            writeByteValue(bytes[i]);
            ui::putCell(' ');
        }
    }
}

void printerCodeEditor() {
    ui::runTextScreen({6, 0, 19, 79, record.normalColor, drawOverview, overviewInput});
    ui::waitButtonsUp();
}

}  // namespace setup
