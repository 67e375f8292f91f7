// Redirect to file: the file under the cursor written into a new ASCII file
// as it would be printed (box translation, form feeds out, the filter, the
// squeezing of modes 2 and 3), without anything that belongs to paper.
#include "print/redirect.h"

#include <cstring>
#include <string>

#include "browser/cells.h"
#include "browser/frame.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "print/byte_rules.h"
#include "print/print_job.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace print {

namespace {

constexpr uint32_t redirectChunkSize = 23550;
static_assert(2 * redirectChunkSize <= platform::fileBufferSize);
constexpr uint8_t messageColor = 0x4E;

// The typed name of the new file: up to 70 characters.
ui::LineBuffer targetBuffer;
char targetName[71]{};

platform::StateReset resetRedirect([] {
    targetBuffer = ui::LineBuffer{};
    std::memset(targetName, 0, sizeof targetName);
});

void delays(int n) {
    for (int i = 0; i < n; ++i) ui::shortDelay();
}

// A framed box of its own over the screen, given back when it goes.
class Box {
  public:
    Box(int top, int left, int bottom, int right, uint8_t attr, bool framed = true) {
        ui::screen.textAttr = attr;
        ui::setWindow(top, left, bottom, right);
        ui::saveWindow();
        if (framed)
            ui::drawFrame();
        else
            ui::clearWindow();
    }
    ~Box() { ui::restoreWindow(); }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
};

void say(int row, int col, const char* text, uint8_t attr) {
    ui::screen.textAttr = attr;
    ui::gotoRC(row, col);
    ui::writeText(text);
}

void notValidTextFile() {
    ui::KeepScreen kept;
    Box box(7, 20, 11, 53, settings::record.hiliteColor);
    say(9, 22, "This is not a Valid Text File!", settings::record.hiliteColor);
    ui::beep();
    delays(11);
}

// The new file could not be made: the DOS reason when there is one, on a
// row of its own (the question it may follow is gone from it).
void creationError(uint16_t code) {
    const char* text = browser::dosErrorMessage();
    if (!text)
        text = code == dos::accessDenied ? "WRITE PROTECT ON  " : "WRITE ERROR!   Disk in drive? ";
    for (int col = 8; col <= 39; ++col) ui::putAt(13, col, ' ', ui::screen.textAttr);
    say(13, 8, text, messageColor);
    ui::beep();
    delays(25);
}

void sourceNotFound() {
    Box box(23, 0, 24, 79, 0x40, false);
    say(23, 0, "\rFile not found!  Press a key", 0x40);
    ui::beep();
    ui::waitKeyOrClick();
}

void writeError() {
    Box box(10, 5, 12, 75, messageColor, false);
    say(11, 7, "WRITE ERROR!   Disk in drive? ", messageColor);
    ui::beep();
    delays(25);
}

// The disk is full. What was written of the new file is gone, and a file
// being replaced was never touched; a new name is said to go, as its place
// stays empty.
void diskFull(bool newFile) {
    Box full(8, 24, 10, 56, settings::record.markColor);
    say(9, 26, " DISK FULL! Save not complete.", settings::record.markColor);
    ui::beep();
    if (newFile) {
        Box deleting(10, 5, 12, 75, messageColor, false);
        say(11, 7, " DELETING FILE ...", messageColor);
        // Cut to the box's room.
        const std::string name(targetName, strnlen(targetName, 75 - 7 - 18));
        ui::writeText(name.c_str());
        ui::beep();
        delays(15);
        ui::waitKeyOrClick();
        return;
    }
    delays(15);
    ui::waitKeyOrClick();
}

// Copies the source into the new file through the text rules, a chunk at a
// time; the new file takes its place only when it is complete, else it
// goes. Between chunks the machine is asked for input, so that a signal
// that ends the program ends it here, with the new file removed and the
// old one (if any) as it was.
void copyInto(dos::Handle target, bool newFile) {
    dos::Handle source = -1;
    if (browser::openCurrent(source) != dos::ok) {
        dos::abandonReplacement(target);
        sourceNotFound();
        return;
    }
    uint8_t* const readArea = platform::fileBuffer;
    uint8_t* const keptArea = platform::fileBuffer + redirectChunkSize;
    TextRun run;
    for (;;) {
        uint32_t got = 0;
        if (dos::readFile(source, readArea, redirectChunkSize, got) != dos::ok) {
            dos::closeFile(source);
            dos::abandonReplacement(target);
            sourceNotFound();
            return;
        }
        if (got == 0) break;
        const uint32_t kept = textRulesRun(readArea, got, keptArea, run);
        uint32_t written = 0;
        if (dos::writeFile(target, keptArea, kept, written) != dos::ok) {
            dos::closeFile(source);
            dos::abandonReplacement(target);
            writeError();
            return;
        }
        if (written < kept) {
            dos::closeFile(source);
            dos::abandonReplacement(target);
            diskFull(newFile);
            return;
        }
        platform::Key key = 0;
        ui::peekKey(key);
    }
    dos::closeFile(source);
    std::string reason;
    if (dos::commitReplacement(target, reason) != dos::ok) writeError();
}

// What the second window asks and does: the self-copy refusal, the overwrite question,
// the new file and the copy. True when the target directory changed.
bool saveTo() {
    uint8_t attributes = 0;
    const bool exists = dos::getAttributes(targetName, attributes) == dos::ok;
    if (exists) {
        // Decided by what the names stand for, not how they are spelt: a
        // create over the source itself would empty it before it is read.
        dos::Identity target;
        const dos::Identity& source = browser::cells.currentEntry.id;
        if (dos::identityOf(targetName, target) == dos::ok &&
            (browser::cells.currentEntry.empty()
                 ? dos::sameEntry(targetName, browser::cells.currentName)
                 : target == source)) {
            say(13, 10, "Cannot copy file to itself!", messageColor);
            ui::beep();
            delays(15);
            ui::waitKeyOrClick();
            return false;
        }
        say(13, 9, " File Exist!  Overwrite? (y/n)", ui::screen.textAttr);
        for (;;) {
            const uint8_t ch = ui::toUpper(platform::keyChar(ui::readKey()));
            if (ch == 'N' || ch == 0x1B) return false;
            if (ch == 'Y') break;
        }
    }
    // Written beside its place and put there only when complete, a new
    // name as an old one: the old file stays whole meanwhile, and a link
    // in the place (even one that leads nowhere) is refused, not written
    // through.
    dos::Handle target = -1;
    std::string reason;
    const uint16_t rc = dos::beginReplacement(targetName, target, reason);
    if (rc != dos::ok) {
        creationError(rc);
        return false;
    }
    say(13, 9, " Saving file                  ", ui::screen.textAttr);
    copyInto(target, !exists);
    return true;
}

}  // namespace

