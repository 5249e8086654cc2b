// The two animations of the title screen: a text that rises out of the black
// or sinks into it, and a one-row marquee that runs until a key is pressed.
#pragma once

#include <cstdint>

#include "pc/counted_string.h"

// Writes the text four times at (column, row), 100 ms apart, in the greys
// black, dark grey, light grey, white (vanish false) or the reverse (vanish
// true). The background is left as it is.
void FlashText(const pc::CountedString<>& text, int column, int row, bool vanish);

// Moves the text through the window of width cells at (column + 1, row + 1)
// one step every stepDelay ms until a key is waiting, then lets the last
// window text vanish in place. The key is left for the caller. Column and row
// are the top left corner of the optional frame around the window.
void Marquee(std::int16_t column, std::int16_t row, std::int16_t width, const pc::CountedString<>& text,
             std::int16_t stepDelay, bool bounce, bool frame);
