#include "print/preview.h"

#include "browser/cells.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "print/byte_rules.h"
#include "print/feed.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace print {

namespace {

constexpr int tableTop = 15, tableBottom = 21, countCol = 40, countWidth = 10;

struct PreviewState {
    uint32_t pages = 1;
    uint8_t attr = 0;
};
PreviewState preview;

platform::StateReset resetPreview([] { preview = PreviewState{}; });

ui::ProgressBox table() {
    return {tableTop, 0, tableBottom, 79, preview.attr};
}

// The count's page end: the next page begins, and the table shows it.
void countPageEnd() {
    ++preview.pages;
    table().number(17 + settings::record.printMode, countCol, preview.pages, countWidth);
}

// A key stops the count only when it is Esc; any key is taken.
KeyReaction keyWhileCounting(platform::Key key) {
    ui::flushKeys();
    return key == platform::keys::esc ? KeyReaction::stopFile : KeyReaction::goOn;
}

void drawTable() {
    const ui::ProgressBox box = table();
    box.open(true);
    box.text(16, 1, browser::cells.currentName);
    box.text(16, 13, " In print mode   \xBA                 will print     ");
    box.text(17, 1,
             "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
             "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
             "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
             "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD");
    box.text(18, 1, "                       1     \xBA                  1 page(s). ");
    box.text(19, 1, "                       2     \xBA                  1 page(s). ");
    box.text(20, 1, "                       3     \xBA                  1 page(s). ");
}

}  // namespace

uint32_t countPages(bool& stopped) {
    stopped = false;
    const JobState kept = job;
    // Nothing is sent; a refusal left from before must not stop the rules
    // after every byte.
    const auto keptStatus = printer.printerStatus;
    printer.printerStatus = statusAccepted;
    job = JobState{};
    // The header box counts as five lines, as it does in printing.
    if (settings::record.headerOff == 0) job.pageLineCount = 5;
    preview.pages = 1;

    dos::Handle handle = -1;
    if (browser::openCurrent(handle) == dos::ok) {
        // A read that fails ends the count where it stands.
        const Feed feed{
            {countPageEnd, false}, printChunkSize, gatheredLookBytes, nullptr, keyWhileCounting};
        stopped = feedFile(handle, feed) == FeedEnd::stopped;
        dos::closeFile(handle);
    }
    job = kept;
    printer.printerStatus = keptStatus;
    return preview.pages;
}

void pagePreview(PreviewFrom from) {
    settings::SettingsRecord& r = settings::record;
    const bool fromMenu = from == PreviewFrom::printMenu;
    // The print menu read the name when it opened.
    if (!fromMenu) browser::readCellName();
    preview.attr = fromMenu ? r.hiliteColor : r.todayColor;
    const uint8_t userMode = r.printMode;
    ui::KeepScreen kept;
    ui::setWindow(tableTop, 0, tableBottom, 79);
    ui::screen.textAttr = preview.attr;
    ui::saveWindow();
    drawTable();

    bool closeAtOnce = false;
    for (uint8_t mode = 1; mode <= 3; ++mode) {
        r.printMode = mode;
        bool stopped = false;
        countPages(stopped);
        if (stopped && !fromMenu) {
            closeAtOnce = true;
            break;
        }
    }
    r.printMode = userMode;
    if (!closeAtOnce) {
        ui::waitKeyOrClick();
        ui::waitButtonsUp();
        ui::flushKeys();
    }
    ui::setWindow(tableTop, 0, tableBottom, 79);
    ui::restoreWindow();
}

}  // namespace print
