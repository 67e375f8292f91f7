// The printer-code editor: the overview of the eight codes, and the entry
// box that retypes one of them as decimal byte values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "settings/settings.h"
#include "setup/setup.h"
#include "support/test_machine.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace {

using namespace qmtest;
using settings::record;
namespace k = platform::keys;

class PrinterCodes : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        prepare();
    }
    // Kept apart from SetUp because freshState resets the program again in the middle of a test. A
    // loop that calls it must call this too, or the mouse, the dotted background and the menu
    // colour would not be as the checks expect.
    void prepare() {
        ui::resetMouse();
        ui::mouseFullRange();
        fillScreen('.', 0x07);
        ui::screen.menuColor = record.markColor;
    }
    // Gives two hex digits for each byte with a blank between bytes but none in front, so n bytes
    // make 3n - 1 characters: 27, 64, 255 become "1B 40 FF". The slot must hold at least n bytes.
    // The buffer of four just fits a blank, two digits and the closing zero.
    static std::string bytes(const uint8_t* slot, int n) {
        std::string out;
        char hex[4];
        for (int i = 0; i < n; ++i) {
            std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", slot[i]);
            out += hex;
        }
        return out;
    }
};

TEST_F(PrinterCodes, OverviewAndEntryBoxAsDrawn) {
    std::string overview, box;
    // The steps run from inside the editor, when it waits for input. The first sees the overview
    // before "f" opens the entry box, the second sees that box, and the two Escs then close the
    // box and the editor.
    m.then([&] { overview = screenText(6, 0, 14, 80); }).type("f");
    m.then([&] { box = screenText(12, 3, 7, 67); }).keys({k::esc, k::esc});
    // Nothing queued above has run yet, so this is still the untouched background, although it
    // stands after the steps.
    const std::string before = screenText(0, 0, 25, 80);
    setup::printerCodeEditor();
    EXPECT_EQ(overview,
              "╔══════════════════════════════════════════════════════════════════════════════╗\n"
              "║                                                                              ║\n"
              "║  PRESS HIGHLIGHTED LETTER OF PRINTER CODE TO ADJUST                          ║\n"
              "║                                                                              ║\n"
              "║  Initialize code  .................... SET AS:  27  64                       ║\n"
              "║  Formlenght (in lines) --------------- SET AS:  27  67  66                   ║\n"
              "║  Skip perforation (# of lines to skip) SET AS:  27  78   6                   ║\n"
              "║  Release skip perforation ------------ SET AS:  27  79                       ║\n"
              "║  Pica (normal) ....................... SET AS:  27  80                       ║\n"
              "║  Compress mode ----------------------- SET AS:  27  15                       ║\n"
              "║  Nlq (near letter quality) ........... SET AS:  27 110                       ║\n"
              "║  End code ---------------------------- SET AS:  27  64                       ║\n"
              "║                                                                              ║\n"
              "╚══════════════════════════════════════════════════════════════════════════════╝");
    EXPECT_EQ(box,
              "╔═════════════════════════════════════════════════════════════════╗\n"
              "║  27  67  66                                                     ║\n"
              "║ Enter code # 1     in decimal for:  Formlenght (lines):         ║\n"
              "║                                                                 ║\n"
              "║                                                                 ║\n"
              "║ [Enter] on blank string when done.                              ║\n"
              "╚═Enter 255 as 1st code to Deselect code to prn═══════════════════╝");
    EXPECT_EQ(screenText(0, 0, 25, 80), before);
    // A count left above zero would mean that a window was opened and not closed again.
    EXPECT_EQ(ui::savedWindowCount(), 0);
}

