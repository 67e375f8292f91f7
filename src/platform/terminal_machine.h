// The terminal machine: the program's screen, keyboard and mouse on a Linux
// terminal, its clock and bell, and its printers through PrinterChannels.
//
// What it does with the terminal, and gives back on every way out:
// - raw input modes (termios, saved and restored exactly), the alternate
//   screen, the cursor hidden unless the program shows it, the keypad in its
//   application mode (whose keys the decoder reads as the cursor keypad, as
//   with Num Lock off), SGR mouse reporting with motion while the mouse is
//   on, and auto-wrap off where the last column would scroll;
// - the 80 x 25 cells drawn in the middle of a terminal at least that big
//   (the cells around them black, as round a PC's screen; mouse reports
//   taken relative to it; a resize centres it again), only the cells that
//   changed since the last presentation, in one write;
//   a smaller terminal shows one line asking to be made larger; the program
//   goes on with its work (a print job prints) but takes no other keys and
//   no clicks until the terminal is large enough (those typed at the line
//   are dropped), and then the whole screen comes back at once; Ctrl-C, q
//   and Esc at that line end the program as the Quit menu's yes does;
// - each cell's byte shown as its code-page-437 glyph (ASCII stand-ins when
//   the locale is not UTF-8), never as the byte itself, so nothing a file
//   name or a file holds can reach the terminal as a control sequence;
// - colours in the PC palette: exact RGB with true colour, the nearest of the
//   fixed 256-colour cube, or the 16 ANSI colours; monochrome (intensity,
//   underline, reverse, blink) below 8 colours or with NO_COLOR set.
//
// The screen renderer and the key decoder are plain classes of their own so
// the tests can drive them without a terminal.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace platform {

class PrinterChannels;

// ---- What the terminal can do --------------------------------------------------

struct TerminalCapabilities {
    int colors = 0;
    bool mouse = false;  // it reports the mouse
    // Writing the last column leaves the cursor there until the next
    // character (or there is no wrap at all), so the bottom right cell can be
    // drawn without scrolling the screen.
    bool lastColumnSafe = true;
    std::string enterScreen, leaveScreen;  // alternate screen (smcup, rmcup)
    std::string hideCursor, showCursor;    // civis, cnorm
    std::string wrapOff, wrapOn;           // rmam, smam
    std::string keypadOn, keypadOff;       // smkx, rmkx
};

// Reads the terminfo entry of $TERM. False, with a reason, when there is
// none or the terminal cannot place its cursor.
bool readTerminfo(TerminalCapabilities& caps, std::string& error);

// ---- Screen renderer ----------------------------------------------------------

enum class ColorDepth : uint8_t {
    mono,        // fewer than 8 colours, or NO_COLOR
    ansi8,       // 8 colours: bright foregrounds as bold
    ansi16,      // 16 colours
    indexed256,  // the fixed 6x6x6 cube and grey ramp of a 256-colour terminal
    truecolor,   // 24-bit RGB
};

// The colours to draw in, from the terminfo colour count and the
// environment ($TERM, $COLORTERM, $NO_COLOR; each may be null). An 8-colour
// terminal that takes the bright foreground codes 90-97 gets them.
ColorDepth colorDepthFor(int colors, const char* term, const char* colorTerm, const char* noColor);

struct TerminalLook {
    ColorDepth depth = ColorDepth::indexed256;
    bool utf8 = true;
    // How this terminal hides and shows its cursor (terminfo civis and cnorm).
    std::string hideCursor = "\x1b[?25l";
    std::string showCursor = "\x1b[?25h";
};

class ScreenRenderer {
  public:
    explicit ScreenRenderer(TerminalLook look);

    // Appends to `out` what brings the terminal from what it shows now to
    // `cells`, with the hardware cursor as given. The first call, and the
    // first after forget(), clears the terminal and draws every cell.
    void render(const std::array<Cell, screenCells>& cells, int cursorRow, int cursorCol,
                bool cursorVisible, std::string& out);
    // The terminal's contents are no longer known (resized, or written over).
    void forget();
    // The terminal's size: the screen is drawn in its middle, the cells
    // around it in black, the PC screen's own background. A new size
    // redraws everything.
    void place(int terminalRows, int terminalCols);
    int originRow() const { return originRow_; }
    int originCol() const { return originCol_; }

    const TerminalLook& look() const { return look_; }

  private:
    void moveTo(int row, int col, std::string& out);
    void setAttribute(uint8_t attr, std::string& out);
    void clearAround(std::string& out);

    TerminalLook look_;
    int terminalRows_ = screenRows, terminalCols_ = screenCols;
    int originRow_ = 0, originCol_ = 0;
    std::array<Cell, screenCells> shown_{};
    bool known_ = false;
    int termRow_ = -1, termCol_ = -1;  // where the terminal's cursor is; -1 unknown
    int drawAttr_ = -1;                // the attribute the terminal draws in; -1 unknown
    int cursorShown_ = -1;             // 0 hidden, 1 shown, -1 unknown
};

// The text a byte is shown as: its UTF-8 glyph, or its ASCII stand-in.
void appendGlyph(std::string& out, uint8_t ch, bool utf8);

