// Looking for a text in the viewed file, forwards or backwards, through the
// long buffer of view_lines. Letters match in either case unless the text
// holds a capital; the letters are those of code page 437, accented ones
// with their capitals included.
#pragma once

#include <cstdint>

namespace viewer {

constexpr int searchCapacity = 72;

struct SearchText {
    uint8_t bytes[searchCapacity]{};  // as typed; folded when `anyCase`
    uint8_t length = 0;
    bool anyCase = true;
};
// The text to look for, from what was typed.
SearchText searchText(const char* typed, int length);

enum class Found : uint8_t { match, none, stopped };
// The first match that starts at or after `from`. Stopped when Esc is
// pressed on the way (the key is taken).
Found findForward(const SearchText& text, uint64_t from, uint64_t& at);
// The last match that starts before `before`.
Found findBackward(const SearchText& text, uint64_t before, uint64_t& at);

}  // namespace viewer