bool redirectFile() {
    const char* source = browser::cells.currentName;
    uint8_t attributes = 0;
    uint64_t size = 0;
    if (browser::examineCurrent(attributes, size) != dos::ok) return false;
    ui::KeepScreen kept;
    const uint8_t attr = settings::record.todayColor;
    Box prompt(9, 0, 12, 77, attr);
    say(9, 2, " Enter Filename to Redirect: ", attr);
    ui::writeText(source);
    ui::writeText(" > to:");
    ui::gotoRC(11, 1);
    ui::showCursor();
    if (platform::keyChar(ui::waitForKey()) == 0x1B) {
        ui::flushKeys();
        ui::hideCursor();
        return false;
    }
    targetBuffer.capacity = 70;
    ui::readLine(targetBuffer);
    ui::hideCursor();
    if (targetBuffer.count == 255 || targetBuffer.count == 0) return false;
    std::memcpy(targetName, targetBuffer.text, targetBuffer.count);
    targetName[targetBuffer.count] = 0;
    Box second(12, 7, 14, 40, attr);
    return saveTo();
}

browser::Redraw redirectChosen() {
    browser::readCellName();
    uint8_t attributes = 0;
    uint64_t size = 0;
    if (browser::examineCurrent(attributes, size) != dos::ok || (attributes & dos::attrDirectory)) {
        notValidTextFile();
        return browser::Redraw::none;
    }
    dos::Handle h = -1;
    if (browser::openCurrent(h) != dos::ok) {
        ui::beep();
        ui::beep();
        return browser::Redraw::none;
    }
    dos::seekFile(h, 0, 2, size);
    dos::closeFile(h);
    if (size == 0) return browser::Redraw::none;
    // The new file is listed after the rescan.
    return redirectFile() ? browser::Redraw::full : browser::Redraw::none;
}

}  // namespace print
