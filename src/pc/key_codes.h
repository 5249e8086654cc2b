// PC keyboard codes: a key with a character gives that character; an
// extended key gives 0 and then one of these scan codes.
#pragma once

#include <cstdint>

namespace pc {

// One keystroke as the BIOS delivers it: ch == 0 marks an extended key.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key Char(std::uint8_t ch) { return Key{ch, 0}; }
constexpr Key Extended(std::uint8_t scan) { return Key{0, scan}; }

namespace scan {
constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF7 = 0x41,
                       kF8 = 0x42, kF9 = 0x43, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                       kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr std::uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kShiftTab = 0x0F;
}  // namespace scan

namespace ascii {
constexpr std::uint8_t kBackspace = 0x08, kTab = 0x09, kEnter = 0x0D, kEsc = 0x1B, kSpace = 0x20;
}  // namespace ascii

}  // namespace pc
