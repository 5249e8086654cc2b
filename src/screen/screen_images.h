// Full-screen images copied whole into the colour text buffer, and the save
// slots that keep a screen with its cursor position.
#pragma once

#include <string>
#include <vector>

#include "pc/frame.h"

namespace ScreenImages {
constexpr int kSlots = 4;
}  // namespace ScreenImages

// The 4000 bytes go unchanged to B800h:0000; the cursor is not touched.
void ShowImage(const pc::ScreenImage& image);
// Slots 1-4: the cursor position first, then the 4000 bytes at B800h:0000.
void SaveScreen(int slot);
void RestoreScreen(int slot);
// Empties every slot (no cells, cursor at 1, 1).
void ResetScreenSlots();

// A run of text on an image, between its art: printable ASCII with single
// blanks inside, at least one letter, its first cell at column, row.
struct ImageWords {
  std::string text;
  int column = 1, row = 1;
};
// The image's words row by row, left to right: what a screen reader is to
// say of a screen that asks nothing.
std::vector<ImageWords> WordsOf(const pc::ScreenImage& image);
