// The top of the interactive program: start-up, the command loop with its
// full redraw, the quit prompt and the quit sequence. Nothing below this
// layer writes its state: commands return what the loop must do.
#pragma once

#include <cstdint>

#include "ui/modal.h"

namespace app {

struct LoopState {
    // A drive or directory menu closed: the pointer stays where the menu
    // left it through the redraw that follows.
    uint8_t keepPointer = 0;
};
extern LoopState loop;

// The interactive program after the machine is set up; returns the exit status.
int runProgram();
void startUp();
void fullRedraw();
void mainLoop();
// The Quit menu: choose 1 for yes; close (no, Esc) or a sideways walk.
ui::Outcome quitPrompt();
[[noreturn]] void quitSequence();

}  // namespace app
