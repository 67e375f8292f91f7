// The main screen's frame and the title screen before it.
#include "browser/frame.h"

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/variant.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace browser {

namespace {

using settings::record;

// The block-letter banner, drawn in B0h: 19 lines, the first empty, "QUILL"
// on lines 2-8 and "MARK" on lines 11-17.
const char* bannerLines[19] = {
    "",
    " #######   ##     ##  #########  ##         ##",
    "##     ##  ##     ##     ###     ##         ##",
    "##     ##  ##     ##     ###     ##         ##",
    "##     ##  ##     ##     ###     ##         ##",
    "##   # ##  ##     ##     ###     ##         ##",
    "##    ##   ##     ##     ###     ##         ##",
    " ##### ##   #######   #########  #########  #########",
    "",
    "",
    "     ##     ##     ###     ########   ##    ##",
    "     ###   ###    ## ##    ##     ##  ##   ##",
    "     #### ####   ##   ##   ##     ##  ##  ##",
    "     ## ### ##  ##     ##  ########   #####",
    "     ##  #  ##  #########  ##   ##    ##  ##",
    "     ##     ##  ##     ##  ##    ##   ##   ##",
    "     ##     ##  ##     ##  ##     ##  ##    ##",
    "",
    "",
};

// The banner as one screen string: lines joined by CR, '#' as B0h. Built
// from the constant lines on first use and the same ever after, so no reset
// needs to touch it.
const char* bannerText() {
    // Each line has room for 55 characters and its CR, with one byte over for the final zero, so a
    // wider banner line needs a larger buffer.
    static char text[19 * 56 + 1];
    // Only the first call fills the buffer. The first banner line is empty, so text[0] becomes the
    // CR before the second line, and that nonzero byte marks the text as built.
    if (text[0] == 0) {
        size_t n = 0;
        for (int i = 0; i < 19; ++i) {
            if (i > 0) text[n++] = '\r';
            for (const char* p = bannerLines[i]; *p; ++p) text[n++] = *p == '#' ? '\xB0' : *p;
        }
        text[n] = 0;
    }
    return text;
}

void writeAt(int row, int col, const char* text) {
    ui::gotoRC(row, col);
    ui::writeText(text);
}

}  // namespace

// The texts are string literals, so a caller never frees them. A code without a case gives
// nullptr, which the caller must test for before writing the text.
const char* dosErrorMessage() {
    switch (dos::extendedError()) {
        case 2:
            return "Can't find file!";
        case 3:
            return "Path not found!";
        case 5:
            return "No Access";
        case 15:
            return "Incorrect Drive";
        case 19:
            return "Write Protect!";
        case 21:
            return "Drive not ready!";
        case 29:
            return "Write Fault!";
        default:
            return nullptr;
    }
}

void titleScreen() {
    ui::screen.transparentSpaces = 1;
    ui::setWindow(0, 0, 24, 79);
    ui::screen.textAttr = record.normalColor;
    ui::clearWindow();
    // Segment B800h is colour text memory. Only there is a third copy drawn behind the other two,
    // starting at row 2, column 0, while the others start at row 3, columns 1 and 2.
    if (ui::screen.videoSegment == 0xB800) {
        ui::screen.windowLeft = 0;
        writeAt(2, 0, bannerText());
    }
    ui::screen.textAttr = record.markColor;
    ui::screen.windowLeft = 1;
    writeAt(3, 1, bannerText());
    ui::screen.textAttr = record.hiliteColor;
    ui::screen.windowLeft = 2;
    ui::gotoRC(3, 2);
    ui::writeBannerText(bannerText());
    ui::screen.windowLeft = 0;
    ui::screen.transparentSpaces = 0;
    ui::flushKeys();
    ui::screen.textAttr = record.cursorColor;
    writeAt(23, 55, " Press a key ");
    // Any key, or a press of either button the driver counted.
    ui::waitInput({ui::Press::counted});
}

void drawMenuBar() {
    ui::KeepScreen kept;
    ui::screen.textAttr = record.normalColor;
    char row2[81], row4[81];
    std::memset(row2, '\xCD', 80);
    std::memset(row4, '\xCD', 80);
    row2[80] = row4[80] = 0;
    row2[0] = '\xCC';
    row2[79] = '\xB9';
    row4[0] = '\xC8';
    row4[79] = '\xBC';
    // The joints must stand over and under the bars of row 3. Column 38 gets a cross instead,
    // because its line also runs upward from this row.
    for (int col : {8, 16, 23, 48, 54, 61, 68}) row2[col] = '\xCB';
    row2[38] = '\xCE';
    for (int col : {8, 16, 23, 38, 48, 54, 61, 68}) row4[col] = '\xCA';
    ui::screen.windowLeft = 0;
    writeAt(2, 0, row2);
    // With the 01h bytes taking no cell, the bars fall on columns 0, 8, 16, 23, 38, 48, 54, 61, 68
    // and 79, so a label of another width moves the joints too. The literal is split before "File"
    // and "Dir" because F and D are hex digits and would be read as part of the \x01 escape.
    writeAt(3, 0,
            "\xBA  \x01View \xBA \x01Print \xBA \x01"
            "File \xBA \x01Redirect>file\xBA \x01X Drive "
            "\xBA \x01"
            "Dir \xBA \x01Set  \xBA \x01Help \xBA \x01Quit QM  \xBA");
    writeAt(4, 0, row4);
}

std::string pathLineText() {
    std::string dir;
    uint8_t drive = dos::currentDrive();
    dos::getCurrentDirectory(drive, dir);
    std::string path = "PATH:";
    path += static_cast<char>('A' + drive);
    path += ":\\";
    // The path keeps to the top border: run on, it would end under the
    // information line and take the frame's corner with it. A deep path
    // loses its first directories, so the one being listed still shows.
    const size_t room = pathLineLastColumn - pathLineColumn + 1 - path.size();
    if (dir.size() > room) dir = "..." + dir.substr(dir.size() - (room - 3));
    return path + dir;
}

void writePathLine() {
    ui::KeepScreen kept;
    ui::screen.textAttr = record.markColor;
    ui::screen.transparentSpaces = 0;
    writeAt(0, 1, variant::versionText);
    ui::screen.transparentSpaces = 1;
    const std::string path = pathLineText();
    // The frame's joint over the information line's divider, where the
    // path leaves it free: no decoration draws over the path.
    if (pathLineColumn + path.size() <= frameJointColumn)
        ui::putAt(0, frameJointColumn, 0xCB, record.normalColor);
    writeAt(0, pathLineColumn, path.c_str());
}

}  // namespace browser