// ---- Key decoder ----------------------------------------------------------------

struct InputEvent {
    enum Kind : uint8_t { key, mouse };
    Kind kind = key;
    Key keyPair = 0;
    int col = 0, row = 0;  // mouse: the cell, from 0
    uint8_t buttons = 0;   // mouse: 1 left, 2 right, 4 middle
    int8_t wheel = 0;      // mouse: a wheel notch, down 1, up -1
    bool operator==(const InputEvent&) const = default;
};

// Turns the bytes a terminal sends into BIOS key pairs and mouse reports.
class KeyDecoder {
  public:
    // A lone Esc is told from the start of a sequence by this much quiet.
    static constexpr uint64_t escWaitMicros = 20000;

    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}
    // Where the 80 x 25 screen stands in the terminal: mouse reports are
    // taken relative to it.
    void setOrigin(int row, int col) {
        originRow_ = row;
        originCol_ = col;
    }

    // Takes the bytes that arrived at `nowMicros`.
    void feed(std::string_view bytes, uint64_t nowMicros, std::vector<InputEvent>& out);
    // Settles what has waited incomplete for escWaitMicros (a lone Esc).
    void expire(uint64_t nowMicros, std::vector<InputEvent>& out);
    // Bytes are waiting for the rest of a sequence; settled at deadline().
    bool pending() const { return !buffer_.empty(); }
    uint64_t deadline() const { return lastByteAt_ + escWaitMicros; }
    // Drops what has not been decoded yet.
    void clear() {
        buffer_.clear();
        skipping_ = skippingIntermediates_ = false;
    }

  private:
    void decode(bool settle, std::vector<InputEvent>& out);
    // Decodes one key or report from the front of the buffer and returns the
    // bytes it took; 0 when the front is the unfinished start of one.
    size_t decodeOne(std::string_view in, bool settle, std::vector<InputEvent>& out);
    size_t decodeEscape(std::string_view in, bool settle, std::vector<InputEvent>& out);
    size_t decodeCsi(std::string_view in, bool settle, std::vector<InputEvent>& out);
    size_t decodeHigh(std::string_view in, bool settle, std::vector<InputEvent>& out);
    void mouseReport(int code, int x, int y, bool release, std::vector<InputEvent>& out);

    std::string buffer_;
    bool skipping_ = false;               // inside a sequence too long to be a key
    bool skippingIntermediates_ = false;  // ... past its parameters
    uint64_t lastByteAt_ = 0;
    uint8_t mouseButtons_ = 0;
    bool utf8_;
    int originRow_ = 0, originCol_ = 0;
};

// ---- The machine ------------------------------------------------------------------

class TerminalMachine : public Machine {
  public:
    TerminalMachine();
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    // Learns what the terminal can do (sets video.color) and takes it. On
    // failure returns false with a one-line reason, and the terminal is
    // untouched.
    bool start(std::string& error);

    void pollInput(uint64_t waitMicros) override;
    void discardInput() override;
    void present() override;
    uint64_t monotonicMicros() override;
    DateTime localTime() override;
    void sleepMicros(uint64_t micros) override;
    void bell() override;
    bool mouseSupported() override { return mouseOn_; }
    uint8_t parallelStatus() override;
    void parallelWrite(uint8_t byte) override;
    GatheringPort* parallelGathering() override;
    GatheringPort* dosPrinterGathering() override;
    void dosPrinterWrite(uint8_t byte) override;
    std::string endPrinterBurst() override;
    std::string endPrinters() override;
    std::string parallelFault() override;
    void beginPrintJob() override;
    void namePrintJob(const std::string& printed) override;
    std::string endPrintJob() override;
    std::string abandonPrintJob() override;
    bool printsInto(const std::string& hostPath) override;
    void shutdown(int status) override;

  private:
    void restore();
    // Gives the terminal back and stops; takes it again when continued.
    void suspend();
    void takeAgain();
    void handleSignals();
    void readInput();
    void deliver();
    bool buttonsChangedThisPoll_ = false;
    // The program cannot be shown: one line asks for a larger terminal.
    void showTooSmall();
    bool largeEnough() const { return rows_ >= screenRows && cols_ >= screenCols; }
    // At the line asking for a larger terminal: a key that ends the program.
    void quitKeysWhileTooSmall();
    void querySize();
    void writeOut(std::string_view bytes);

    std::unique_ptr<ScreenRenderer> renderer_;
    std::unique_ptr<PrinterChannels> printers_;
    KeyDecoder decoder_;
    std::vector<InputEvent> events_;
    std::string out_;
    std::array<Cell, screenCells> frame_{};
    termios saved_{};
    termios raw_{};
    std::string take_;  // what takes the terminal (alternate screen, modes)
    bool taken_ = false;
    char suspendChar_ = 0;  // the terminal's suspend character (Ctrl-Z), 0 for none
    bool mouseOn_ = false;
    int rows_ = 0, cols_ = 0;
    int tooSmallShownRows_ = -1, tooSmallShownCols_ = -1;  // the size the line gave
    uint64_t lastPoll_ = 0;
};

}  // namespace platform
