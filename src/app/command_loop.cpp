// The spine of the interactive program: start-up, the command loop with its
// full redraw, and the walk from menu to menu along the menu bar. Each
// command returns what the main screen needs; only this loop redraws it.
#include "app/command_loop.h"

#include <string>
#include <vector>

#include "browser/cells.h"
#include "browser/drives.h"
#include "browser/filelist.h"
#include "browser/frame.h"
#include "charset/cp437.h"
#include "fileops/fileops.h"
#include "help/help.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "print/preview.h"
#include "print/print_job.h"
#include "print/print_menu.h"
#include "print/printer.h"
#include "print/redirect.h"
#include "settings/first_start.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "viewer/viewer.h"

namespace app {

LoopState loop;

namespace {

platform::StateReset resetLoop([] { loop = LoopState{}; });

using browser::Command;
using browser::Redraw;
using settings::record;

// Puts the pointer where the command was chosen from.
void restorePointer() {
    if (!ui::mouseState.mousePresent) return;
    ui::mouseState.mouseX = browser::list.rememberedPointerX;
    ui::mouseState.mouseY = browser::list.rememberedPointerY;
    ui::setMousePos();
}

// The command that opens the menu at a menu-bar position.
Command commandForMenu(uint8_t code) {
    static constexpr Command commands[] = {
        Command::none,  Command::view, Command::print, Command::file, Command::redirect,
        Command::drive, Command::dir,  Command::set,   Command::help, Command::quit};
    return code >= ui::menuView && code <= ui::menuQuit ? commands[code] : Command::none;
}

// Enter on the list: the information line for the cell, then the View menu
// on a file and the Dir menu on anything else.
Command enterCommand() {
    {
        ui::KeepScreen kept;
        ui::screen.textAttr = record.normalColor;
        browser::fileInfoLine();
    }
    if (!browser::cells.infoDisplayOn)
        for (int col = 1; col <= 65; ++col) ui::putAt(1, col, ' ', record.listColor);
    browser::readCellName();
    uint8_t attributes = 0;
    uint64_t size = 0;
    const bool found = dos::examineEntry(browser::cells.currentEntry, attributes, size) == dos::ok;
    return found && attributes != dos::attrDirectory ? Command::view : Command::dir;
}

// Runs one command to its end, following sideways walks from menu to menu.
Redraw runCommand(Command command) {
    for (;;) {
        ui::Outcome out;
        uint8_t menu = 0;  // the bar position of the menu that ran
        switch (command) {
            case Command::set: {
                const setup::SetMenuResult set = setup::setMenu();
                if (set.redraw != Redraw::none) return set.redraw;
                out = set.outcome;
                menu = ui::menuSet;
                break;
            }
            case Command::quit:
                out = quitPrompt();
                if (out.leave == ui::Leave::choose) quitSequence();
                menu = ui::menuQuit;
                break;
            case Command::file:
                out = fileops::fileMenu();
                if (out.leave == ui::Leave::choose) {
                    if (out.item == fileops::itemDelete) return fileops::deleteMarkedFiles();
                    const fileops::CopyResult copied =
                        fileops::copyMarkedFiles(out.item == fileops::itemMove ? 1 : 0);
                    if (copied.ranOutOfRoom) fileops::diskFullNotice();
                    return copied.redraw;
                }
                menu = ui::menuFile;
                break;
            case Command::dir:
                browser::readCellName();
                out = browser::dirMenu();
                loop.keepPointer = 1;
                if (out.leave == ui::Leave::choose) return Redraw::full;
                menu = ui::menuDir;
                break;
            case Command::enter:
                command = enterCommand();
                continue;
            case Command::print:
                out = print::printMenu();
                if (out.leave == ui::Leave::choose) return print::printJob();
                menu = ui::menuPrint;
                break;
            case Command::help:
                out = help::helpMenu();
                menu = ui::menuHelp;
                break;
            case Command::view:
                out = viewer::viewMenu();
                if (out.leave == ui::Leave::choose) {
                    viewer::viewFile();
                    return Redraw::none;
                }
                menu = ui::menuView;
                break;
            case Command::redirect:
                out = print::redirectMenu();
                if (out.leave == ui::Leave::choose) return print::redirectChosen();
                menu = ui::menuRedirect;
                break;
            case Command::drive:
                out = browser::driveMenu();
                loop.keepPointer = 1;
                // Every letter chosen rescans, the drive it left on included.
                if (out.leave == ui::Leave::choose) return Redraw::full;
                menu = ui::menuDrive;
                break;
            case Command::pageRange:
                return print::printJob(true);
            case Command::redraw:
                return Redraw::full;
            case Command::ctrlKeysHelp:
                help::ctrlKeysScreen();
                return Redraw::none;
            case Command::mouseHelp:
                help::mouseHelpScreen();
                return Redraw::none;
            case Command::colourSetup:
                return setup::colorSetup();
            case Command::deleteUnderCursor:
                fileops::deleteFileUnderCursor();
                return Redraw::none;
            case Command::swapMouseButtons:
                setup::toggleMouseButtons();
                return Redraw::none;
            case Command::scrollSpeed:
                setup::setScrollSpeed();
                return Redraw::none;
            case Command::pagePreview:
                print::pagePreview(print::PreviewFrom::mainScreen);
                return Redraw::none;
            default:
                return Redraw::none;
        }
        if (!out.sideways()) return Redraw::none;
        command = commandForMenu(ui::neighbourOf(menu, out.leave));
    }
}

void redraw(Redraw what) {
    switch (what) {
        case Redraw::none:
            break;
        case Redraw::decor:
            browser::drawListDecor();
            // Last, so that the decorations' joints never cut a long path.
            browser::writePathLine();
            break;
        case Redraw::full:
            fullRedraw();
            break;
    }
}

}  // namespace

void startUp() {
    // Asked to leave while the terminal is too small to show the screen:
    // the quit, as the Quit menu's yes, after a print job under way has
    // left the printer as its end would.
    platform::quitAsked = [] {
        platform::quitAsked = nullptr;
        if (void (*job)() = platform::beforeEndBySignal) {
            platform::beforeEndBySignal = nullptr;
            job();
        }
        quitSequence();
    };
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

void fullRedraw() {
    using browser::cells;
    for (;;) {
        cells.scanRetry = 0;
        cells.entriesFound = 0;
        ui::screen.menuColor = record.markColor;
        ui::setWindow(0, 0, 24, 79);
        ui::screen.textAttr = record.normalColor;
        ui::clearWindow();
        ui::setWindow(0, 0, 2, 79);
        ui::drawFrame();
        browser::scanDirectory();
        if (!cells.scanRetry) break;
    }
    browser::list.firstPage = 1;
    browser::drawListDecor();
    browser::writePathLine();
    if (cells.morePages) browser::pageDownIndicator();
    ui::gotoRC(browser::listFirstRow, 1);
    ui::mouseFullRange();
    if (ui::mouseState.mousePresent && !loop.keepPointer) {
        ui::readMouse();
        browser::list.rememberedPointerX = ui::mouseState.mouseX;
        browser::list.rememberedPointerY = ui::mouseState.mouseY;
    }
}

void mainLoop() {
    fullRedraw();
    for (;;) {
        loop.keepPointer = 0;
        // Output that the printer or its spooler refused is never lost in silence.
        print::showPrinterFault();
        print::showPrintoutNotice();
        restorePointer();
        Command command = browser::fileListHandler();
        // The Alt-keys screen opens over the waiting list, which takes up
        // again at once when it closes.
        while (command == Command::altKeysHelp) {
            help::altKeysScreen();
            command = browser::fileListHandler();
        }
        redraw(runCommand(command));
    }
}

// Said once, after the title screen: where the settings are kept when the
// first start could not set that up as usual. Its text over as many rows
// of the box as it takes (four at most).
void showFirstStartNotice() {
    std::string text = settings::firstStartNotice;
    if (text.empty()) return;
    settings::firstStartNotice.clear();
    std::string shown;
    if (!charset::utf8ToCp437(text, shown)) shown = text;
    constexpr size_t room = 74, mostRows = 4;
    std::vector<std::string> rows;
    for (size_t at = 0; at < shown.size() && rows.size() < mostRows; at += room)
        rows.push_back(shown.substr(at, room));
    const int n = static_cast<int>(rows.size());
    ui::KeepScreen kept;
    ui::screen.textAttr = record.hiliteColor;
    ui::setWindow(8, 1, 11 + n, 78);
    ui::saveWindow();
    ui::drawFrame();
    for (int i = 0; i < n; ++i) {
        ui::gotoRC(9 + i, 3);
        for (char& c : rows[static_cast<size_t>(i)])
            if (static_cast<uint8_t>(c) < 0x20) c = '?';
        ui::writeText(rows[static_cast<size_t>(i)].c_str());
    }
    ui::gotoRC(10 + n, 3);
    ui::writeText("Press a key");
    ui::waitButtonsUp();
    ui::waitKeyOrClick();
    ui::flushKeys();
    ui::waitButtonsUp();
    ui::restoreWindow();
}

int runProgram() {
    startUp();
    browser::titleScreen();
    showFirstStartNotice();
    if (ui::mouseState.mousePresent) {
        ui::mouseHome();
        ui::showMouse();
        // The first redraw leaves the pointer on the first file cell, where
        // mouseHome put it, not where the full range's reset puts it (on
        // the menu bar's View).
        ui::readMouse();
        browser::list.rememberedPointerX = ui::mouseState.mouseX;
        browser::list.rememberedPointerY = ui::mouseState.mouseY;
        loop.keepPointer = 1;
    }
    mainLoop();
    return 0;
}

}  // namespace app
