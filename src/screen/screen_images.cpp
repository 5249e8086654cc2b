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

std::vector<ImageWords> WordsOf(const pc::ScreenImage& image) {
  // A cell's character as text: the art's blocks, shades and dots are none.
  auto textAt = [&](int column, int row) {
    if (column > pc::kColumns) return '\0';
    std::uint8_t c = image[static_cast<std::size_t>(pc::Frame::offset(column, row))];
    return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '\0';
  };
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::vector<ImageWords> words;
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns;) {
      if (textAt(column, row) == '\0' || textAt(column, row) == ' ') {
        ++column;
        continue;
      }
      ImageWords run{"", column, row};
      bool letters = false;
      // Two blanks or a cell of art end a run.
      for (char c; (c = textAt(column, row)) != '\0' && !(c == ' ' && textAt(column + 1, row) == ' ');
           ++column) {
        run.text += c;
        letters = letters || isLetter(c);
      }
      if (!run.text.empty() && run.text.back() == ' ') run.text.pop_back();
      if (letters) words.push_back(std::move(run));
    }
  }
  return words;
}
