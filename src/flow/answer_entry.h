// How the forms ask a text answer: the field always starts empty at the
// cursor, Up and Down end it like Enter, and only the text comes back. The
// prompt names the field for the focus hint.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "pc/counted_string.h"

pc::CountedString<> AskLine(std::string_view prompt, int column, int row, int width);

// Words the screen shows at (column, row) that ask nothing, told to the
// host as a notice (a screen reader says them).
void TellNotice(std::string_view words, int column, int row);

// Line 1 on firstRow is always asked, each further line one row lower only
// when the line before it came back non-empty. A line not asked keeps what
// it held. Each line's prompt is the list's with its number ("Affiliation 2").
template <std::size_t N>
void AskChainedLines(std::array<pc::CountedString<>, N>& lines, std::string_view prompt, int column,
                     int firstRow, int width) {
  for (std::size_t k = 0; k < N; ++k) {
    std::string numbered = std::string(prompt) + " " + std::to_string(k + 1);
    lines[k] = AskLine(numbered, column, firstRow + static_cast<int>(k), width);
    if (lines[k].empty()) return;
  }
}
