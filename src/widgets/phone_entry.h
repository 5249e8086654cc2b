// Entry of a ten-digit phone number in the pattern ###-###-####, starting at
// the cursor. Enter is taken only once all ten positions hold digits.
#pragma once

#include <cstdint>

#include "pc/counted_string.h"

// Returns the number as twelve characters, "-" after the third and sixth digit.
pc::CountedString<> PhoneEntry(std::uint8_t placeholder);

// Writes text at the cursor in white on black, then blanks up to width characters.
void WritePadded(const pc::CountedString<>& text, std::int16_t width);
