#include "screen/screen_images.h"

#include "pc/machine.h"
#include "screen/console.h"
#include "screen/program_state.h"

namespace {

// All zero until saved (no cells, the cursor at 1, 1): zero-filled memory
// takes no room in the program file, and no page until a slot is used.
struct ScreenSlot {
  pc::ScreenImage cells{};
  int columnsRight = 0;  // of column 1
  int rowsDown = 0;      // of row 1
};

std::array<ScreenSlot, ScreenImages::kSlots> slots;
const ProgramState::Joined kJoined(ResetScreenSlots);

bool ValidSlot(int slot) { return slot >= 1 && slot <= ScreenImages::kSlots; }

}  // namespace

void ShowImage(const pc::ScreenImage& image) {
  pc::machine().copyIn(pc::kColourSegment, image.data(), image.size());
}

void SaveScreen(int slot) {
  if (!ValidSlot(slot)) return;
  ScreenSlot& s = slots[slot - 1];
  s.columnsRight = Console::CursorColumn() - 1;
  s.rowsDown = Console::CursorRow() - 1;
  pc::machine().copyOut(pc::kColourSegment, s.cells.data(), s.cells.size());
}

void ResetScreenSlots() { slots = {}; }

void RestoreScreen(int slot) {
  if (!ValidSlot(slot)) return;
  const ScreenSlot& s = slots[slot - 1];
  pc::machine().copyIn(pc::kColourSegment, s.cells.data(), s.cells.size());
  Console::MoveCursor(s.columnsRight + 1, s.rowsDown + 1);
}
