#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
using ui::mouseState;

class Mouse : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        ui::resetMouse();
        ui::mouseFullRange();
    }
    // The pointer on a cell with these raw buttons, as the driver reports it.
    static void pointAt(int col, int row, uint8_t buttons = 1) {
        platform::mouseEvent(col, row, buttons);
        ui::readMouse();
    }
};

TEST_F(Mouse, MenuBarClickGivesTheItemsLetter) {
    // Each separator column belongs to the item on its right.
    const struct {
        int col;
        uint8_t letter;
    } cases[] = {{1, 'V'},  {7, 'V'},  {8, 'P'},  {15, 'P'}, {16, 'F'}, {22, 'F'},
                 {23, 'R'}, {37, 'R'}, {38, 'X'}, {47, 'X'}, {48, 'D'}, {53, 'D'},
                 {54, 'S'}, {60, 'S'}, {61, 'H'}, {67, 'H'}, {68, 'Q'}, {78, 'Q'}};
    for (const auto& c : cases) {
        pointAt(c.col, 3);
        EXPECT_EQ(ui::menuBarHit(), c.letter) << "column " << c.col;
    }
    pointAt(10, 3, 2);
    EXPECT_EQ(ui::menuBarHit(), 0) << "the right button opens nothing";
    pointAt(10, 5);
    EXPECT_EQ(ui::menuBarHit(), 0) << "below the bar";
}

TEST_F(Mouse, ButtonsFollowTheSwapSetting) {
    const struct {
        uint8_t reversed, raw;
        uint16_t left, right;
    } cases[] = {
        {0, 1, 1, 0}, {0, 2, 0, 1}, {0, 4, 0, 2},  // a middle button is no right click
        {1, 1, 0, 1}, {1, 2, 1, 0}, {0, 3, 1, 1},
    };
    for (const auto& c : cases) {
        record.mouseButtonsReversed = c.reversed;
        pointAt(10, 10, c.raw);
        EXPECT_EQ(mouseState.leftButton, c.left) << int(c.reversed) << "/" << int(c.raw);
        EXPECT_EQ(mouseState.rightButton, c.right) << int(c.reversed) << "/" << int(c.raw);
        EXPECT_EQ(mouseState.anyButton, c.left + c.right);
        platform::mouseEvent(10, 10, 0);
    }
    // A press already over still counts, swapped as well.
    record.mouseButtonsReversed = 1;
    platform::mouseDriverPresses(0);
    platform::mouseDriverPresses(1);
    platform::mouseEvent(20, 4, 2);
    platform::mouseEvent(20, 4, 0);
    ui::readButtonPresses();
    EXPECT_EQ(mouseState.leftButton, 1);
    EXPECT_EQ(mouseState.rightButton, 0);
    // With the buttons reversed the physical right button selects on the bar.
    pointAt(10, 3, 2);
    EXPECT_EQ(ui::menuBarHit(), 'P');
}

TEST_F(Mouse, StatusBarClickTogglesTheOptionUnderThePointer) {
    using R = settings::SettingsRecord;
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
        record = R{};
        R expected = record;
        c.change(expected);
        ui::gotoRC(5, 1);
        m.release();
        pointAt(c.col, 24);
        ui::statusBarHit();
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << "column " << c.col;
        EXPECT_EQ(mouseState.anyButton, 0) << "waits for the release";
        EXPECT_EQ(ui::screen.cursorRow, 5);
        EXPECT_EQ(ui::screen.cursorCol, 1);
    }
    // The print mode goes round 1, 2, 3, 1.
    record.printMode = 3;
    m.release();
    pointAt(5, 24);
    ui::statusBarHit();
    EXPECT_EQ(record.printMode, 1);
}

// Six cells on row 5 and one on row 6; the cursor on the second cell.
void drawCells() {
    fillScreen(' ', record.normalColor);
    const char* names[] = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"};
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; names[i][k]; ++k) platform::cellAt(5, 1 + 13 * i + k).ch = names[i][k];
    }
    platform::cellAt(6, 1).ch = 'G';
    ui::gotoRC(5, 14);
    browser::paintCell(record.cursorColor);
}

TEST_F(Mouse, ClickOnAFileCellSnapsToItsStart) {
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
        drawCells();
        pointAt(c.col, c.row);
        bool second = ui::fileCellHit();
        EXPECT_EQ(second, c.second) << c.col << "," << c.row;
        EXPECT_EQ(ui::screen.cursorCol, c.cursorCol) << c.col << "," << c.row;
        EXPECT_EQ(ui::screen.cursorRow, c.cursorRow) << c.col << "," << c.row;
        EXPECT_EQ(attrAt(c.cursorRow, c.cursorCol), record.cursorColor);
        EXPECT_EQ(attrAt(c.cursorRow, c.cursorCol + 12), record.cursorColor);
        if (c.cursorCol != 14) {
            EXPECT_EQ(attrAt(5, 14), record.normalColor);
        }
    }
}