TEST_F(PrinterCodes, EnteringCodes) {
    // A new code is written over the old one byte by byte, and how the entry ends decides the
    // tail. In the Esc row 7 replaces 1B and the old 43 42 stay behind it; in the row with 300 the
    // 12 is stored as 0C and the rest of the slot becomes FF. If nothing valid was entered first,
    // the slot is left alone.
    const struct {
        const char* name;
        char key;
        const char* typed;  // into the entry box
        uint8_t* (*slot)();
        std::string before;  // the slot's leading bytes, hex
        std::string after;
        int beeps;
        const char* overview;  // the slot's values on the overview afterwards
    } cases[] = {
        {"27, 64", 'i', "27\r64\r\r", [] { return record.initCode; }, "1B 40 FF", "1B 40 FF", 0,
         " 27  64 "},
        {"Enter at once leaves the slot", 'i', "\r", [] { return record.initCode; }, "1B 40 FF",
         "1B 40 FF", 0, " 27  64 "},
        {"255 first deselects", 'i', "255\r\r", [] { return record.initCode; }, "1B 40 FF",
         "FF FF FF", 0, ""},
        {"Esc keeps the old tail", 'f', "7\r\x1b", [] { return record.formLengthCode; },
         "1B 43 42 FF", "07 43 42 FF", 0, "  7  67  66 "},
        {"300 beeps and ends the code", 'e', "12\r300\r", [] { return record.endCode; }, "1B 40 FF",
         "0C FF FF", 1, " 12 "},
        {"300 first leaves the slot", 'e', "300\r", [] { return record.endCode; }, "1B 40 FF",
         "1B 40 FF", 1, " 27  64 "},
        {"a letter beeps and is asked again", 'n', "x\r27\r\r", [] { return record.nlqCode; },
         "1B 6E FF", "1B FF FF", 1, " 27 "},
        {"nine values close the box by themselves", 'p', "1\r2\r3\r4\r5\r6\r7\r8\r9\r",
         [] { return record.picaCode; }, "1B 50 FF FF FF FF FF FF FF FF",
         "01 02 03 04 05 06 07 08 09 FF", 0, "  1   2   3   4   5   6   7 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        prepare();
        m.beeps = 0;
        // The number of bytes to compare comes from the expected text: "FF FF FF" has 8
        // characters, and (8 + 1) / 3 gives 3. The before and after texts of a row must therefore
        // cover the same number of bytes.
        const int n = static_cast<int>(c.after.size() + 1) / 3;
        ASSERT_EQ(bytes(c.slot(), n), c.before);
        // Taking 32 off a small letter gives its capital, and the place in the string is the order
        // of the lines on the overview, whose first code stands on row 10. "f" is at place 1 and
        // so on row 11, "e" at place 7 on row 17.
        const int row = 10 + static_cast<int>(std::string("IFSRPCNE").find(char(c.key - 32)));
        std::string shown;
        m.type(std::string(1, c.key)).type(c.typed);
        // By now the typed text must have closed the entry box, so the step sees the redrawn
        // overview and the last Esc leaves the editor.
        m.then([&] { shown = screenText(row, 48, 1, 31); }).keys({k::esc});
        setup::printerCodeEditor();
        EXPECT_EQ(bytes(c.slot(), n), c.after);
        EXPECT_EQ(m.beeps, c.beeps);
        // Builds the 31 columns read from column 48: one blank, the values, then blanks up to 30
        // more. " 27  64 " has 8 characters and gets 22 blanks, while a deselected code gives a
        // wholly blank field.
        std::string expected = " ";
        expected.append(c.overview).append(30 - strlen(c.overview), ' ');
        EXPECT_EQ(shown, expected);
        // Keys still in the script would mean that the editor left sooner than the row intends.
        EXPECT_EQ(m.pendingEvents(), 0u);
        EXPECT_EQ(ui::savedWindowCount(), 0);
    }
}

TEST_F(PrinterCodes, ALetterAsksForTheSameCodeNumberAgain) {
    std::string asked;
    // The "i" opens the box, 27 is taken as the first value, and "x" is refused. The step then
    // looks at the prompt, which must still ask for number 2, before the empty Enter ends the
    // code.
    m.type("i27\rx\r");
    m.then([&] { asked = screenText(13, 5, 3, 15); }).type("\r").keys({k::esc});
    setup::printerCodeEditor();
    EXPECT_EQ(asked,
              "Enter code # 2 \n"
              "               \n"
              " 27            ");
    // The refused letter stored nothing, and ending after one value put FF over the old 64.
    EXPECT_EQ(bytes(record.initCode, 3), "1B FF FF");
}

TEST_F(PrinterCodes, TheOverviewShowsAtMostSevenValues) {
    // Eight values and the closing FF take nine bytes of the slot. They are written straight into
    // the record, so the overview is tested without the entry box.
    const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    std::copy(std::begin(eight), std::end(eight), record.compressCode);
    std::string shown;
    // A value takes four columns, so seven fill columns 49 to 76. An eighth would reach column 79,
    // where the frame stands.
    m.then([&] { shown = screenText(15, 49, 1, 30); }).keys({k::esc});
    setup::printerCodeEditor();
    EXPECT_EQ(shown, "  1   2   3   4   5   6   7   ");
}

TEST_F(PrinterCodes, ByteValuesRightAligned) {
    std::string seen;
    for (uint8_t v : {0, 6, 27, 255}) {
        // The cursor goes back to the corner for each value, so the same three cells are read
        // every time.
        ui::gotoRC(0, 0);
        setup::writeByteValue(v);
        seen += screenText(0, 0, 1, 3) + "|";
    }
    EXPECT_EQ(seen, "  0|  6| 27|255|");
}

TEST_F(PrinterCodes, OtherKeysAreIgnoredAndTheRightButtonLeaves) {
    // The letter, the function key and the first click must change nothing. If one of them ended
    // the editor, the events behind it would stay in the script and the pending count below would
    // fail.
    m.type("z").keys({k::f1}).click(40, 12).click(40, 12, 2);
    setup::printerCodeEditor();
    EXPECT_EQ(m.pendingEvents(), 0u);
    EXPECT_EQ(ui::savedWindowCount(), 0);
    EXPECT_EQ(bytes(record.initCode, 3), "1B 40 FF");
}

}  // namespace
