// Start-up, the main loop and the quit.
#pragma once

#include <cstdint>

namespace browser {

struct LoopState {
    uint8_t rescanRequest = 0;
    uint8_t redrawRequest = 0;
    uint8_t dirChanged = 0;
    uint8_t driveChanged = 0;
    uint8_t quitAnswer = 0;
    uint16_t rememberedPointerX = 8, rememberedPointerY = 40;
    uint8_t keepPointer = 0;
    uint8_t pageRangeRequest = 0;
    uint8_t pageRangeActive = 0;
    uint8_t menuResult = 0;
    uint8_t fileNotFoundRedraw = 0;  // the print job ended on "File not found!"
};
extern LoopState loop;

// The interactive program after the machine is set up; returns the exit status.
int runProgram();
void startUp();
void titleScreen();
void fullRedraw();
void mainLoop();
uint8_t quitPrompt();
[[noreturn]] void quitSequence();
void drawMenuBar();
void writePathLine();
// The text for the last DOS error, or nullptr.
const char* dosErrorMessage();

}  // namespace browser
