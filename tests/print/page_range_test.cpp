// The page range of Ctrl-P: the questions, and the pages that reach the
// paper.
#include "print/page_range.h"

#include <cstring>
#include <string>

#include "browser/cells.h"
#include "print/print_job.h"
#include "print/print_support.h"
#include "settings/settings.h"
#include "support/test_machine.h"

namespace qmtest {
namespace {

using namespace printing;
namespace k = platform::keys;
using settings::record;

// Every key a print asks for is queued before the job starts, so a test states its answers up
// front and afterwards looks only at the bytes sent.
class PageRangeTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        record.headerOff = 1;
    }
    // Ctrl-P on the first file of the list: the name confirmed with Enter,
    // then the answers typed (each ends with Enter, "\x1B" is Esc).
    Bytes printRange(const Bytes& contents, std::initializer_list<const char*> answers) {
        // The file has to exist before the directory is scanned, and the list has to be on the
        // screen before the cursor goes to its first cell.
        tree.file("A.TXT", contents);
        fillScreen(' ', record.normalColor);
        browser::scanDirectory();
        ui::gotoRC(5, 1);
        m.pushKey(k::enter);
        for (const char* a : answers) {
            if (std::strcmp(a, "\x1B") == 0) {
                m.pushKey(k::esc);
            } else {
                m.type(a);
                m.pushKey(k::enter);
            }
        }
        // Drops what earlier prints on the same machine sent, so that only this job's bytes are
        // returned.
        m.lptBytes.clear();
        print::printJob(true);
        // A key left over would mean that the job asked fewer questions than the test answered.
        EXPECT_EQ(m.pendingEvents(), 0u);
        return bytesOf(m.lptBytes);
    }
};

TEST_F(PageRangeTest, StartThreeLastFourPrintsLines121To240) {
    const Bytes file = numberedLines(1, 300);
    for (uint8_t imitate : {1, 0}) {
        SCOPED_TRACE(imitate ? "imitate on" : "imitate off");
        // The settings follow freshState, so nothing it resets can undo them.
        freshState();
        record.headerOff = 1;
        record.imitateOn = imitate;
        const Bytes feed = imitate ? formFeed : "";
        EXPECT_TRUE(
            streamIs(printRange(file, {"3", "4"}), {{"setup codes", setupCodes('P', imitate)},
                                                    {"page 3", numberedLines(121, 180)},
                                                    {"after page 3", feed},
                                                    {"page 4", numberedLines(181, 240)},
                                                    {"after page 4", feed},
                                                    {"end code", endCode}}));
    }
}

TEST_F(PageRangeTest, EnterOnBothQuestionsPrintsPageOne) {
    record.imitateOn = 1;
    EXPECT_TRUE(streamIs(printRange(numberedLines(1, 300), {"", ""}),
                         {{"setup codes", setupCodes('P', true)},
                          {"page 1", numberedLines(1, 60)},
                          {"after page 1", formFeed},
                          {"end code", endCode}}));
}

TEST_F(PageRangeTest, ALastPageBeforeTheStartIsAskedAgain) {
    std::string asked;
    // The keys are queued by hand here because the look at the screen has to fall between two
    // answers, after the refused 2 and before the 6.
    const Bytes printed = [&] {
        tree.file("A.TXT", numberedLines(1, 400));
        fillScreen(' ', record.normalColor);
        browser::scanDirectory();
        ui::gotoRC(5, 1);
        m.pushKey(k::enter);
        m.type("5");
        m.pushKey(k::enter);
        m.type("2");
        m.pushKey(k::enter);
        // The question again, in its blanked field.
        m.then([&] { asked = screenText(10, 25, 6, 31); });
        m.type("6");
        m.pushKey(k::enter);
        m.lptBytes.clear();
        print::printJob(true);
        return bytesOf(m.lptBytes);
    }();
    EXPECT_EQ(asked,
              "╔═════════════════════════════╗\n"
              "║ Start at page: 5            ║\n"
              "║                             ║\n"
              "║                             ║\n"
              "║ Last page    :              ║\n"
              "╚═════════════════════════════╝");
    EXPECT_EQ(m.beeps, 1) << "only the job's own beep at its end";
    EXPECT_TRUE(streamIs(printed, {{"setup codes", setupCodes()},
                                   {"pages 5 and 6", numberedLines(241, 360)},
                                   {"end code", endCode}}));
}

TEST_F(PageRangeTest, EscAtEitherQuestionStillSendsTheEndCode) {
    // The second list answers the start page with 2 and leaves at the last page.
    for (auto answers : {std::initializer_list<const char*>{"\x1B"}, {"2", "\x1B"}}) {
        freshState();
        record.headerOff = 1;
        EXPECT_TRUE(streamIs(printRange(numberedLines(1, 300), answers),
                             {{"setup codes", setupCodes()}, {"end code", endCode}}));
        // Leaving by Esc must also close the window of the questions.
        EXPECT_EQ(ui::savedWindowCount(), 0);
    }
}

}  // namespace
}  // namespace qmtest

namespace qmtest {
namespace {

// Under the header box a range's first page begins on the line where that
// page of the whole printout begins, numbered as there, whatever the lines
// before it made of page 1 (empty lines squeezed, long lines wrapped).
TEST_F(PageRangeTest, ARangeBeginsWhereItsPageOfTheWholePrintoutBegins) {
    Bytes file;
    for (int i = 1; i < 200; ++i) {
        file += "line " + std::to_string(1000 + i) + "\r\n";
        if (i % 3 == 0) file += "\r\n\r\n";
        if (i % 7 == 0) file += std::string(85, 'y') + "\r\n";
    }
    record.headerOff = 0;
    record.imitateOn = 1;
    for (uint8_t mode : {1, 2, 3})
        for (uint8_t numbers : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (numbers ? ", numbers" : ""));
            record.printMode = mode;
            record.lineNumbersOn = numbers;
            const Bytes whole = printRange(file, {"1", "2"});
            const Bytes range = printRange(file, {"2", "2"});
            // Page 2 of the whole printout, from the form feed that ends
            // page 1; the range's page under its header box and empty line.
            const Bytes page2 = whole.substr(whole.find('\x0C') + 1, 200);
            const Bytes head = "\xD9\r\n\r\n";
            EXPECT_EQ(escaped(range.substr(range.find(head) + head.size(), 200)), escaped(page2));
        }
}

}  // namespace
}  // namespace qmtest
