// The header box printed at the top of each file and the page end that runs
// after every 60 counted lines.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace print {

struct HeaderState {
    // The current date and time, taken when the file was opened.
    platform::DateTime openedAt;
};
extern HeaderState header;

// Takes the current date and time for the next header box.
void takeHeaderClock();

// The six lines of the box for the file `name` (browser::cells.currentName
// when null), the box naming it `shown` (`name` when null). The caller holds
// outputSuppressed at 0 meanwhile and counts the box as five lines
// afterwards.
void printHeader(const char* name = nullptr, const char* shown = nullptr);
// Template text: box-translated when user box graphics are on.
void printString(const char* text);
// Digits from the highest place of `width` (2, 4 or 5); with keepZeros off,
// leading zeros (the last digit included) are sent as blanks.
void printNumber(uint16_t value, int width, bool keepZeros);
// "Mar.  7 1991 " (13 columns).
void printDate(int year, int month, int day);
// "  9:41 AM" (9 columns); hours 13 to 23 less 12 with P, 0 to 12 as they are.
void printTime(int hour, int minute);

// Called each time pageLineCount has reached 60 and been set back to 0.
void newPage();

}  // namespace print
