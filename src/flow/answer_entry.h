// How the forms ask a text answer: the field always starts empty at the
// cursor, Up and Down end it like Enter, and only the text comes back.
#pragma once

#include <array>
#include <cstddef>

#include "pc/counted_string.h"

pc::CountedString<> AskLine(int column, int row, int width);

// Line 1 on firstRow is always asked, each further line one row lower only
// when the line before it came back non-empty. A line not asked keeps what
// it held.
template <std::size_t N>
void AskChainedLines(std::array<pc::CountedString<>, N>& lines, int column, int firstRow, int width) {
  for (std::size_t k = 0; k < N; ++k) {
    lines[k] = AskLine(column, firstRow + static_cast<int>(k), width);
    if (lines[k].empty()) return;
  }
}
