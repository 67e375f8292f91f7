// The spine of the interactive program: start-up, the title screen, the main
// command loop with its full redraw, the quit prompt and the quit sequence.
#include "browser/mainloop.h"

#include <cstring>
#include <string>

#include "browser/cells.h"
#include "browser/drives.h"
#include "browser/filelist.h"
#include "fileops/fileops.h"
#include "help/help.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/variant.h"
#include "print/print_job.h"
#include "print/print_menu.h"
#include "print/printer.h"
#include "print/redirect.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "viewer/viewer.h"

namespace browser {

// The menus and jobs report back through these flags. The code here sets a flag to a known value
// before the call that may change it and reads it afterwards, so a new flag needs the same reset
// or an old answer is acted on again.
LoopState loop;

namespace {

// Hands the platform a function that puts every field of loop back to its declared default. The
// built banner text is not touched, as it does not change.
platform::StateReset resetLoop([] { loop = LoopState{}; });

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

// The banner as one screen string: lines joined by CR, '#' as B0h.
const char* bannerText() {
    static char text[19 * 56 + 1];
    // An empty buffer starts with a zero byte. Once built it starts with a CR, since the first
    // banner line has no characters, so later calls return the same text at once.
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

void putAt(int row, int col, uint8_t ch) {
    ui::gotoRC(row, col);
    ui::locateCursor();
    ui::putCell(ch);
}

// Puts the pointer where the command was chosen from.
void restorePointer() {
    if (!ui::mouseState.mousePresent) return;
    ui::mouseState.mouseX = loop.rememberedPointerX;
    ui::mouseState.mouseY = loop.rememberedPointerY;
    ui::setMousePos();
}

// The letter that opens the menu at a menu-bar position.
uint8_t commandForSwitch(uint8_t code) {
    // The index is the position on the menu bar from left to right, so 1 gives 'V', 6 gives 'D'
    // and 9 gives Esc for Quit. Anything else gives 0, which runCommand takes as the end of the
    // command.
    static constexpr uint8_t letters[] = {0, 'V', 'P', 'F', 'R', 'X', 'D', 'S', 'H', 0x1B};
    return code >= 1 && code <= 9 ? letters[code] : 0;
}

// The answer to mainLoop: wait goes back to the list as it stands, redraw has fullRedraw scan and
// draw it anew.
enum class After : uint8_t { wait, redraw };

// Runs one command to its end, following sideways switches from menu to menu.
After runCommand(uint8_t command) {
    // A reference, so each test below sees the value the menu has just left there. Every menu
    // accepts only its two neighbours on the bar, and the bar closes into a ring: Set at 7 takes 6
    // or 8, Quit at 9 takes 8 or 1, View at 1 takes 9 or 2.
    auto& sw = ui::menus.menuSwitch;
    for (;;) {
        uint8_t next = 0;
        switch (command) {
            case 'S':
                setup::setMenu();
                if (loop.redrawRequest) return After::redraw;
                if (sw == 6 || sw == 8) next = commandForSwitch(sw);
                break;
            case 0x1B:
                loop.quitAnswer = quitPrompt();
                // quitSequence does not return, so the lines after it run only when the answer was
                // something other than 'Y'.
                if (loop.quitAnswer == 'Y') quitSequence();
                if (sw == 1 || sw == 8) next = commandForSwitch(sw);
                break;
            case 'F': {
                uint8_t choice = fileops::fileMenu();
                // Copy and move end the command here without looking at the menu switch, while a
                // delete goes on to the test for a neighbouring menu.
                if (choice == 'C' || choice == 'M') {
                    fileops::copyOrMove(choice);
                    return After::wait;
                }
                if (choice == 'D') fileops::deleteMarked();
                if (sw == 2 || sw == 4) next = commandForSwitch(sw);
                break;
            }
            case 'D':
                // Cleared first, so that only a change made during this visit to the menu leads to
                // a new scan.
                loop.dirChanged = 0;
                readCellName();
                dirMenu();
                if (loop.dirChanged) return After::redraw;
                if (sw == 5 || sw == 7) next = commandForSwitch(sw);
                break;
            case 0x0D: {
                uint8_t attr = ui::screen.textAttr;
                ui::screen.textAttr = record.normalColor;
                fileInfoLine();
                ui::screen.textAttr = attr;
                // With the information display off, the line is shown only for this command, so
                // columns 1 to 65 of row 1 are blanked again in the list colour.
                if (!cells.infoDisplayOn) {
                    uint8_t r = ui::screen.cursorRow, c = ui::screen.cursorCol;
                    for (int col = 1; col <= 65; ++col)
                        platform::cellAt(1, col) = {' ', record.listColor};
                    ui::gotoRC(r, c);
                }
                readCellName();
                uint8_t attributes = 0;
                bool found = dos::getAttributes(cells.currentName, attributes) == dos::ok;
                // Enter always leads on to a second menu, because next is set in both cases. A
                // name whose attributes cannot be read goes to the Dir menu, as a plain directory
                // does.
                next = found && attributes != dos::attrDirectory ? 'V' : 'D';
                break;
            }
            case 'P':
                loop.menuResult = 0;
                print::printMenu();
                // A menu result of 1 starts the print job. The list is scanned again afterwards
                // only if the job raised fileNotFoundRedraw, which is why that flag is cleared
                // just before.
                if (loop.menuResult == 1) {
                    loop.fileNotFoundRedraw = 0;
                    print::printJob();
                    if (loop.fileNotFoundRedraw) return After::redraw;
                    return After::wait;
                }
                if (sw == 1 || sw == 3) next = commandForSwitch(sw);
                break;
            case 'H':
                help::helpMenu();
                if (sw == 7 || sw == 9) next = commandForSwitch(sw);
                break;
            case 'V':
                viewer::viewMenu();
                // 10 is not a place on the menu bar: it tells that a file is to be shown, and the
                // command ends when the viewer returns.
                if (sw == 10) {
                    viewer::viewFile();
                    return After::wait;
                }
                if (sw == 2 || sw == 9) next = commandForSwitch(sw);
                break;
            case 'R':
                loop.menuResult = 0;
                print::redirectMenu();
                if (sw == 3 || sw == 5) next = commandForSwitch(sw);
                break;
            case 'X':
                // Set before the call, the other way round from dirChanged: unless the drive menu
                // clears it, the list is redrawn.
                loop.driveChanged = 1;
                driveMenu();
                if (loop.driveChanged) return After::redraw;
                if (sw == 4 || sw == 6) next = commandForSwitch(sw);
                break;
            default:
                // Codes without a case, 0 among them, end here and leave the screen alone.
                return After::wait;
        }
        if (next == 0) return After::wait;
        command = next;
    }
}

}  // namespace

// Seven codes have a text. For the rest the caller gets nullptr and must be ready for it, so the
// result cannot go straight to a routine that writes text.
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

// Runs before everything else in runProgram. The data directory is looked up before the settings
// are started, and the keyboard flags saved here are the ones quitSequence puts back.
void startUp() {
    ui::initVideo();
    ui::resetMouse();
    ui::setTextPointer();
    ui::saveKeyboardFlags();
    settings::findDataDirectory();
    ui::hideCursor();
    ui::clearScreen();
    settings::startUpSettings();
    ui::flushKeys();
}

void titleScreen() {
    ui::screen.transparentSpaces = 1;
    ui::setWindow(0, 0, 24, 79);
    ui::screen.textAttr = record.normalColor;
    ui::clearWindow();
    // On colour text memory the banner gets a back copy in the normal colour, up and to the left
    // of the other two. The copies go from back to front, so the hilite one is written last and
    // stays on top.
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
    // Polls mouse and keyboard in turn until one answers. The button must come up and the key is
    // flushed before leaving, so that neither is taken as the first command in the list.
    for (;;) {
        if (ui::mouseState.mousePresent) {
            ui::readButtonPresses();
            if (ui::mouseState.anyButton) {
                ui::waitButtonsUp();
                break;
            }
        }
        platform::Key key;
        if (ui::peekKey(key)) {
            ui::flushKeys();
            break;
        }
    }
}

void drawMenuBar() {
    uint8_t attr = ui::screen.textAttr;
    ui::screen.textAttr = record.normalColor;
    char row2[81], row4[81];
    std::memset(row2, '\xCD', 80);
    std::memset(row4, '\xCD', 80);
    row2[80] = row4[80] = 0;
    row2[0] = '\xCC';
    row2[79] = '\xB9';
    row4[0] = '\xC8';
    row4[79] = '\xBC';
    for (int col : {8, 16, 23, 48, 54, 61, 68}) row2[col] = '\xCB';
    row2[38] = '\xCE';
    for (int col : {8, 16, 23, 38, 48, 54, 61, 68}) row4[col] = '\xCA';
    ui::screen.windowLeft = 0;
    writeAt(2, 0, row2);
    // The bars between the labels have to meet the joint columns set above, counting the 01h bytes
    // as no cell: "View" fills columns 3 to 6 and the next bar stands on 8. "File" and "Dir" begin
    // new literals, since their first letters would otherwise extend the hex escape.
    writeAt(3, 0,
            "\xBA  \x01View \xBA \x01Print \xBA \x01"
            "File \xBA \x01Redirect>file\xBA \x01X Drive "
            "\xBA \x01"
            "Dir \xBA \x01Set  \xBA \x01Help \xBA \x01Quit QM  \xBA");
    writeAt(4, 0, row4);
    ui::screen.textAttr = attr;
}

void writePathLine() {
    uint8_t attr = ui::screen.textAttr;
    // Both the colour and the transparency are changed below, so both are saved here and put back
    // at the end for the caller.
    uint8_t transparent = ui::screen.transparentSpaces;
    ui::screen.textAttr = record.markColor;
    ui::screen.transparentSpaces = 0;
    writeAt(0, 1, variant::versionText);
    ui::screen.transparentSpaces = 1;
    std::string dir;
    uint8_t drive = dos::currentDrive();
    dos::getCurrentDirectory(drive, dir);
    std::string path = "PATH:";
    path += static_cast<char>('A' + drive);
    path += ":\\";
    path += dir;
    writeAt(0, 24, path.c_str());
    ui::screen.transparentSpaces = transparent;
    ui::screen.textAttr = attr;
}

void fullRedraw() {
    // Starts over from an empty screen as long as the scan asks for a retry. The retry flag, the
    // rescan request and the entry count are cleared on each pass, so nothing of a broken-off scan
    // is carried over.
    for (;;) {
        cells.scanRetry = 0;
        loop.rescanRequest = 0;
        cells.entriesFound = 0;
        ui::screen.menuColor = record.markColor;
        ui::setWindow(0, 0, 24, 79);
        ui::screen.textAttr = record.normalColor;
        ui::clearWindow();
        ui::setWindow(0, 0, 2, 79);
        ui::drawFrame();
        scanDirectory();
        if (!cells.scanRetry) break;
    }
    list.firstPage = 1;
    drawListDecor();
    writePathLine();
    // morePages is read only after the scan has finished, and the indicator goes on top of the
    // decorations drawn before it.
    if (cells.morePages) pageDownIndicator();
    ui::gotoRC(listFirstRow, 1);
    ui::mouseFullRange();
    // The present pointer position becomes the one restorePointer returns to, unless a command
    // asked through keepPointer to hold on to the earlier one.
    if (ui::mouseState.mousePresent && !loop.keepPointer) {
        ui::readMouse();
        loop.rememberedPointerX = ui::mouseState.mouseX;
        loop.rememberedPointerY = ui::mouseState.mouseY;
    }
}

void mainLoop() {
    fullRedraw();
    for (;;) {
        // Cleared at the top of each pass, so a keepPointer set by a command counts for the redraw
        // at the end of that same pass and no longer.
        loop.keepPointer = 0;
        // A pending rescan is done before the list takes any input, and the pass then starts again
        // from the top.
        if (loop.rescanRequest) {
            loop.rescanRequest = 0;
            fullRedraw();
            continue;
        }
        loop.redrawRequest = 0;
        loop.pageRangeRequest = 0;
        loop.pageRangeActive = 0;
        // Output that the printer or its spooler refused is never lost in silence.
        print::showPrinterFault();
        restorePointer();
        uint8_t command = fileListHandler();
        After after = After::wait;
        // Requests raised while the list had control come before the command code: first the page
        // range print, then the redraw, and only without either is the command run.
        if (loop.pageRangeRequest) {
            loop.fileNotFoundRedraw = 0;
            print::printJob();
            if (loop.fileNotFoundRedraw) after = After::redraw;
        } else if (loop.redrawRequest) {
            after = After::redraw;
        } else {
            after = runCommand(command);
        }
        if (after == After::redraw) fullRedraw();
    }
}

// Returns 'Y' to quit, 'N' or Esc to stay, and 0 when the user moved sideways, in which case
// menuSwitch holds the menu to open next.
uint8_t quitPrompt() {
    auto& menus = ui::menus;
    menus.menuSwitch = ui::menuQuit;
    uint8_t row = ui::screen.cursorRow, col = ui::screen.cursorCol, attr = ui::screen.textAttr;
    ui::setWindow(4, 56, 11, 79);
    ui::screen.textAttr = record.markColor;
    ui::saveWindow();
    auto& ms = ui::mouseState;
    if (ms.mousePresent) {
        // The mouse counts 8 units to a character cell, so the pointer is held to columns 56 to 79
        // and rows 7 to 9, here 448 to 632 across and 56 to 72 down.
        ms.mouseXMin = 56 * 8;
        ms.mouseXMax = 79 * 8;
        ms.mouseYMin = 7 * 8;
        ms.mouseYMax = 9 * 8;
        ui::setMouseRange();
    }
    ui::screen.textAttr = record.normalColor;
    ui::drawFrame();
    // Opens the top edge of the box under the Quit label. Column 68 is the bar left of Quit and 79
    // the right border, so the box seems to hang from the menu bar.
    putAt(4, 68, 0xBC);
    for (int c = 69; c <= 78; ++c) putAt(4, c, ' ');
    putAt(4, 79, 0xBA);
    ui::screen.textAttr = record.markColor;
    ui::screen.windowLeft = 57;
    writeAt(5, 57, "  Quit Quillmark?");
    writeAt(7, 57, "       [Y]es");
    writeAt(9, 57, "       [N]o");
    ui::setWindow(4, 57, 11, 79);
    int item = 1;
    ui::gotoRC(7, 57);
    ui::highlightRow(record.hiliteColor);
    // The click that opened this prompt may still be held down, and without the wait the loop
    // below would read it as an answer.
    ui::waitButtonsUp();

    // Item 1 is on row 7 and item 2 on row 9. The old row gets its menu colour back before item
    // changes, because the row is worked out from item.
    auto moveHighlight = [&](int to) {
        ui::gotoRC(item == 1 ? 7 : 9, 57);
        ui::highlightRow(ui::screen.menuColor);
        item = to;
        ui::gotoRC(item == 1 ? 7 : 9, 57);
        ui::highlightRow(record.hiliteColor);
    };

    uint8_t answer = 0;
    bool sideways = false;
    while (answer == 0 && !sideways) {
        if (ms.mousePresent) {
            ui::readMouse();
            if (ms.rightButton) {
                answer = 'N';
                break;
            }
            if (ms.leftButton) {
                // The outermost columns of the allowed range stand for the neighbouring menus: a
                // click at 448 goes to Help, at 632 to View. Between them row 7 means yes, and a
                // click on row 8 or 9 means stay.
                if (ms.mouseX == 56 * 8) {
                    menus.menuSwitch = ui::menuHelp;
                    sideways = true;
                } else if (ms.mouseX == 79 * 8) {
                    menus.menuSwitch = ui::menuView;
                    sideways = true;
                } else if (ms.mouseY == 7 * 8) {
                    answer = 'Y';
                } else {
                    answer = 0x1B;
                }
                break;
            }
        }
        platform::Key key;
        if (!ui::peekKey(key)) continue;
        ui::flushKeys();
        uint8_t ch = ui::toUpper(platform::keyChar(key));
        // A zero character marks an extended key, told apart by its scan code. With only two items
        // the up and down arrows do the same thing, and left and right leave for Help and View.
        if (ch == 0) {
            switch (platform::keyScan(key)) {
                case 0x48:
                case 0x50:
                    moveHighlight(item == 1 ? 2 : 1);
                    break;
                case 0x4D:
                    menus.menuSwitch = ui::menuView;
                    sideways = true;
                    break;
                case 0x4B:
                    menus.menuSwitch = ui::menuHelp;
                    sideways = true;
                    break;
                default:
                    break;
            }
            continue;
        }
        if (ch == 0x1B)
            answer = 0x1B;
        else if (ch == 0x0D)
            answer = item == 1 ? 'Y' : 0x1B;
        else if (ch == 'Y')
            answer = 'Y';
        else if (ch == 'N')
            answer = 'N';
    }
    // A sideways move has no answer, so 0 is stored and the caller goes by menuSwitch. The
    // attribute, the covered window, the cursor and the full mouse range are then put back on
    // every way out, and the button must be up before the next menu reads it.
    loop.quitAnswer = sideways ? 0 : answer;
    ui::screen.textAttr = attr;
    ui::restoreWindow();
    ui::gotoRC(row, col);
    ui::mouseFullRange();
    ui::waitButtonsUp();
    return loop.quitAnswer;
}

void quitSequence() {
    if (ui::mouseState.mousePresent) {
        ui::resetMouse();
        ui::hideMouse();
    }
    // The directory path below has no drive letter, so it applies to the current drive, and the
    // starting drive must be selected first. A failed change of directory only beeps and the quit
    // continues.
    dos::selectDrive(settings::dataDir.startDrive);
    std::string root = "\\" + settings::dataDir.startDirectory;
    if (dos::changeDirectory(root.c_str()) != dos::ok) ui::beep();
    ui::clearScreen();
    ui::showCursor();
    std::string failure;
    // On false, failure supplies the reason for the exit message, and the program ends with status
    // 1 instead of 0.
    bool saved = settings::quitSettings(failure);
    ui::restoreKeyboardFlags();
    // The quit goes on; the user learns on the main screen that the changes
    // of this run were not kept.
    if (!saved)
        platform::addExitMessage(std::string(variant::programName) +
                                 ": the settings were not saved: " + failure);
    platform::exitProgram(saved ? 0 : 1);
}

int runProgram() {
    startUp();
    titleScreen();
    if (ui::mouseState.mousePresent) {
        ui::mouseHome();
        ui::showMouse();
    }
    // The main loop has no way out of its own: the program ends inside quitSequence, so the return
    // below only completes the function.
    mainLoop();
    return 0;
}

}  // namespace browser
