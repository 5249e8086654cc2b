#include "screen/screen_images.h"

#include "pc/machine.h"
#include "screen/console.h"

namespace {

struct ScreenSlot {
  pc::ScreenImage cells{};
  int column = 1;
  int row = 1;
};

std::array<ScreenSlot, ScreenImages::kSlots> slots;

bool ValidSlot(int slot) { return slot >= 1 && slot <= ScreenImages::kSlots; }

}  // namespace

void ShowImage(const pc::ScreenImage& image) {
  pc::machine().copyIn(pc::kColourSegment, image.data(), image.size());
}

void SaveScreen(int slot) {
  if (!ValidSlot(slot)) return;
  ScreenSlot& s = slots[slot - 1];
  s.column = Console::CursorColumn();
  s.row = Console::CursorRow();
  pc::machine().copyOut(pc::kColourSegment, s.cells.data(), s.cells.size());
}

void ResetScreenSlots() { slots = {}; }

void RestoreScreen(int slot) {
  if (!ValidSlot(slot)) return;
  const ScreenSlot& s = slots[slot - 1];
  pc::machine().copyIn(pc::kColourSegment, s.cells.data(), s.cells.size());
  Console::MoveCursor(s.column, s.row);
}
