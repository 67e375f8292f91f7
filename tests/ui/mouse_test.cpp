/*
 * Runs the mouse code against the test machine's driver: button mapping, hits in an open pull-down
 * menu, pointer range, pixel-to-cell conversion, scroll delay, and a machine with no mouse. Tests
 * set up the shared settings record, mouseState, ui::screen and ui::menus, move or click the
 * simulated mouse, then compare those globals or a returned hit. State carries over between table
 * rows, so their order can matter.
 */
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/clicks.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
using ui::mouseState;

class Mouse : public MouseMachineTest {};

TEST_F(Mouse, ButtonsFollowTheSwapSetting) {
    // raw is a bit mask: 1 is the physical left button, 2 the right, 4 the middle. Middle alone
    // gives rightButton 2, so only the value 1 means a right click.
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
    // Called only to take the press counts left by the loop, so that the press and release at
    // column 20 is the one counted below.
    platform::mouseDriverPresses(0);
    platform::mouseDriverPresses(1);
    platform::mouseEvent(20, 4, 2);
    platform::mouseEvent(20, 4, 0);
    ui::readButtonPresses();
    EXPECT_EQ(mouseState.leftButton, 1);
    EXPECT_EQ(mouseState.rightButton, 0);
    // With the buttons reversed the physical right button is the left one.
    pointAt(10, 3, 2);
    EXPECT_EQ(mouseState.leftButton, 1);
    EXPECT_EQ(mouseState.rightButton, 0);
}

TEST_F(Mouse, ClickInAPullDownMenu) {
    // The File menu: frame columns 15 and 45, items on rows 7, 9, 11, 13.
    fillScreen(' ', ui::screen.menuColor);
    ui::setWindow(4, 16, 15, 45);
    ui::menus.menuItem = 1;
    ui::menus.menuItemRow = 7;
    ui::gotoRC(7, 0);
    ui::highlightRow(record.hiliteColor);
    // Pixels, 8 to a cell: 120 / 8 is column 15, 104 / 8 is row 13.
    mouseState.mouseXMin = 120, mouseState.mouseXMax = 360;
    mouseState.mouseYMin = 56, mouseState.mouseYMax = 104;
    ui::setMouseRange();
    // -1 and -2 are the left and right borders, 0 is a row between items, and items number (row -
    // 7) / 2 + 1. Row 9 must stay last: the checks after the loop expect item 2 highlighted.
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
    // Pixel 100 is 12.5 cells and comes out as 13, and x 0 still gives column 1.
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
    // Below speed 100 the sleep is (101 - speed) * 2000 * 5 / 6 microseconds, so 75 gives 43333;
    // speed 100 sleeps not at all.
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

TEST_F(Mouse, NoDriverNoMouseSteps) {
    m.hasMouse = false;
    ui::resetMouse();
    EXPECT_EQ(mouseState.mousePresent, 0);
    platform::mouse.buttons = 1;  // nothing could ever release it
    ui::waitButtonsUp();
    ui::readMouse();
    EXPECT_EQ(mouseState.anyButton, 0);
    // A left click on row 3 (24 / 8) is faked, yet without a driver it must not count as a hit.
    mouseState.leftButton = 1;
    mouseState.mouseY = 24;
    EXPECT_EQ(browser::menuBarHit(), 0);
}

}  // namespace
