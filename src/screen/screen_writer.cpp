#include "screen/screen_writer.h"

#include <algorithm>

#include "pc/colours.h"
#include "pc/machine.h"
#include "screen/console.h"
#include "screen/program_state.h"

namespace ScreenWriter {
namespace {

std::uint16_t videoBase = pc::kColourSegment;
bool snowCheck = false;
const ProgramState::Joined kJoined(Reset);
constexpr std::uint8_t kForeground = pc::colour::kWhite, kBackground = pc::colour::kBlack;

// Three adapter queries, each passing on the registers the last one left:
// the VGA state-size call, the VGA video-addressing call, then the EGA
// information call, which leaves CX alone on anything older.
bool EgaOrVgaPresent() {
  pc::Machine& m = pc::machine();
  pc::Regs regs;
  regs.ax = 0x1C00;
  regs.cx = 0x0007;
  regs = m.int10(regs);
  if (regs.al() == 0x1C) return true;
  regs.ax = 0x1200;
  regs.bx = static_cast<std::uint16_t>((regs.bx & 0xFF00) | 0x32);
  regs = m.int10(regs);
  if (regs.al() == 0x12) return true;
  regs.setAh(0x12);
  regs.bx = static_cast<std::uint16_t>((regs.bx & 0xFF00) | 0x10);
  regs.cx = 0xFFFF;
  regs = m.int10(regs);
  return regs.cx != 0xFFFF;
}

// On a CGA a store outside retrace shows as snow: wait for a vertical
// retrace, or for the start of the next horizontal one, with interrupts off.
// Blanking already under way may be nearly over, so it is waited out; every
// read during it looks again for a vertical retrace, which ends the wait.
void WaitForRetrace(pc::Machine& m) {
  constexpr std::uint8_t kBlanking = 0x01, kVerticalRetrace = 0x08;
  m.cli();
  for (;;) {
    std::uint8_t status = m.in(pc::kPortStatus);
    if (status & kVerticalRetrace) return;
    if (!(status & kBlanking)) break;
  }
  while (!(m.in(pc::kPortStatus)&kBlanking)) {
  }
}

}  // namespace

void Init() {
  pc::Regs regs;
  regs.setAh(0x0F);
  std::uint8_t mode = pc::machine().int10(regs).al();
  if (mode == 7) {
    videoBase = pc::kMonoSegment;
    snowCheck = false;
    return;
  }
  videoBase = pc::kColourSegment;
  snowCheck = !EgaOrVgaPresent();
}

void Reset() {
  videoBase = pc::kColourSegment;
  snowCheck = false;
}

std::uint16_t VideoBase() { return videoBase; }
bool SnowCheck() { return snowCheck; }

std::uint8_t MakeAttr(std::uint8_t foreground, std::uint8_t background) {
  return static_cast<std::uint8_t>(foreground | (background * 16));
}

void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t attribute, std::string_view text) {
  pc::Machine& m = pc::machine();
  text = text.substr(0, std::min<std::size_t>(text.size(), 80));
  std::size_t offset = static_cast<std::size_t>(pc::Frame::offset(column, row));
  for (char c : text) {
    auto word = static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) | (attribute << 8));
    if (snowCheck) WaitForRetrace(m);
    m.pokeWord(videoBase, offset, word);
    if (snowCheck) m.sti();
    offset += 2;
  }
}

void WriteAtCursor(std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), 80));
  int column = Console::CursorColumn();
  int row = Console::CursorRow();
  WriteAt(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row),
          MakeAttr(kForeground, kBackground), text);
  Console::MoveCursor(column + static_cast<int>(text.size()), row);
}

}  // namespace ScreenWriter
