// The file list: cursor bar, marking, hot keys, status bar, page down.
#pragma once

#include <cstdint>

namespace browser {

struct ListState {
    uint8_t atBottom = 0;
    uint8_t atEnd = 0;
    uint8_t endHits = 0;
    uint8_t firstPage = 1;  // the list shows the first page of a full scan
};
extern ListState list;

uint8_t fileListHandler();
void paintCell(uint8_t attr);
void toggleMark();
void cursorLeft();
void cursorRight();
void cursorUp();
void cursorDown();
void cursorHome();
void cursorEnd();
void pageDown();
void clearListArea();
void drawListDecor();
void drawStatusBar();
void pageDownIndicator();
// The status-bar indicators, each in cursorColor while on, menuColor while off.
void drawImitateField();
void drawBoxField();
void drawIndicators();
void toggleLineNumbers();  // Ctrl-N, with its notice

}  // namespace browser
