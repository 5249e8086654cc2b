#include "screen/cursor_control.h"

#include "pc/machine.h"

void SetCursorShape(int kind) {
  static constexpr std::uint8_t kLines[3][2] = {{0x20, 0x20}, {6, 7}, {3, 7}};
  const auto& lines = kLines[kind < 0 || kind > 2 ? 1 : kind];
  pc::Regs regs;
  regs.setAh(0x01);
  regs.cx = static_cast<std::uint16_t>((lines[0] << 8) | lines[1]);
  pc::machine().int10(regs);
}

void HideCursor() { SetCursorShape(0); }
void NormalCursor() { SetCursorShape(1); }
void BlockCursor() { SetCursorShape(2); }
