// Text straight into the video buffer, cell by cell with an explicit
// attribute, without the console's cursor-driven output.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

namespace ScreenWriter {

// Picks the buffer (B000h in mode 7, B800h otherwise) and whether every cell
// must wait for a retrace (a colour adapter older than the EGA).
void Init();
// Back to the state before Init: B800h, no retrace waits.
void Reset();

std::uint16_t VideoBase();  // the segment in use
bool SnowCheck();

// foreground OR background * 16, cut to a byte, with no masking.
std::uint8_t MakeAttr(std::uint8_t foreground, std::uint8_t background);

// At most 80 characters into consecutive cells from (column, row); a text
// that passes column 80 goes on in the next row. The cursor does not move.
void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t attribute, std::string_view text);
// WriteAt at the cursor in white on black, then the cursor moves behind the
// text (where MoveCursor allows it).
void WriteAtCursor(std::string_view text);
template <std::size_t N>
void WriteAtCursor(const pc::CountedString<N>& text) {
  WriteAtCursor(text.view());
}

}  // namespace ScreenWriter
