/*
 * Checks the text-screen layer: marked text, viewer characters, frames, saved windows,
 * highlighting, scrolling and numbers. A test places the cursor or sets the window, calls the
 * drawing function, then reads characters and attributes back from the simulated video cells.
 * Cursor, window and colour live in the shared ui::screen, so each call starts from what the one
 * before left there.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace {

using namespace qmtest;
using ui::screen;

// The background is dots in 07h while text is written in 1Eh, so a cell that was wrongly touched
// shows up by its character or by its colour.
class Screen : public BareMachineTest {
  protected:
    void SetUp() override {
        BareMachineTest::SetUp();
        fillScreen('.', 0x07);
        screen.textAttr = 0x1E;
    }
};

// One writeText call: where it starts, the block of cells read back (showRow to cols) with its
// expected content, and where the cursor must end. The block may start left of the text, to show
// what was left alone.
struct TextCase {
    const char* what;
    int row, col, windowLeft;
    bool transparent;
    const char* text;
    int showRow, showCol, rows, cols;
    const char* shows;
    int endRow, endCol;
};

// The marker 01h takes no cell of its own: in the second case "a b", a marked space and "c" fill
// five cells, so the cursor ends at column 5. The unmarked space advances the cursor but leaves
// the dot under it.
TEST_F(Screen, WriteTextMarkersCarriageReturnsTransparencyAndRunOn) {
    const TextCase cases[] = {
        {"CR starts each line at the window's left edge", 2, 10, 5, false, "ab\rcd\re", 2, 5, 3, 8,
         ".....ab.\n"
         "cd......\n"
         "e.......",
         4, 6},
        {"spaces keep the old cell while transparent, a marked space does not", 1, 0, 0, true,
         "a b\x01 c", 1, 0, 1, 6, "a.b c.", 1, 5},
        {"FFh and tilde are written as they stand", 1, 0, 0, true, "~\xFF~", 1, 0, 1, 4,
         "~\u00a0~.", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillScreen('.', 0x07);
        screen.windowLeft = static_cast<uint8_t>(c.windowLeft);
        screen.transparentSpaces = c.transparent;
        ui::gotoRC(c.row, c.col);
        ui::writeText(c.text);
        EXPECT_EQ(screenText(c.showRow, c.showCol, c.rows, c.cols), c.shows);
        EXPECT_EQ(screen.cursorRow, c.endRow);
        EXPECT_EQ(screen.cursorCol, c.endCol);
    }
}

// Cells run on in memory, but the cursor is not wrapped: it stays on row 3 and counts 77 + 5 = 82.
// A caller that goes on from there must allow for a column above 79.
TEST_F(Screen, TextPastColumn79RunsOnIntoTheNextRow) {
    ui::gotoRC(3, 77);
    ui::writeText("abcde");
    EXPECT_EQ(screenText(3, 76, 1, 4), ".abc");
    EXPECT_EQ(screenText(4, 0, 1, 3), "de.");
    EXPECT_EQ(screen.cursorRow, 3);
    EXPECT_EQ(screen.cursorCol, 82);
}

TEST_F(Screen, MarkedLetterTakesTheHiliteColourAndTextAttrComesBack) {
    settings::record.hiliteColor = 0x4F;
    ui::gotoRC(0, 0);
    // The marker colours just the one character after it, so "ie" falls back to the normal colour
    // without a closing mark.
    ui::writeText("\x01Vie\x01w");
    EXPECT_EQ(screenText(0, 0, 1, 4), "View");
    EXPECT_EQ(attrsText(0, 0, 1, 4, {{0x4F, 'H'}, {0x1E, 'n'}}), "HnnH");
    EXPECT_EQ(screen.textAttr, 0x1E);
}

TEST_F(Screen, BannerTextShowsLightShadeAsDarkShade) {
    ui::gotoRC(0, 0);
    ui::writeBannerText("\xB0\xB1\xDB");
    EXPECT_EQ(screenText(0, 0, 1, 3), "▓▒█");
}

TEST_F(Screen, ViewCharsCutLongLinesAndExpandTabs) {
    const std::string x75(75, 'x'), dots(80, '.');
    struct Case {
        const char* what;
        std::string bytes;
        std::string row0;
        // -1 leaves the cursor column unchecked.
        int endCol;
    } cases[] = {
        {"a 100-character line shows its first 80",
         std::string(79, 'x') + "yz" + std::string(19, 'w'), std::string(79, 'x') + "y", 80},
        {"a tab below column 72 jumps to the next stop without writing", "ab\tc\t\td",
         "ab......c...............d" + dots.substr(25), 25},
        {"a tab at column 75 shows one blank", x75 + "\t!", x75 + " !...", 77},
        {"a tab at column 80 writes nothing", std::string(80, 'x') + "\t\t!", std::string(80, 'x'),
         -1},
        {"control bytes are dropped, CR returns to column 0", "abc\x07\x1B\rZ",
         "Zbc" + dots.substr(3), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillScreen('.', 0x07);
        screen.cursorRow = 0;
        screen.cursorCol = 0;
        ui::locateCursor();
        for (char b : c.bytes) ui::putViewChar(static_cast<uint8_t>(b));
        EXPECT_EQ(rowText(0), c.row0);
        // Unlike writeText, nothing may spill into the next row.
        EXPECT_EQ(rowText(1), std::string(80, '.'));
        if (c.endCol >= 0) {
            EXPECT_EQ(screen.cursorCol, c.endCol);
        }
    }
}

TEST_F(Screen, FrameLiesOnTheWindowBorder) {
    // The order is top, left, bottom, right, and all four edges belong to the window: 4 rows by 6
    // columns here. The block read back is one cell larger on each side, to show that nothing
    // outside was drawn.
    ui::setWindow(2, 3, 5, 8);
    ui::drawFrame();
    EXPECT_EQ(screenText(1, 2, 6, 8),
              "........\n"
              ".╔════╗.\n"
              ".║....║.\n"
              ".║....║.\n"
              ".╚════╝.\n"
              "........");
    EXPECT_EQ(attrAt(2, 3), 0x1E);
    EXPECT_EQ(screen.cursorRow, 5);
    EXPECT_EQ(screen.cursorCol, 3);
}

TEST_F(Screen, SaveBlanksTheWindowAndRestoreGivesBackCellsAndWindow) {
    // Neighbouring cells differ in letter and colour, so a restore that is off by even one column
    // fails the comparison.
    for (int i = 0; i < 80; ++i)
        platform::cellAt(3, i) = {static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i)};
    const auto before = platform::video.cells;
    ui::setWindow(2, 10, 4, 20);
    ASSERT_TRUE(ui::saveWindow());
    EXPECT_EQ(screenText(2, 10, 3, 11),
              "           \n"
              "           \n"
              "           ");
    EXPECT_EQ(screenText(1, 10, 1, 11), "...........");
    EXPECT_EQ(attrAt(3, 15), 0x1E);
    // Saved windows come back last in, first out, each with its own edges: the first restore gives
    // left edge 12, the second 10.
    ui::setWindow(3, 12, 4, 14);  // a pop-up inside it
    ASSERT_TRUE(ui::saveWindow());
    EXPECT_EQ(ui::savedWindowCount(), 2);
    ASSERT_TRUE(ui::restoreWindow());
    EXPECT_EQ(screen.windowLeft, 12);
    ASSERT_TRUE(ui::restoreWindow());
    EXPECT_EQ(platform::video.cells, before);
    EXPECT_EQ(screen.windowLeft, 10);
    EXPECT_EQ(screen.windowTop, 2);
    EXPECT_EQ(screen.windowRight, 20);
    EXPECT_EQ(screen.windowBottom, 4);
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

TEST_F(Screen, SaveStackHoldsOneFullScreenAndNotTwo) {
    // Sizes count both edges: rows 0 to 22 by 80 columns are 23 * 80 = 1,840 cells, and 25 * 74 =
    // 1,850. Their sum of 3,690 is accepted, while 24 * 80 + 23 * 77 = 3,691 is refused.
    struct Case {
        int top1, left1, bottom1, right1, top2, left2, bottom2, right2;
        bool secondFits;
    } cases[] = {
        {0, 0, 24, 79, 0, 0, 24, 79, false},
        {0, 0, 22, 79, 0, 0, 24, 73, true},   // 1,840 + 1,850 cells: just fits
        {0, 0, 23, 79, 0, 0, 22, 76, false},  // 1,920 + 1,771 cells: one too many
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondFits);
        platform::resetAllState();
        fillScreen('.', 0x07);
        const auto before = platform::video.cells;
        ui::setWindow(c.top1, c.left1, c.bottom1, c.right1);
        ASSERT_TRUE(ui::saveWindow());
        ui::gotoRC(0, 0);
        // Makes the screen under the second window differ from the first screen, so that the two
        // restores can be told apart.
        ui::writeText("first pop-up");
        const auto underSecond = platform::video.cells;
        ui::setWindow(c.top2, c.left2, c.bottom2, c.right2);
        EXPECT_EQ(ui::saveWindow(), c.secondFits);
        // A refused save must neither blank the screen nor add an entry; otherwise the next
        // restore would bring back the wrong window.
        if (!c.secondFits) {
            EXPECT_EQ(platform::video.cells, underSecond);
            EXPECT_EQ(ui::savedWindowCount(), 1);
        } else {
            ASSERT_TRUE(ui::restoreWindow());
            EXPECT_EQ(platform::video.cells, underSecond);
        }
        ASSERT_TRUE(ui::restoreWindow());
        EXPECT_EQ(platform::video.cells, before);
        EXPECT_FALSE(ui::restoreWindow());
    }
}

TEST_F(Screen, RestoreWithNothingSavedChangesNothing) {
    ui::setWindow(3, 4, 5, 6);
    const auto before = platform::video.cells;
    EXPECT_FALSE(ui::restoreWindow());
    EXPECT_EQ(platform::video.cells, before);
    EXPECT_EQ(screen.windowTop, 3);
    EXPECT_EQ(screen.windowRight, 6);
}

// Row 3 is left alone. On row 6 columns 10 to 14 change colour, but not column 15, the window's
// right edge, where the cursor ends; the characters stay.
TEST_F(Screen, HighlightRowRecoloursInsideTheWindowBelowRowFour) {
    ui::setWindow(0, 10, 24, 15);
    screen.cursorRow = 3;
    ui::highlightRow(0x70);
    EXPECT_EQ(attrsText(3, 9, 1, 8, {{0x07, '.'}}), "........");
    screen.cursorRow = 6;
    ui::highlightRow(0x70);
    EXPECT_EQ(attrsText(6, 9, 1, 8, {{0x07, '.'}, {0x70, 'H'}}), ".HHHHH..");
    EXPECT_EQ(rowText(6).substr(9, 8), "........");
    EXPECT_EQ(screen.cursorCol, 15);
}

TEST_F(Screen, ReadScreenTextStoresSpacesAsNul) {
    ui::gotoRC(7, 4);
    ui::writeText("AB CD.TXT   \x11x");
    ui::gotoRC(7, 4);
    char name[13];
    ui::readScreenText(name);
    // Twelve cells and a closing NUL: the 11h mark in the thirteenth cell must not appear. The
    // length is given because the NUL after "AB" would otherwise end the expected string.
    EXPECT_EQ(std::string(name, 13), std::string("AB\0CD.TXT\0\0\0\0", 13));
    EXPECT_EQ(screen.cursorCol, 4);
}

TEST_F(Screen, ScrollsLeaveTheRightmostWindowColumnAlone) {
    ui::gotoRC(1, 0);
    ui::writeText("abc\rdef\rghi");
    // The window spans columns 0 to 2, yet only 0 and 1 move, so c, f and i keep their rows. The
    // row scrolled out is lost: scrolling down again brings in blanks, not "ab".
    ui::setWindow(1, 0, 3, 2);
    ui::scrollWindowUp();
    EXPECT_EQ(screenText(1, 0, 3, 4),
              "dec.\n"
              "ghf.\n"
              "  i.");
    ui::scrollWindowDown();
    EXPECT_EQ(screenText(1, 0, 3, 4),
              "  c.\n"
              "def.\n"
              "ghi.");
}

TEST_F(Screen, NumbersAreRightAlignedWithBlanksForLeadingZeros) {
    // The final dot is the background cell after the number, not output. Zero still shows one
    // digit, and a number wider than its field is written in full: 123 in width 2 takes three
    // cells.
    struct Case {
        uint32_t value;
        int width;
        const char* shows;
    } cases[] = {{0, 3, "  0."}, {1234, 6, "  1234."}, {47100, 5, "47100."}, {123, 2, "123."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        fillScreen('.', 0x07);
        ui::gotoRC(9, 0);
        ui::writeNumber(c.value, c.width);
        EXPECT_EQ(screenText(9, 0, 1, static_cast<int>(std::string(c.shows).size())), c.shows);
    }
}

TEST_F(Screen, RegionOperationsGiveThePointerBack) {
    platform::mouseDriverReset();
    platform::mouseDriverShow();
    platform::mouse.textPointer = true;
    ui::setWindow(5, 5, 10, 30);
    ui::clearWindow();
    ui::drawFrame();
    ui::scrollWindowUp();
    ui::scrollWindowDown();
    screen.cursorRow = 6;
    ui::highlightRow(0x70);
    ui::saveWindow();
    ui::restoreWindow();
    // Checked once, after the last operation, so a failure does not tell which call left the
    // pointer hidden.
    EXPECT_TRUE(platform::mousePointerVisible());
}

TEST_F(Screen, MonochromeDisplayUsesTheMonochromeSegment) {
    // Set before initVideo, which picks the video segment from it.
    platform::video.color = false;
    ui::initVideo();
    EXPECT_EQ(screen.videoSegment, 0xB000);
    EXPECT_STREQ(settings::settingsFileName(), "quil5.mon");
}

}  // namespace
