// The terminfo entry of the terminal, read once at start-up. Kept apart from
// the rest of the terminal machine because term.h defines its capability
// names as macros.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/terminal_machine.h"

// Last: these define the capability names as macros.
#include <curses.h>
#include <term.h>

namespace platform {

namespace {

// A capability string without terminfo's "$<...>" padding requests, which
// only very old hardware needed; empty when the terminal has none.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = p + 2;
            while (*close && *close != '>') ++close;
            if (*close == '>') {
                p = close;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

}  // namespace

bool readTerminfo(TerminalCapabilities& caps, std::string& error) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        error = "TERM is not set, so the terminal is not known";
        return false;
    }
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        error = std::string("the terminal type \"") + term + "\" is not known";
        return false;
    }
    bool canPlace = !capability("cup").empty();
    caps.colors = tigetnum("colors");
    if (caps.colors < 0) caps.colors = 0;
    // The Linux console names a mouse key, but reports nothing without a
    // mouse daemon speaking for it.
    caps.mouse = !capability("kmous").empty() && std::string(term).rfind("linux", 0) != 0;
    caps.lastColumnSafe = tigetflag("am") <= 0 || tigetflag("xenl") > 0;
    caps.enterScreen = capability("smcup");
    caps.leaveScreen = capability("rmcup");
    caps.hideCursor = capability("civis");
    caps.showCursor = capability("cnorm");
    caps.wrapOff = capability("rmam");
    caps.wrapOn = capability("smam");
    caps.keypadOn = capability("smkx");
    caps.keypadOff = capability("rmkx");
    del_curterm(cur_term);
    if (!canPlace) {
        error = std::string("the terminal type \"") + term + "\" cannot show a full screen";
        return false;
    }
    return true;
}

}  // namespace platform
