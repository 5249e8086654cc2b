// Full-screen images copied whole into the colour text buffer, and the save
// slots that keep a screen with its cursor position.
#pragma once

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
