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
// Function keys: plain, with Shift, Ctrl, Alt (F1-F10 in runs of ten, F11
// and F12 in pairs).
constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF7 = 0x41,
                       kF8 = 0x42, kF9 = 0x43, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr std::uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;
constexpr std::uint8_t kShiftF11 = 0x87, kCtrlF11 = 0x89, kAltF11 = 0x8B;

// The grey keys: plain (Shift gives the same), with Ctrl, with Alt.
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                       kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr std::uint8_t kCtrlHome = 0x77, kCtrlUp = 0x8D, kCtrlPgUp = 0x84, kCtrlLeft = 0x73,
                       kCtrlRight = 0x74, kCtrlEnd = 0x75, kCtrlDown = 0x91, kCtrlPgDn = 0x76,
                       kCtrlIns = 0x92, kCtrlDel = 0x93;
constexpr std::uint8_t kAltHome = 0x97, kAltUp = 0x98, kAltPgUp = 0x99, kAltLeft = 0x9B, kAltRight = 0x9D,
                       kAltEnd = 0x9F, kAltDown = 0xA0, kAltPgDn = 0xA1, kAltIns = 0xA2, kAltDel = 0xA3;

// Keys with a character of their own that give a scan code only with a
// modifier, or no character at all.
constexpr std::uint8_t kShiftTab = 0x0F, kCtrlTab = 0x94, kAltTab = 0xA5;
constexpr std::uint8_t kCtrl2 = 0x03;  // Ctrl+2, Ctrl+@: NUL has no character on a PC
constexpr std::uint8_t kAltEsc = 0x01, kAltBackspace = 0x0E, kAltEnter = 0x1C;

// Alt with a letter gives the letter key's own scan code, A to Z.
constexpr std::uint8_t kAltLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Alt with the top row's digits and marks has codes of its own.
constexpr std::uint8_t kAlt1 = 0x78;  // Alt+1 to Alt+9 follow on
constexpr std::uint8_t kAlt0 = 0x81, kAltMinus = 0x82, kAltEquals = 0x83;
// Alt with the other marks gives the key's scan code.
constexpr std::uint8_t kAltLeftBracket = 0x1A, kAltRightBracket = 0x1B, kAltSemicolon = 0x27,
                       kAltQuote = 0x28, kAltBackquote = 0x29, kAltBackslash = 0x2B, kAltComma = 0x33,
                       kAltPeriod = 0x34, kAltSlash = 0x35;
}  // namespace scan

namespace ascii {
constexpr std::uint8_t kBackspace = 0x08, kTab = 0x09, kLineFeed = 0x0A, kEnter = 0x0D, kEsc = 0x1B,
                       kSpace = 0x20;
}  // namespace ascii

}  // namespace pc