TEST_F(Mouse, ClickInAPullDownMenu) {
    // The File menu: frame columns 15 and 45, items on rows 7, 9, 11, 13.
    fillScreen(' ', ui::screen.menuColor);
    ui::setWindow(4, 16, 15, 45);
    ui::menus.menuItem = 1;
    ui::menus.menuItemRow = 7;
    ui::gotoRC(7, 0);
    ui::highlightRow(record.hiliteColor);
    mouseState.mouseXMin = 120, mouseState.mouseXMax = 360;
    mouseState.mouseYMin = 56, mouseState.mouseYMax = 104;
    ui::setMouseRange();
    const struct {
        int col, row, result;
    } cases[] = {{15, 9, -1}, {45, 9, -2}, {30, 8, 0}, {30, 13, 4}, {30, 9, 2}};
    for (const auto& c : cases) {
        pointAt(c.col, c.row);
        EXPECT_EQ(ui::menuMouseHit(), c.result) << c.col << "," << c.row;
    }
    EXPECT_EQ(ui::menus.menuItem, 2);
    EXPECT_EQ(attrsText(7, 16, 3, 29, {{ui::screen.menuColor, '.'}, {record.hiliteColor, '#'}}),
              std::string(29, '.') + "\n" + std::string(29, '.') + "\n" + std::string(29, '#'));
}

TEST_F(Mouse, RangeAndPointerPositions) {
    EXPECT_EQ(platform::mouse.x, 16) << "full range leaves the pointer at column 2, row 3";
    EXPECT_EQ(platform::mouse.y, 24);
    platform::mouseEvent(0, 0, 0);
    EXPECT_EQ(platform::mouse.x, 8);
    EXPECT_EQ(platform::mouse.y, 24);
    ui::mouseHome();
    EXPECT_EQ(platform::mouse.x, 8);
    EXPECT_EQ(platform::mouse.y, 40);
    const struct {
        uint16_t x, y;
        int row, col;
    } cases[] = {
        {0, 0, 0, 1}, {8, 8, 0, 1}, {16, 40, 5, 2}, {100, 100, 13, 13}, {624, 192, 24, 78}};
    for (const auto& c : cases) {
        mouseState.mouseX = c.x;
        mouseState.mouseY = c.y;
        ui::mouseToText();
        EXPECT_EQ(ui::screen.cursorRow, c.row) << c.x << "," << c.y;
        EXPECT_EQ(ui::screen.cursorCol, c.col) << c.x << "," << c.y;
    }
}

TEST_F(Mouse, ScrollDelayFollowsTheSpeed) {
    const struct {
        uint8_t speed;
        uint64_t micros;
    } cases[] = {{100, 0}, {75, 26 * 2000 * 5 / 6}, {0, 101 * 2000 * 5 / 6}};
    for (const auto& c : cases) {
        m.sleptMicros = 0;
        record.mouseScrollSpeed = c.speed;
        ui::scrollDelay();
        EXPECT_EQ(m.sleptMicros, c.micros) << int(c.speed);
    }
}

TEST_F(Mouse, ScrollSpeedEntry) {
    const struct {
        const char* typed;
        uint8_t speed;
        int beeps;
    } cases[] = {
        {"42\r", 42, 0}, {"250\r", 100, 0}, {"abc\r", 75, 1}, {"\r", 75, 0}, {"9\x1b", 75, 0}};
    for (const auto& c : cases) {
        record.mouseScrollSpeed = 75;
        m.beeps = 0;
        fillScreen('.', 0x07);
        std::string before = screenText(10, 20, 6, 41);
        m.type(c.typed);
        ui::setScrollSpeed();
        EXPECT_EQ(record.mouseScrollSpeed, c.speed) << c.typed;
        EXPECT_EQ(m.beeps, c.beeps) << c.typed;
        EXPECT_EQ(screenText(10, 20, 6, 41), before) << "the screen under the box comes back";
    }
}

TEST_F(Mouse, ScrollSpeedBoxAsDrawn) {
    std::string seen;
    m.then([&] { seen = screenText(10, 20, 6, 41); }).type("\r");
    ui::setScrollSpeed();
    EXPECT_EQ(seen,
              "╔═══════════════════════════════════════╗\n"
              "║    Enter mouse scroll speed (0-100)   ║\n"
              "║                                       ║\n"
              "║                                       ║\n"
              "║    Set at:  75                        ║\n"
              "╚═══════════════════════════════════════╝");
}

TEST_F(Mouse, NoDriverNoMouseSteps) {
    m.hasMouse = false;
    ui::resetMouse();
    EXPECT_EQ(mouseState.mousePresent, 0);
    platform::mouse.buttons = 1;  // nothing could ever release it
    ui::waitButtonsUp();
    ui::readMouse();
    EXPECT_EQ(mouseState.anyButton, 0);
    mouseState.leftButton = 1;
    mouseState.mouseY = 24;
    EXPECT_EQ(ui::menuBarHit(), 0);
}

}  // namespace
