// Clicks on the main screen: the menu bar, the status bar's options and the
// file cells.
#include "browser/clicks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
using ui::mouseState;

// pointAt takes the column first and then the row, the other way round from gotoRC and cellAt. Its
// optional third argument is the button, where 2 is the right one.
class MainClicks : public MouseMachineTest {};

TEST_F(MainClicks, MenuBarClickGivesTheItemsLetter) {
    // Each separator column belongs to the item on its right.
    const struct {
        // The first and last column of each item are tried, so a shift by one column shows up: 7
        // still gives V and 8 already gives P.
        int col;
        uint8_t letter;
    } cases[] = {{1, 'V'},  {7, 'V'},  {8, 'P'},  {15, 'P'}, {16, 'F'}, {22, 'F'},
                 {23, 'R'}, {37, 'R'}, {38, 'X'}, {47, 'X'}, {48, 'D'}, {53, 'D'},
                 {54, 'S'}, {60, 'S'}, {61, 'H'}, {67, 'H'}, {68, 'Q'}, {78, 'Q'}};
    for (const auto& c : cases) {
        pointAt(c.col, 3);
        EXPECT_EQ(browser::menuBarHit(), c.letter) << "column " << c.col;
    }
    pointAt(10, 3, 2);
    EXPECT_EQ(browser::menuBarHit(), 0) << "the right button opens nothing";
    pointAt(10, 5);
    EXPECT_EQ(browser::menuBarHit(), 0) << "below the bar";
    // With the buttons reversed the physical right button selects on the bar.
    record.mouseButtonsReversed = 1;
    pointAt(10, 3, 2);
    EXPECT_EQ(browser::menuBarHit(), 'P');
}

TEST_F(MainClicks, StatusBarClickTogglesTheOptionUnderThePointer) {
    using R = settings::SettingsRecord;
    // Each case applies its change to a copy of the default settings. An empty change stands for a
    // gap between two options, where a click must leave everything as it was.
    const struct {
        int col;
        void (*change)(R&);
    } cases[] = {
        {1, [](R& r) { r.printMode = 2; }},
        {12, [](R& r) { r.printMode = 2; }},
        {13, [](R&) {}},
        {14, [](R& r) { r.headerOff = 1; }},
        {26, [](R& r) { r.headerOff = 1; }},
        {27, [](R&) {}},
        {28, [](R& r) { r.imitateOn = 1; }},
        {41, [](R&) {}},
        {42, [](R& r) { r.userBoxGraphicsOn = 1; }},
        {68, [](R& r) { r.userBoxGraphicsOn = 1; }},
        {69, [](R&) {}},
        {72, [](R& r) { r.soundOff = 1; }},
        {73, [](R&) {}},
        {74, [](R& r) { r.autoMarkAdvance = 1; }},
        {70, [](R& r) { r.cursorColor ^= 0x80; }},
        {76, [](R& r) { r.lineNumbersOn = 1; }},
        {78, [](R& r) { r.filterOn = 0; }},
    };
    for (const auto& c : cases) {
        // Back to the defaults for each column, so that a toggle always starts from the same state
        // and the cases don't build on each other.
        record = R{};
        R expected = record;
        c.change(expected);
        ui::gotoRC(5, 1);
        // The release is given to the machine ahead of the call, because statusBarHit doesn't
        // return before the button is up.
        m.release();
        pointAt(c.col, 24);
        browser::statusBarHit();
        // The whole record is compared, so a click that sets the right option but disturbs another
        // one fails too.
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << "column " << c.col;
        EXPECT_EQ(mouseState.anyButton, 0) << "waits for the release";
        EXPECT_EQ(ui::screen.cursorRow, 5);
        EXPECT_EQ(ui::screen.cursorCol, 1);
    }
    // The print mode goes round 1, 2, 3, 1.
    record.printMode = 3;
    m.release();
    pointAt(5, 24);
    browser::statusBarHit();
    EXPECT_EQ(record.printMode, 1);
}

// Six cells on row 5 and one on row 6; the cursor on the second cell.
void drawCells() {
    // Only the characters are written over this background. The cells keep the normal colour until
    // paintCell colours the one under the cursor as the selection.
    fillScreen(' ', record.normalColor);
    const char* names[] = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"};
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; names[i][k]; ++k) platform::cellAt(5, 1 + 13 * i + k).ch = names[i][k];
    }
    // One character is enough to make a cell count as filled; the other cells of row 6 stay empty.
    platform::cellAt(6, 1).ch = 'G';
    ui::gotoRC(5, 14);
    browser::paintCell(record.cursorColor);
}

TEST_F(MainClicks, ClickOnAFileCellSnapsToItsStart) {
    // A click anywhere in a cell, its status column included, goes to the cell's first column: 26
    // gives 14, and 78 gives 66. The result is true only when the click lands on the cell that was
    // selected already, here the one at column 14.
    const struct {
        int col, row;
        int cursorCol, cursorRow;
        bool second;
    } cases[] = {
        {1, 5, 1, 5, false},   {13, 5, 1, 5, false},  {14, 5, 14, 5, true},  {26, 5, 14, 5, true},
        {27, 5, 27, 5, false}, {52, 5, 40, 5, false}, {66, 5, 66, 5, false}, {78, 5, 66, 5, false},
        {5, 6, 1, 6, false},   {20, 6, 14, 5, false},  // an empty cell keeps the selection
        {30, 4, 14, 5, false},                         // the menu bar's border is no cell
    };
    for (const auto& c : cases) {
        // Drawn again for each case, since the click before may have moved the cursor and the
        // highlight.
        drawCells();
        pointAt(c.col, c.row);
        bool second = browser::fileCellHit();
        EXPECT_EQ(second, c.second) << c.col << "," << c.row;
        EXPECT_EQ(ui::screen.cursorCol, c.cursorCol) << c.col << "," << c.row;
        EXPECT_EQ(ui::screen.cursorRow, c.cursorRow) << c.col << "," << c.row;
        EXPECT_EQ(attrAt(c.cursorRow, c.cursorCol), record.cursorColor);
        // Offset 12 is the status column, so this checks that the highlight covers the cell to its
        // end.
        EXPECT_EQ(attrAt(c.cursorRow, c.cursorCol + 12), record.cursorColor);
        if (c.cursorCol != 14) {
            // When the selection moves, the cell it left must lose the highlight, or two cells
            // would look selected.
            EXPECT_EQ(attrAt(5, 14), record.normalColor);
        }
    }
}

}  // namespace
