// The tmux driver: every tmux command is run directly (no shell), in the
// session's clean environment, against the session's own socket.
#include "support/tmux_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace qmtest {

namespace {

using Clock = std::chrono::steady_clock;

// Between two looks at the screen while waiting for it to change.
constexpr auto pollInterval = std::chrono::milliseconds(10);

// The first match in PATH order wins, and the result is empty when there is none. An empty entry
// means the current directory, as in a shell: "/a::/b" tries /a, then ".", then /b.
std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::stringstream ss(dirs);
    std::string d;
    while (std::getline(ss, d, ':')) {
        std::string candidate = (d.empty() ? "." : d) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Searched once per process, so a later change of PATH has no effect.
const std::string& tmuxPath() {
    static const std::string path = findInPath("tmux");
    return path;
}

// TMUX_TMPDIR puts the server's socket under the session's own directory. TMUX is left out, so
// that tests started from inside a tmux session are not taken for a nested one.
std::vector<std::string> cleanEnvironment(const std::string& home) {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + home, "LANG=C.UTF-8",
            "TERM=xterm-256color", "TMUX_TMPDIR=" + home};
}

// Makes the null-terminated array execve wants. The pointers lead into the strings themselves, so
// the vector must outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Runs a program, its output collected; returns its exit status.
int runCollecting(const std::string& file, std::vector<std::string> argv,
                  std::vector<std::string> env, const char* stdinPath, std::string* out,
                  std::string* err) {
    // The close-on-exec flag keeps the spare pipe ends out of the program; the copies dup2 makes
    // on 1 and 2 do not carry it and stay open. A spare write end left open in the program could
    // hold back the end of file the loop below waits for.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return -1;
    // Built before the fork: the test may have other threads, and between fork and exec the child
    // should not allocate memory.
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(stdinPath, O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execve(file.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Either sink may be null; that output is still read, so the program cannot block on a full
    // pipe, and then dropped.
    std::string* sinks[2] = {out, err};
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are watched together. Reading one to its end first could hang for ever, with the
    // program blocked on writing to the other.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up may come without POLLIN, so it counts as readable too; the read then
            // returns 0 and closes this side.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                if (sinks[i]) sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll passes over negative descriptors, so the finished pipe no longer wakes the
                // loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // A signal to the test may interrupt the wait; trying again makes sure that the child is
    // reaped and its status is known.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The shell around the program. $0 is the session directory, the rest the
// program and its arguments. The inner shell writes its own pid and then
// becomes the program, so the pid is the program's.
constexpr const char* wrapperScript =
    "d=$0\n"
    "stty -g > \"$d/stty.before\"\n"
    "printf '%s\\n' '== before the program =='\n"
    "sh -c 'echo $$ > \"$0/pid.tmp\" && mv \"$0/pid.tmp\" \"$0/pid\" && exec \"$@\"' \"$d\" "
    "\"$@\"\n"
    "s=$?\n"
    "stty -g > \"$d/stty.after\"\n"
    "printf '%s\\n' '== after the program =='\n"
    "echo $s > \"$d/status.tmp\" && mv \"$d/status.tmp\" \"$d/status\"\n"
    "exec sleep 100000\n";

// Splits UTF-8 text into its characters.
std::vector<std::string> glyphs(const std::string& line) {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // The lead byte gives the length: E2 94 80 starts with E2, so three bytes form one
        // character. A stray continuation byte counts as one, so the loop moves on whatever the
        // input.
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        out.push_back(line.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace

// Runs tmux once instead of trusting the search alone, so a tmux that cannot start counts as not
// available.
bool TmuxSession::available() {
    if (tmuxPath().empty()) return false;
    std::string out;
    std::vector<std::string> argv = {tmuxPath(), "-V"};
    return runCollecting(tmuxPath(), argv, cleanEnvironment("/tmp"), "/dev/null", &out, nullptr) ==
           0;
}

// Returns as soon as tmux has made the session, without waiting for the program: started_ says
// that tmux took the command, not that the program runs. Use waitFor or programPid for that.
TmuxSession::TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& options) {
    // mkdtemp replaces the X's in place, which is why the pattern is a string that can be changed.
    std::string pattern = (fs::temp_directory_path() / "qmtmux-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    dir_ = fs::canonical(pattern).string();
    // The pid keeps test processes apart and the counter the sessions within one: the second
    // session of process 812 uses "qm812-2".
    static int counter = 0;
    socket_ = "qm" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    if (tmuxPath().empty()) return;

    {
        // The block closes the file, and so writes it out, before tmux reads it. With the status
        // line off, all the rows asked for belong to the program.
        std::ofstream conf(dir_ + "/tmux.conf");
        conf << "set -g status off\n"
                "set -g default-terminal xterm-256color\n"
                "set -g remain-on-exit off\n"
                "set -g history-limit 200\n";
    }

    // The program's environment: the clean one, then the test's.
    std::vector<std::pair<std::string, std::string>> env = {
        {"TERM", options.term}, {"HOME", dir_}, {"LANG", "C.UTF-8"}};
    // A value from the test replaces the default of the same name, so each default occurs once. An
    // empty value is kept here and means that the variable is to be unset.
    for (const auto& kv : options.env) {
        bool replaced = false;
        for (auto& e : env)
            if (e.first == kv.first) {
                e.second = kv.second;
                replaced = true;
            }
        if (!replaced) env.push_back(kv);
    }
    // tmux sets TMUX and TMUX_PANE in its panes and passes TMUX_TMPDIR on; env takes them out
    // again, so the program cannot tell from them that it runs under tmux.
    std::vector<std::string> args = {"new-session",  "-d",
                                     "-s",           "qm",
                                     "-x",           std::to_string(options.cols),
                                     "-y",           std::to_string(options.rows),
                                     "-c",           options.cwd.empty() ? dir_ : options.cwd,
                                     "/usr/bin/env", "-u",
                                     "TMUX",         "-u",
                                     "TMUX_PANE",    "-u",
                                     "TMUX_TMPDIR"};
    // Two passes, since env wants its options ahead of the assignments: with LANG empty and
    // TERM=xterm the words are -u LANG first and TERM=xterm later. A -u after an assignment would
    // be taken for the command to run.
    for (const auto& kv : env) {
        if (kv.second.empty()) {
            args.push_back("-u");
            args.push_back(kv.first);
        }
    }
    for (const auto& kv : env)
        if (!kv.second.empty()) args.push_back(kv.first + "=" + kv.second);
    // The word after the script becomes its $0 and the rest its "$@", so paths and arguments need
    // no quoting.
    args.insert(args.end(), {"/bin/sh", "-c", wrapperScript, dir_});
    args.insert(args.end(), argv.begin(), argv.end());
    started_ = tmux(args) == 0;
}

// The server goes first, so that the session is no longer using the directory when it is removed.
// The error code keeps remove_all from throwing out of a destructor.
TmuxSession::~TmuxSession() {
    if (started_) tmux({"kill-server"});
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

int TmuxSession::tmux(const std::vector<std::string>& args, std::string* output) {
    // The socket name and the configuration file keep the user's own tmux server and settings out
    // of it. Every call must use the same environment, because TMUX_TMPDIR decides where the
    // socket is looked for.
    std::vector<std::string> argv = {tmuxPath(), "-u", "-L", socket_, "-f", dir_ + "/tmux.conf"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCollecting(tmuxPath(), argv, cleanEnvironment(dir_), "/dev/null", output, nullptr);
}

// A missing file reads as empty, which waitForExit and programPid take for "not yet". The wrapper
// moves the pid and status files into place complete, so they are not seen half written.
std::string TmuxSession::readFile(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- Input --------------------------------------------------------------------

void TmuxSession::sendKeys(std::initializer_list<std::string> keys) {
    // tmux looks each word up as a key name, so "Escape" is one key; for text that must not be
    // read that way there is sendText.
    std::vector<std::string> args = {"send-keys", "-t", "qm"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxSession::sendText(const std::string& text) {
    // With -l the text goes out letter by letter: "Enter" types five characters.
    tmux({"send-keys", "-t", "qm", "-l", text});
}

void TmuxSession::sendBytes(const std::string& bytes) {
    std::vector<std::string> args = {"send-keys", "-t", "qm", "-H"};
    // Unsigned, so that a byte such as E2 is written "e2" and not sign-extended to "ffffffe2".
    for (unsigned char c : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", c);
        args.push_back(h);
    }
    tmux(args);
}

// Sends the terminal's SGR mouse report, which counts cells from 1: mousePress(9, 4, 0) becomes
// ESC [ < 0 ; 10 ; 5 M.
void TmuxSession::mousePress(int col, int row, int button) {
    sendBytes("\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" +
              std::to_string(row + 1) + "M");
}

// The same report as a press but for the small m at the end, which is what marks a release.
void TmuxSession::mouseRelease(int col, int row, int button) {
    sendBytes("\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" +
              std::to_string(row + 1) + "m");
}

// 35 is 32 for motion plus 3 for no button, so this moves the pointer without dragging.
void TmuxSession::mouseMove(int col, int row) {
    sendBytes("\x1b[<35;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M");
}

// The two reports follow each other without waiting for the program to answer the press.
void TmuxSession::click(int col, int row, int button) {
    mousePress(col, row, button);
    mouseRelease(col, row, button);
}

void TmuxSession::resize(int cols, int rows) {
    tmux({"resize-window", "-t", "qm", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

// ---- Screen ---------------------------------------------------------------------

std::string TmuxSession::capture() {
    std::string out;
    // -N keeps the spaces at the end of each row, so columns can be counted to the right edge.
    tmux({"capture-pane", "-p", "-N", "-t", "qm"}, &out);
    // Drops the newline after the last row, which leaves newlines only between rows.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    last_ = out;
    return out;
}

std::string TmuxSession::captureWithEscapes() {
    std::string out;
    tmux({"capture-pane", "-p", "-e", "-N", "-t", "qm"}, &out);
    return out;
}

// Walks the captured screen with a pen that the colour sequences change, and notes the pen's state
// for each character. ESC [ 1 ; 31 m followed by A gives the cell "fg=31 bg= bold"; an empty
// colour is the terminal's default. The pen is carried over from one row to the next.
std::vector<std::vector<std::string>> TmuxSession::cellStyles() {
    struct Pen {
        std::string fg, bg;
        bool bold = false, underline = false, blink = false, reverse = false;
        std::string text() const {
            std::string t = "fg=" + fg + " bg=" + bg;
            if (bold) t += " bold";
            if (underline) t += " underline";
            if (blink) t += " blink";
            if (reverse) t += " reverse";
            return t;
        }
    } pen;
    auto apply = [&pen](const std::string& params) {
        std::vector<std::string> p;
        std::stringstream ss(params);
        std::string item;
        while (std::getline(ss, item, ';')) p.push_back(item);
        // ESC [ m without parameters means the same as 0, a full reset.
        if (p.empty()) p.push_back("0");
        for (size_t i = 0; i < p.size(); ++i) {
            const std::string& v = p[i];
            if (v == "38" || v == "48") {
                // 38;5;N or 38;2;R;G;B: the colour is the whole group.
                size_t n = i + 1 < p.size() && p[i + 1] == "2" ? 4 : 2;
                std::string colour = v;
                for (size_t k = 1; k <= n && i + k < p.size(); ++k) colour += ";" + p[i + k];
                (v == "38" ? pen.fg : pen.bg) = colour;
                // Steps over the rest of the group, or its numbers would be read as attributes: in
                // 38;5;196;1 the 5 would turn on blink. Here i moves on by 2 and the loop goes on
                // with the 1, which is bold.
                i += n;
            } else if (v == "0" || v.empty()) {
                pen = Pen{};
            } else if (v == "1") {
                pen.bold = true;
            } else if (v == "22") {
                pen.bold = false;
            } else if (v == "4") {
                pen.underline = true;
            } else if (v == "24") {
                pen.underline = false;
            } else if (v == "5") {
                pen.blink = true;
            } else if (v == "25") {
                pen.blink = false;
            } else if (v == "7") {
                pen.reverse = true;
            } else if (v == "27") {
                pen.reverse = false;
            } else if (v == "39") {
                pen.fg.clear();
            } else if (v == "49") {
                pen.bg.clear();
            } else {
                // Takes the eight plain and eight bright colours for each of text and background;
                // other numbers change nothing.
                const int n = std::atoi(v.c_str());
                if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) pen.fg = v;
                if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) pen.bg = v;
            }
        }
    };
    std::vector<std::vector<std::string>> rows(1);
    const std::string screen = captureWithEscapes();
    for (size_t i = 0; i < screen.size();) {
        const unsigned char c = static_cast<unsigned char>(screen[i]);
        // A control sequence runs to its first byte from 0x40 to 0x7E and makes no cell; only
        // those ending in m touch the pen. One cut off at the end of the text is dropped, as i
        // then passes the end.
        if (c == 0x1b && i + 1 < screen.size() && screen[i + 1] == '[') {
            size_t end = i + 2;
            while (end < screen.size() && !(screen[end] >= 0x40 && screen[end] <= 0x7e)) ++end;
            if (end < screen.size() && screen[end] == 'm') apply(screen.substr(i + 2, end - i - 2));
            i = end + 1;
        } else if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else {
            // Steps over the whole character, so that there is one entry for each character and
            // not for each byte.
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            rows.back().push_back(pen.text());
            i += len;
        }
    }
    // The newline after the last row has opened one row too many.
    if (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::vector<std::string> TmuxSession::lines() {
    std::vector<std::string> rows;
    std::stringstream ss(capture());
    std::string line;
    while (std::getline(ss, line)) rows.push_back(line);
    return rows;
}

std::string TmuxSession::rowText(int row, int col, int count) {
    // Takes a new capture at each call, so two calls may see different screens. A row off the
    // screen gives an empty string and a short row fewer than count characters; col counts
    // characters, not bytes, and must not be negative.
    std::vector<std::string> rows = lines();
    if (row < 0 || row >= static_cast<int>(rows.size())) return {};
    std::vector<std::string> g = glyphs(rows[static_cast<size_t>(row)]);
    std::string out;
    for (int i = col; i < col + count && i < static_cast<int>(g.size()); ++i)
        out += g[static_cast<size_t>(i)];
    return out;
}

bool TmuxSession::waitFor(const std::string& text, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Looks before checking the time, so a timeout of 0 still gets one look and the last sleep
        // is followed by another. Rows are joined by newlines, so a text that runs over two rows
        // is not found as one piece.
        if (capture().find(text) != std::string::npos) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// A screen that has not shown the text yet passes at once, so wait for the text to appear before
// waiting for it to go.
bool TmuxSession::waitForGone(const std::string& text, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (capture().find(text) == std::string::npos) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// ---- The program ------------------------------------------------------------------

bool TmuxSession::waitForExit(int& status, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        std::string s = readFile("status");
        if (!s.empty()) {
            // The file holds the wrapper's $?, so a program ended by a signal reads as 128 plus
            // its number, 143 for SIGTERM. On a timeout the caller's variable keeps its value.
            status = std::atoi(s.c_str());
            return true;
        }
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// Gives 0 when no pid turned up in time. The inner shell writes the file just before it becomes
// the program, so for a moment the pid may still be running the shell.
pid_t TmuxSession::programPid(int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        std::string s = readFile("pid");
        if (!s.empty()) return static_cast<pid_t>(std::atol(s.c_str()));
        if (Clock::now() >= end) return 0;
        std::this_thread::sleep_for(pollInterval);
    }
}

bool TmuxSession::signalProgram(int signo) {
    pid_t pid = programPid();
    // The check keeps a missing pid from reaching kill, where 0 would signal the test's own
    // process group.
    return pid > 0 && ::kill(pid, signo) == 0;
}

// Takes the terminal away from under the program, as closing its window would. Clearing started_
// spares the destructor a second kill; the session directory stays until then, so its files can
// still be read.
void TmuxSession::closeTerminal() {
    if (started_) tmux({"kill-server"});
    started_ = false;
}

// Lets tmux expand the format for the pane; the line end is cut off, so that the answer can be
// compared with a plain "0" or "1".
std::string TmuxSession::paneFormat(const std::string& format) {
    std::string out;
    tmux({"display-message", "-p", "-t", "qm", format}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Gathers everything found wrong into one text for the failure message; empty means that the
// terminal is as it was. Call it after waitForExit: the wrapper saves stty.after before it writes
// the status.
std::string TmuxSession::terminalRestoreProblems() {
    std::string problems;
    std::string before = readFile("stty.before"), after = readFile("stty.after");
    if (after.empty())
        problems += "the program has not ended; ";
    else if (before != after)
        problems += "modes differ: " + before + " became " + after + "; ";
    if (paneFormat("#{alternate_on}") != "0") problems += "still on the alternate screen; ";
    if (paneFormat("#{cursor_flag}") != "1") problems += "cursor hidden; ";
    std::string mouse =
        paneFormat("#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}#{mouse_sgr_flag}");
    // The four flags are read as one string, so "0000" means all off and the message shows which
    // one is not.
    if (mouse != "0000") problems += "mouse reporting on (" + mouse + "); ";
    if (paneFormat("#{wrap_flag}") != "1") problems += "auto-wrap off; ";
    if (paneFormat("#{keypad_cursor_flag}#{keypad_flag}") != "00")
        problems += "keypad left in application mode; ";
    // Text the shell writes afterwards must come out in the plain colours.
    std::string screen = captureWithEscapes();
    size_t at = screen.find(afterLine);
    if (at == std::string::npos) {
        problems += "the shell's line after the program is not on the screen; ";
    } else {
        // Only the part of the row ahead of the shell's text counts: an escape sequence there
        // means the text was not written in the plain colours. On the first row rfind finds no
        // newline, and the row starts at 0.
        size_t lineStart = screen.rfind('\n', at);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        if (screen.substr(lineStart, at - lineStart).find('\x1b') != std::string::npos)
            problems += "colours still set after the program; ";
    }
    return problems;
}

// For a program that has given the terminal back but not ended, when there is no stty.after yet.
// The modes are therefore read from the pane's terminal now, and nothing is asked of the shell's
// closing line.
std::string TmuxSession::terminalGivenBackProblems() {
    std::string problems;
    std::string tty = paneFormat("#{pane_tty}");
    std::string now;
    // Prints the modes in the same form as the wrapper's own stty -g, so the two texts can be
    // compared whole.
    std::vector<std::string> argv = {"/bin/stty", "-g", "-F", tty};
    runCollecting(argv[0], argv, cleanEnvironment(dir_), "/dev/null", &now, nullptr);
    std::string before = readFile("stty.before");
    if (now != before) problems += "modes differ: " + before + " became " + now + "; ";
    if (paneFormat("#{alternate_on}") != "0") problems += "still on the alternate screen; ";
    if (paneFormat("#{cursor_flag}") != "1") problems += "cursor hidden; ";
    std::string mouse =
        paneFormat("#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}#{mouse_sgr_flag}");
    if (mouse != "0000") problems += "mouse reporting on (" + mouse + "); ";
    if (paneFormat("#{keypad_cursor_flag}#{keypad_flag}") != "00")
        problems += "keypad left in application mode; ";
    return problems;
}

int runWithoutTerminal(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       std::string& out, std::string& err) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> envp = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                     "LANG=C.UTF-8", "TERM=xterm-256color"};
    for (const auto& kv : env) envp.push_back(kv.first + "=" + kv.second);
    // The first argument is run as a path, without a search of PATH, and an empty argv throws
    // std::out_of_range. Input comes from /dev/null and both outputs are pipes, so none of the
    // three is a terminal.
    return runCollecting(argv.at(0), argv, envp, "/dev/null", &out, &err);
}

int quitWithYes(TmuxSession& s) {
    s.sendKeys({"Escape"});
    // The answer waits until the question is on the screen; sent along with Escape, it could be
    // taken as type-ahead.
    if (!s.waitFor("Quit Quillmark?")) return -1;
    s.sendKeys({"y"});
    int status = -1;
    // An exit status is never negative, so -1 stands for a question that did not appear or a
    // program that did not end in time.
    return s.waitForExit(status) ? status : -1;
}

}  // namespace qmtest
