// The page range of Ctrl-P: the start page and the last page, asked in one
// box over the list; the job then prints only those pages of the file.
#include "print/page_range.h"

#include "print/print_job.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/screen.h"

namespace print {

namespace {

constexpr int boxTop = 10, boxLeft = 25, boxBottom = 15, boxRight = 55;
constexpr int startRow = 11, lastRow = 14, fieldCol = 27, fieldCells = 20;

// False when the user cancelled either question.
bool askRange(uint16_t& start, uint16_t& last) {
    switch (pageNumberField(startRow, "Start at page:", start)) {
        case PageAnswer::cancelled:
            return false;
        case PageAnswer::empty:
            start = 1;
            break;
        case PageAnswer::number:
            break;
    }
    // A last page before the start page would print nothing: asked again.
    for (;;) {
        ui::gotoRC(lastRow, fieldCol);
        for (int i = 0; i < fieldCells; ++i) ui::writeText(" ");
        switch (pageNumberField(lastRow, "Last page    :", last)) {
            case PageAnswer::cancelled:
                return false;
            case PageAnswer::empty:
                last = start;
                return true;
            case PageAnswer::number:
                if (last >= start) return true;
                break;
        }
    }
}

}  // namespace

bool pageRangeDialog() {
    ui::KeepScreen kept;
    ui::screen.textAttr = settings::record.hiliteColor;
    ui::setWindow(boxTop, boxLeft, boxBottom, boxRight);
    ui::saveWindow();
    ui::drawFrame();
    uint16_t start = 1, last = 1;
    const bool chosen = askRange(start, last);
    if (chosen) {
        job.startPage = start;
        job.lastPage = last;
        job.rangeDone = 0;
        job.pageRangeActive = 1;
    }
    ui::setWindow(boxTop, boxLeft, boxBottom, boxRight);
    ui::restoreWindow();
    return chosen;
}

}  // namespace print
