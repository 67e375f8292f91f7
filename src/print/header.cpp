#include "print/header.h"

#include "browser/cells.h"
#include "browser/months.h"
#include "platform/dos.h"
#include "print/box.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace print {

HeaderState header;

namespace {

platform::StateReset resetHeader([] { header = HeaderState{}; });

// The box: verticals and junctions on columns 0, 16, 42, 53 and 77.
#define QM_H5 "\xC4\xC4\xC4\xC4\xC4"
#define QM_H10 QM_H5 QM_H5
#define QM_H15 QM_H10 QM_H5
#define QM_H23 QM_H10 QM_H10 "\xC4\xC4\xC4"
#define QM_H25 QM_H15 QM_H10
#define QM_H60 QM_H25 QM_H25 QM_H10
// A hex escape takes in every hex digit after it, so the blank behind \xB3 also ends the escape:
// without it the F of Filename would become part of the number.
constexpr const char topAndNameLead[] = "\xDA" QM_H15 "\xC2" QM_H60
                                        "\xBF\r\n"
                                        "\xB3 Filename:     \xB3 ";
constexpr const char nameEndAndSeparator[] =
    "\xB3\r\n"
    "\xC3" QM_H15 "\xC5" QM_H25 "\xC2" QM_H10 "\xC2" QM_H23
    "\xB4\r\n"
    "\xB3 Current date: \xB3 ";
// A date (13 columns) and a time (9) starting at column 18 end at column 39; the two blanks here
// fill 40 and 41 so that the vertical lands on 42.
constexpr const char fileDateLead[] = "  \xB3 File:D/T \xB3 ";
constexpr const char dateEndAndBottom[] =
    "\xB3\r\n"
    "\xC0" QM_H15 "\xC1" QM_H25 "\xC1" QM_H10 "\xC1" QM_H23 "\xD9\r\n";
#undef QM_H5
#undef QM_H10
#undef QM_H15
#undef QM_H23
#undef QM_H25
#undef QM_H60

// The name starts at column 18, and 59 columns bring the right border to 77. At most 55 characters
// of the name are looked at, so at least four blanks follow it.
constexpr int nameField = 59, nameLimit = 55;

void sendDigit(uint8_t byte) {
    // The companion sends the digits of its dates and times the DOS way.
    if (printer.companion)
        printerSendByteViaDos(byte);
    else
        printerSendByte(byte);
}

// The page number in the print status window (row 2, column 30).
void showPageNumber() {
    printStatusBox().number(2, 30, job.pageNumber, 5);
}

}  // namespace

// printFile calls this on every pass, so a file restarted after printer trouble gets a new time in
// its box.
void takeHeaderClock() {
    header.openedAt = platform::now();
}

void printString(const char* text) {
    const bool translate = settings::record.userBoxGraphicsOn == 1;
    for (const char* p = text; *p; ++p) {
        uint8_t b = static_cast<uint8_t>(*p);
        printerSendByte(translate ? boxTranslate(b) : b);
    }
}

void printNumber(uint16_t value, int width, bool keepZeros) {
    static constexpr uint16_t places[5] = {10000, 1000, 100, 10, 1};
    bool leading = !keepZeros;
    // Starts at the highest place of the width: width 2 begins at i = 3, the tens. Places above it
    // are dropped, so 123 in width 2 prints 23.
    for (int i = 5 - width; i < 5; ++i) {
        uint8_t digit = static_cast<uint8_t>(value / places[i] % 10);
        // The first nonzero digit ends the blanks for good: 40 keeps its 0, while 7 in width 2
        // becomes a blank and a 7.
        if (digit != 0) leading = false;
        sendDigit(leading ? ' ' : static_cast<uint8_t>('0' + digit));
    }
}

void printDate(int year, int month, int day) {
    // A date word with no valid month prints blanks in its place.
    printString(month >= 1 && month <= 12 ? browser::monthNames[month - 1] : "    ");
    printString(" ");
    printNumber(static_cast<uint16_t>(day), 2, false);
    printString(" ");
    printNumber(static_cast<uint16_t>(year), 4, true);
    printString(" ");
}

void printTime(int hour, int minute) {
    bool afternoon = hour >= 13;
    printString(" ");
    printNumber(static_cast<uint16_t>(afternoon ? hour - 12 : hour), 2, false);
    printString(":");
    printNumber(static_cast<uint16_t>(minute), 2, true);
    printString(" ");
    sendDigit(afternoon ? 'P' : 'A');
    sendDigit('M');
}

void printHeader(const char* name, const char* shown) {
    if (!name) name = browser::cells.currentName;
    if (!shown) shown = name;

    printString(topAndNameLead);
    int sent = 0;
    for (int i = 0; i < nameLimit && shown[i]; ++i) {
        uint8_t b = ui::toUpper(static_cast<uint8_t>(shown[i]));
        if (b < 0x20) continue;
        printerSendByte(b);
        ++sent;
    }
    for (; sent < nameField; ++sent) printerSendByte(' ');

    printString(nameEndAndSeparator);
    const platform::DateTime& t = header.openedAt;
    printDate(t.year, t.month, t.day);
    printTime(t.hour, t.minute);

    printString(fileDateLead);
    // The file's own date and time, on a handle of its own.
    uint16_t date = 0, time = 0;
    dos::Handle h = -1;
    if (dos::openFile(name, dos::openRead, h) == dos::ok) {
        dos::getFileTime(h, date, time);
        dos::closeFile(h);
    }
    printDate(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
    printTime(time >> 11, (time >> 5) & 0x3F);

    printString(dateEndAndBottom);
    printerSendNewLine();
}

void newPage() {
    const settings::SettingsRecord& r = settings::record;
    uint8_t wasSuppressed = job.outputSuppressed;
    if (job.pageNumber + 1 >= job.startPage) job.outputSuppressed = 0;
    if (job.pageRangeActive && job.lastPage <= job.pageNumber) job.rangeDone = 1;
    ++job.pageNumber;
    showPageNumber();
    if (job.outputSuppressed != wasSuppressed) {
        // The first page to be printed begins: the header box printed at the
        // start of the file stands at its top.
        if (r.headerOff == 0) job.pageLineCount = 6;
        // The number of the line that heads the page, as the whole
        // printout has it; a page that begins inside a wrapped line goes on
        // with that line, numbered on the page before.
        if (r.lineNumbersOn && job.pageEndedAtLineEnd) {
            oweLineNumber();
            job.numberPrinted = 1;
        }
    } else if (r.imitateOn == 1 && job.outputSuppressed == 0) {
        printerSendFormFeed();
    }
}

}  // namespace print
