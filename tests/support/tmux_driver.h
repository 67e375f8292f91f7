// The real programs in a real terminal: a detached tmux session of 80 x 25
// on a socket of its own, keys and mouse clicks sent into it, its screen
// captured as text.
//
// The program runs under a small shell that records the terminal's modes
// before and after it (stty -g), its process id and its exit status, and
// that leaves a line above and below it on the main screen, so a test can
// check that the terminal was given back as it was found.
//
// Everything runs in a clean environment: PATH, LANG=C.UTF-8, HOME set to
// the session's own directory, TERM=xterm-256color, and what the options add.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qmtest {

struct TmuxOptions {
    // Added to (or replacing in) the clean environment; an empty value unsets.
    std::vector<std::pair<std::string, std::string>> env;
    std::string cwd;  // the program's working directory; default the session's directory
    int cols = 80, rows = 25;
    std::string term = "xterm-256color";
};

class TmuxSession;
// Esc on the file list, then Y at "Quit Quillmark?": the program's exit
// status, or -1 when the prompt did not come or the program did not end.
int quitWithYes(TmuxSession& s);

class TmuxSession {
  public:
    // Whether tmux can be run here (tests skip otherwise).
    static bool available();

    // Starts argv[0] with its arguments. started() tells whether tmux did.
    explicit TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    // A directory of the session's own, removed with it.
    const std::string& dir() const { return dir_; }

    // Keys by tmux name ("Escape", "Enter", "F1", "PageDown", "C-n", "M-b", "y").
    void sendKeys(std::initializer_list<std::string> keys);
    // Text as typed, character by character.
    void sendText(const std::string& text);
    // Bytes exactly as given (ASCII), as a terminal would send them.
    void sendBytes(const std::string& bytes);
    // Mouse in the SGR form, cells from 0; button 0 left, 1 middle, 2 right.
    void mousePress(int col, int row, int button = 0);
    void mouseRelease(int col, int row, int button = 0);
    void mouseMove(int col, int row);
    void click(int col, int row, int button = 0);

    // Resizes the terminal (the program gets SIGWINCH).
    void resize(int cols, int rows);

    // The screen as text: one line per row (trailing blanks kept), joined by '\n'.
    std::string capture();
    // The same with the attributes as escape sequences.
    std::string captureWithEscapes();
    // The look of every cell, row by row, from the captured escapes: its
    // colours and the bold, underline, blink and reverse attributes, as text
    // ("fg=38;5;63 bg=48;5;19 bold underline blink reverse", only those on).
    // Equal texts look the same.
    std::vector<std::vector<std::string>> cellStyles();
    std::vector<std::string> lines();
    // `count` characters of one row from column `col` (glyphs, not bytes).
    std::string rowText(int row, int col = 0, int count = 80);

    // Polls the screen until the text appears; false when it did not within
    // the timeout. The last capture stays in lastCapture().
    bool waitFor(const std::string& text, int timeoutMs = 5000);
    bool waitForGone(const std::string& text, int timeoutMs = 5000);
    const std::string& lastCapture() const { return last_; }

    // Waits for the program to end; false on timeout.
    bool waitForExit(int& status, int timeoutMs = 5000);
    // The program's process id (0 while not known yet).
    pid_t programPid(int timeoutMs = 5000);
    bool signalProgram(int signo);
    // Closes the terminal under the program, as closing its window does:
    // the tmux server ends (the program's pty hangs up).
    void closeTerminal();

    // A tmux format of the pane, as "#{alternate_on}".
    std::string paneFormat(const std::string& format);
    // After the program ended: the terminal's modes are those it started
    // with, the main screen is back with a visible cursor, the mouse and
    // colours are off. Empty when all holds, else what does not.
    std::string terminalRestoreProblems();
    // The same while the program is still there but stopped (suspended):
    // the terminal's modes now against those it started with, and the rest
    // as above but for the shell's line after the program.
    std::string terminalGivenBackProblems();

    // Lines the shell writes around the program.
    static constexpr const char* beforeLine = "== before the program ==";
    static constexpr const char* afterLine = "== after the program ==";

  private:
    int tmux(const std::vector<std::string>& args, std::string* output = nullptr);
    std::string readFile(const std::string& name) const;

    std::string dir_;
    std::string socket_;
    bool started_ = false;
    std::string last_;
};

// Runs a program with no terminal: standard input from /dev/null, standard
// output and error captured. Returns the exit status (-1 when it did not
// end normally).
int runWithoutTerminal(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       std::string& out, std::string& err);

}  // namespace qmtest
