// The Dir menu and the directory change: into the directory cell under the
// cursor (".." the parent, the ROOT cell the root), or to a path typed from
// the root of the current drive.
#include <cstring>
#include <string>

#include "browser/cells.h"
#include "browser/drives.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace browser {

namespace {

constexpr uint8_t entryCapacity = 70;

struct DirState {
    ui::KeptCursor openedAt{5, 1};  // the file cursor when the menu opened
    ui::LineBuffer entryPath;
};
DirState dirState;

platform::StateReset resetDirState([] { dirState = DirState{}; });

// The path of a directory entry of the current directory.
std::string entryPathOf(const char* name) {
    std::string dir;
    dos::getCurrentDirectory(dos::currentDrive(), dir);
    if (std::strcmp(name, ".") == 0) return "\\.";
    if (std::strcmp(name, "..") == 0) {
        const std::string path = "\\" + dir;
        const size_t cut = path.rfind('\\');
        return cut == 0 ? "\\" : path.substr(0, cut);
    }
    std::string path = "\\" + dir;
    if (!dir.empty()) path += '\\';
    return path + name;
}

// A typed path counts from the root of the current drive; a backslash at its
// end goes, so an empty line or a lone backslash names nothing. A drive
// letter, or a ".." that would climb above the root, is refused here as DOS
// refuses it.
bool typedPath(const char* typed, size_t length, std::string& path) {
    path.clear();
    if (length == 0 || typed[0] != '\\') path += '\\';
    path.append(typed, length);
    if (path.back() == '\\') path.pop_back();
    if (path.empty() || path.find(':') != std::string::npos) return false;
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

// The prompt on rows 20-23 for a path to go to.
void askForPath() {
    ui::KeepScreen kept;
    const settings::SettingsRecord& r = settings::record;
    ui::setWindow(20, 0, 23, 79);
    ui::screen.textAttr = r.hiliteColor;
    ui::saveWindow();
    ui::drawFrame();
    ui::textAt(21, 1, "  Enter new path: ", r.hiliteColor);
    for (int col = 1; col <= 70; ++col) ui::putAt(22, col, ' ', 0x07);
    ui::gotoRC(22, 1);
    ui::screen.textAttr = 0x07;
    ui::showCursor();
    ui::flushKeys();
    if (platform::keyChar(ui::waitForKey()) == 0x1B) {
        ui::flushKeys();
        ui::hideCursor();
        ui::restoreWindow();
        return;
    }
    ui::LineBuffer& entry = dirState.entryPath;
    entry.capacity = entryCapacity;
    ui::readLine(entry);
    ui::hideCursor();
    if (entry.count != 255) {
        std::string path;
        if (!typedPath(entry.text, entry.count, path) ||
            dos::changeDirectory(path.c_str()) != dos::ok)
            ui::beep();
    }
    ui::restoreWindow();
}

bool changeChosen(int item) {
    (void)item;
    changeDirectory();
    return true;
}

ui::PullDownMenu dirPullDown() {
    ui::PullDownMenu m{ui::menuDir, 45, 4, 70, 10,  48, 54, 6, 48, "[D] change Dir\r\r[Esc] Abort",
                       2,           6,  6, 8,  "D "};
    m.act = changeChosen;
    return m;
}

}  // namespace

void changeDirectory() {
    ui::KeepScreen kept;
    ui::putCursorBack(dirState.openedAt);
    // An empty cell names nothing, not the directory it stands in.
    uint8_t attributes = 0;
    if (static_cast<uint8_t>(cells.currentName[0]) > ' ' &&
        dos::getAttributes(cells.currentName, attributes) == dos::ok &&
        attributes == dos::attrDirectory) {
        // A directory of the list is entered as the entry it was listed
        // as; "." (the root on the first page) and ".." by where they lead.
        const std::string& host = cells.currentEntry.name;
        const uint16_t rc = !host.empty() && host != "." && host != ".."
                                ? dos::enterEntry(cells.currentEntry)
                                : dos::changeDirectory(entryPathOf(cells.currentName).c_str());
        if (rc != dos::ok) ui::beep();
        return;
    }
    askForPath();
}

ui::Outcome dirMenu() {
    dirState.openedAt = ui::keepCursor();
    return ui::pullDownMenu(dirPullDown());
}

}  // namespace browser
