// The visible state of the emulated PC at one moment: what a host draws.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kRowBytes = kColumns * 2;  // a cell is a character byte, then an attribute byte
constexpr int kScreenBytes = kRowBytes * kRows;

// A whole text screen, row by row from the top left (4000 bytes): the text
// buffer, a save slot, an image.
using ScreenImage = std::array<std::uint8_t, kScreenBytes>;

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;  // 6-bit DAC components, 0-63
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// One step of a DAC fade: a 6-bit component at a level of 0 (black) to 63
// (as saved), times level / 63 with the remainder dropped.
constexpr std::uint8_t faded(std::uint8_t component, int level) {
  return static_cast<std::uint8_t>(component * level / 63);
}
constexpr Rgb6 faded(Rgb6 c, int level) { return {faded(c.r, level), faded(c.g, level), faded(c.b, level)}; }

struct Frame {
  // The text buffer of the current video mode.
  ScreenImage cells{};
  std::array<Rgb6, 256> dac{};
  std::array<std::uint8_t, 16> attributePalette{};  // colour number -> DAC index
  int cursorColumn = 1;                             // 1-based
  int cursorRow = 1;
  std::uint8_t cursorStart = 6;  // scan lines as int 10h function 01h sets them
  std::uint8_t cursorEnd = 7;
  bool cursorHidden() const { return (cursorStart & 0x20) != 0; }
  // A tall cursor (start line in the upper half) is the insert-mode shape.
  bool cursorTall() const { return !cursorHidden() && cursorStart < 5; }

  std::uint8_t charAt(int column, int row) const { return cells[offset(column, row)]; }
  std::uint8_t attrAt(int column, int row) const { return cells[offset(column, row) + 1]; }
  // DAC entries 0-63, where the text colours live, as saved's at a fade level.
  void fadeFrom(const Frame& saved, int level) {
    for (int i = 0; i < 64; ++i) dac[i] = faded(saved.dac[i], level);
  }
  // The DAC colour that an attribute's colour number (0-15) shows.
  Rgb6 colour(int colourNumber) const { return dac[attributePalette[colourNumber & 15]]; }

  static constexpr int offset(int column, int row) { return (row - 1) * kRowBytes + (column - 1) * 2; }
};

}  // namespace pc
