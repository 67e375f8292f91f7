// Copy and move of the marked files of the page: the destination prompt,
// the walk over the marked cells in screen order with its status box, and
// each file copied whole into a new file that takes its place only when it
// is complete, so that no failure, full disk or Esc ever costs a file.
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/cells.h"
#include "browser/filelist.h"
#include "browser/frame.h"
#include "fileops/fileops.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace fileops {

namespace {

using settings::record;

struct CopyState {
    uint8_t moveMode = 0;  // 0 copy, 1 move
    ui::LineBuffer destinationBuffer;
    // The typed path after adjustment, ending in a separator; each file's
    // name is put after it.
    std::string destinationDir;
    std::string destinationName;
    // The host directory it names, where each copy gets its exact name;
    // empty when it names none.
    std::string destinationHost;
    uint8_t targetDrive = 0;
    uint8_t ranOutOfRoom = 0;
    bool rescan = false;  // a move took (or tried to take) a source away
};
CopyState copying;

platform::StateReset resetCopy([] { copying = CopyState{}; });

// Files larger than this show how far their copy has come, and Esc stops
// them; they are copied in pieces of the same size.
constexpr uint64_t longCopy = 8u << 20;
constexpr uint64_t piece = 4u << 20;

void delays(int n) {
    for (int i = 0; i < n; ++i) ui::shortDelay();
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The status box over the menu bar, rows 1 to 3; writing in it leaves the
// walk's cursor (the cell being copied) where it is.
ui::ProgressBox statusBox() {
    return {1, 1, 3, 78, record.hiliteColor};
}
void clearStatus() {
    statusBox().open();
}
void statusText(const char* text) {
    statusBox().text(2, 3, text);
}

// A box of its own over the screen, given back when it goes, with the
// cursor, colour and window as they were.
class Box {
  public:
    Box(int top, int left, int bottom, int right, bool framed)
        : top_(top), left_(left), bottom_(bottom), right_(right) {
        ui::screen.textAttr = record.hiliteColor;
        ui::setWindow(top, left, bottom, right);
        ui::saveWindow();
        if (framed) ui::drawFrame();
    }
    ~Box() {
        ui::setWindow(top_, left_, bottom_, right_);
        ui::restoreWindow();
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

  private:
    ui::KeepScreen kept_;
    int top_, left_, bottom_, right_;
};

// Y, N or Esc (other keys are not answers).
uint8_t yesNoEsc() {
    for (;;) {
        const uint8_t ch = ui::toUpper(platform::keyChar(ui::readKey()));
        if (ch == 'Y' || ch == 'N' || ch == 0x1B) return ch;
    }
}

// The source could not be opened: N goes on with the next file, Q or Esc
// ends the operation.
bool sourceErrorSaysNext(uint16_t code) {
    Box box(1, 1, 3, 78, false);
    std::string text = code == dos::fileNotFound   ? "Can't find file!"
                       : code == dos::pathNotFound ? "Path not found!"
                                                   : "Read Error! ";
    text += " [N]ext file     [Q]uit";
    statusText(text.c_str());
    for (;;) {
        const uint8_t ch = ui::toUpper(platform::keyChar(ui::readKey()));
        if (ch == 'N') return true;
        if (ch == 'Q' || ch == 0x1B) return false;
    }
}

void noRoom() {
    Box box(5, 1, 7, 78, true);
    ui::textAt(6, 9, copying.moveMode ? "No room to move file!" : "No room! File not copied.",
               record.hiliteColor);
    ui::beep();
    delays(20);
}

// A create, write or close failed: the DOS reason, until a key.
void errorBox(uint16_t code) {
    const char* text = browser::dosErrorMessage();
    if (!text)
        text = code == dos::accessDenied ? "WRITE PROTECT ON  " : "WRITE ERROR!   Disk in drive? ";
    Box box(1, 1, 3, 78, false);
    clearStatus();
    statusText(text);
    ui::waitKeyOrClick();
}

void cannotCopyToItself() {
    clearStatus();
    statusText("Cannot copy file to itself!");
    ui::beep();
    delays(20);
}

// The adjusted destination: a separator at the end, the drive, and a path
// without a drive taken from the root.
void adjustDestination(const char* typed) {
    std::string t = typed;
    if (!isSeparator(t.back())) t += '\\';
    copying.targetDrive = dos::currentDrive();
    const size_t colon = t.find(':');
    if (colon != std::string::npos && colon > 0) {
        t[colon - 1] = static_cast<char>(ui::toUpper(static_cast<uint8_t>(t[colon - 1])));
        copying.targetDrive = static_cast<uint8_t>(t[colon - 1] - 'A');
    } else if (!isSeparator(t[0])) {
        t.insert(t.begin(), '\\');
    }
    copying.destinationDir = t;
}

// The destination is the directory the list shows, however it was typed
// (another case, a trailing separator, "C:.", a second letter for the same
// host directory, a link to it).
bool destinationIsHere() {
    dos::Identity here, there;
    return dos::identityOf(".", here) == dos::ok &&
           dos::identityOf((copying.destinationDir + ".").c_str(), there) == dos::ok &&
           here == there;
}

enum class FileEnd : uint8_t {
    next,  // go on with the next cell (the file done, skipped or failed)
    stop,  // the operation ends
};

// The share of a long copy done, at the right end of the status box.
void showShare(uint64_t done, uint64_t total) {
    char text[8];
    std::snprintf(text, sizeof text, "%3u%%",
                  static_cast<unsigned>(total ? done * 100 / total : 100));
    statusBox().text(2, 74, text);
}

// Esc while a long copy runs; other keys are thrown away.
bool escPressed() {
    platform::Key key = 0;
    if (!ui::peekKey(key)) return false;
    ui::flushKeys();
    return key == platform::keys::esc;
}

// The source did not read to the size it had when it was opened (it
// shrank meanwhile): the copy goes, the file stays marked.
void shortSource() {
    Box box(1, 1, 3, 78, false);
    clearStatus();
    statusText("Read Error!  Press a key");
    ui::beep();
    ui::waitKeyOrClick();
}

// One marked file, from opening its source to its unmarking. The source
// is the entry its cell lists; the copy gets the source's own host name,
// long or not, exactly: no alias, no other case, nothing in it taken as a
// separator.
FileEnd copyOne() {
    const dos::EntryRef source = browser::cells.currentEntry;
    const dos::EntryRef place{copying.destinationHost, source.name, {}};
    copying.destinationName = copying.destinationDir + source.name;
    clearStatus();
    statusText(
        ((copying.moveMode ? "Moving  to: " : "Copying to: ") + copying.destinationName).c_str());

    dos::Handle in = -1;
    uint16_t rc = dos::openEntry(source, dos::openRead, in);
    if (rc != dos::ok) {
        copying.ranOutOfRoom = 0;
        if (!sourceErrorSaysNext(rc)) return FileEnd::stop;
        browser::toggleMark();
        return FileEnd::next;
    }
    struct Closer {
        dos::Handle& h;
        ~Closer() {
            if (h >= 0) dos::closeFile(h);
        }
    } closeSource{in};
    if (copying.destinationHost.empty()) {
        // Asked again, so that the box gives this failure's own reason.
        std::string dir;
        errorBox(dos::hostDirectory((copying.destinationDir + ".").c_str(), dir));
        return FileEnd::stop;
    }

    uint64_t sourceSize = 0;
    dos::seekFile(in, 0, 2, sourceSize);
    uint64_t start = 0;
    dos::seekFile(in, 0, 0, start);

    uint8_t attributes = 0;
    uint64_t existing = 0;
    dos::Identity there;
    const bool exists = dos::examineEntry(place, attributes, existing, &there) == dos::ok;
    if (exists) {
        // A destination that is the source itself (a hard link to it, or a
        // path that leads back to it) would be emptied by its own copy.
        if (there == source.id) {
            cannotCopyToItself();
            return FileEnd::stop;
        }
        uint8_t answer;
        {
            Box box(5, 1, 7, 78, true);
            ui::textAt(6, 9, " File Exist!  Overwrite? (y/n)", record.hiliteColor);
            answer = yesNoEsc();
        }
        if (answer == 'N') return FileEnd::next;
        if (answer == 0x1B) return FileEnd::stop;
        uint64_t total = 0, free = 0;
        dos::freeSpace(copying.targetDrive, total, free);
        if (sourceSize > existing && sourceSize > free) {
            noRoom();
            return FileEnd::next;
        }
    }

    uint16_t date = 0, time = 0;
    dos::getFileTime(in, date, time);
    dos::Handle out = -1;
    std::string reason;
    rc = dos::beginEntryReplacement(place, exists, out, reason);
    if (rc == dos::pathNotFound) {
        // A name the destination cannot have (a control character in it):
        // this file is passed over, still marked, and the others go on.
        if (!sourceErrorSaysNext(rc)) return FileEnd::stop;
        return FileEnd::next;
    }
    if (rc != dos::ok) {
        errorBox(rc);
        return FileEnd::stop;
    }

    copying.ranOutOfRoom = 0;
    const bool showProgress = sourceSize > longCopy;
    if (showProgress) showShare(0, sourceSize);
    uint64_t done = 0;
    for (;;) {
        uint64_t copied = 0;
        bool full = false;
        rc = dos::copyData(in, out, showProgress ? piece : ~uint64_t{0}, copied, full);
        done += copied;
        if (rc != dos::ok) {
            const uint16_t code = rc;
            dos::abandonReplacement(out);
            errorBox(code);
            return FileEnd::stop;
        }
        if (full) {
            copying.ranOutOfRoom = 1;
            dos::abandonReplacement(out);
            noRoom();
            return FileEnd::next;
        }
        if (!showProgress || copied < piece) break;
        showShare(done, sourceSize);
        // Esc stops a long copy: what was written of it goes, the file
        // stays marked, and the operation ends as between files.
        if (escPressed()) {
            dos::abandonReplacement(out);
            return FileEnd::stop;
        }
    }
    if (done < sourceSize) {
        dos::abandonReplacement(out);
        shortSource();
        return FileEnd::stop;
    }
    if (showProgress) showShare(sourceSize, sourceSize);
    // Only 1 is on: any other value a settings file holds keeps the date.
    if (record.newCopyDate != 1) dos::setFileTime(out, date, time);
    rc = dos::commitReplacement(out, reason);
    if (rc != dos::ok) {
        errorBox(rc);
        return FileEnd::stop;
    }
    dos::closeFile(in);
    in = -1;
    // The copy is on the disk, whole and in its place: only now may the
    // source go, and only the file that was listed and copied. A source
    // that will not go, or is no longer that file, stays, without a word.
    if (copying.moveMode) {
        dos::deleteEntry(source);
        copying.rescan = true;
    }
    browser::toggleMark();
    browser::paintCell(record.normalColor);
    return FileEnd::next;
}

// Every cell of the page in the colour of its status.
void repaintList() {
    for (int row = browser::listFirstRow; row <= browser::listLastRow; ++row) {
        for (int col = 1; col <= 66; col += 13) {
            ui::gotoRC(row, col);
            browser::paintCell(record.normalColor);
        }
    }
}

}  // namespace

CopyResult copyMarkedFiles(uint8_t moveMode) {
    copying.moveMode = moveMode;
    copying.ranOutOfRoom = 0;
    copying.rescan = false;
    const ui::KeptCursor start = ui::keepCursor();
    const uint8_t savedAttr = ui::screen.textAttr;
    auto backToStart = [&] {
        ui::putCursorBack(start);
        browser::paintCell(record.cursorColor);
        browser::drawListDecor();
        ui::screen.textAttr = savedAttr;
    };

    ui::LineBuffer& typed = copying.destinationBuffer;
    {
        Box prompt(14, 10, 18, 77, true);
        ui::gotoRC(15, 11);
        ui::writeText(moveMode ? "Enter path to move files to:" : "Enter path to copy to:");
        // A copy's path goes on the next line, a move's after its question.
        if (!moveMode) ui::gotoRC(16, 11);
        typed.capacity = 65;
        ui::readLine(typed);
    }
    if (typed.count == 255) {
        backToStart();
        return {};
    }
    // Enter alone names no directory: refused before anything is copied.
    if (typed.count == 0) {
        ui::beep();
        backToStart();
        return {};
    }
    typed.text[typed.count] = 0;
    adjustDestination(typed.text);

    browser::paintCell(record.normalColor);
    ui::screen.textAttr = record.hiliteColor;
    ui::setWindow(1, 1, 3, 78);
    ui::saveWindow();
    ui::clearWindow();
    if (destinationIsHere()) {
        ui::putCursorBack(start);
        cannotCopyToItself();
    } else {
        copying.destinationHost.clear();
        dos::hostDirectory((copying.destinationDir + ".").c_str(), copying.destinationHost);
        ui::gotoRC(browser::listFirstRow, 1);
        browser::readCellName();
        for (;;) {
            if (!browser::findNextMarked(browser::Step::cursorRight)) break;
            if (escPressed()) break;
            if (copyOne() == FileEnd::stop) break;
            browser::cursorRight();
            if (browser::list.atEnd) break;
        }
    }
    browser::paintCell(record.normalColor);
    repaintList();
    ui::setWindow(1, 1, 3, 78);
    ui::restoreWindow();
    backToStart();
    CopyResult result;
    result.ranOutOfRoom = copying.ranOutOfRoom != 0;
    // Moved files leave the directory: it is read again, and with it every
    // mark goes.
    if (copying.rescan) result.redraw = browser::Redraw::full;
    return result;
}

void diskFullNotice() {
    ui::KeepScreen kept;
    Box box(1, 1, 3, 78, true);
    ui::textAt(2, 4, " DISK FULL! Save not complete.", record.hiliteColor);
    ui::beep();
    ui::scrollDelay();
    ui::waitKeyOrClick();
}

}  // namespace fileops
