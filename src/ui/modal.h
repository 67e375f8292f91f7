// The one way a box or a screen runs: the screen keeps its own state, draws
// itself, and hands each input to its handler, which returns what happened.
// The runner loops until the handler leaves; only the caller acts on why.
#pragma once

#include <cstdint>

#include "ui/input.h"

namespace ui {

enum class Leave : uint8_t {
    stay,    // handled, or nothing to do: the screen waits for the next input
    close,   // Esc, the right button, an abort line: nothing chosen
    left,    // sideways to the neighbour on the left of the menu bar
    right,   // sideways to the neighbour on the right
    choose,  // an item was chosen (Outcome::item)
};

struct Outcome {
    Leave leave = Leave::stay;
    int item = 0;

    static constexpr Outcome stay() { return {}; }
    static constexpr Outcome close() { return {Leave::close, 0}; }
    static constexpr Outcome choose(int item) { return {Leave::choose, item}; }
    bool staying() const { return leave == Leave::stay; }
    bool sideways() const { return leave == Leave::left || leave == Leave::right; }
};

// Reads input under `rules` and hands it to `handle` until it leaves.
template <class Handler>
Outcome runScreen(Handler&& handle, InputRules rules = {}) {
    for (;;) {
        const Outcome outcome = handle(waitInput(rules));
        if (!outcome.staying()) return outcome;
    }
}

}  // namespace ui
