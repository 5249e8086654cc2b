// Fades the screen to black and back by scaling DAC entries 0-63, where the
// sixteen text colours live in the standard VGA text-mode setup.
#pragma once

#include <array>
#include <cstdint>

namespace PaletteFader {

struct DacColour {
  std::uint8_t red = 0, green = 0, blue = 0;  // 6-bit, 0-63
  friend bool operator==(const DacColour&, const DacColour&) = default;
};

// Filled by every FadeOut, read by FadeIn.
extern std::array<DacColour, 64> SavedPalette;
// An all-black saved palette, as before the first FadeOut, and real fades.
void Reset();

DacColour ReadDacEntry(std::uint8_t index);
void WriteDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Entries 0-63 become the saved colours times level / 63 (remainder dropped).
void SetFadeLevel(int level);

// Fades that are a switch: each goes straight to its last level, with no
// steps and no pauses. Set where a fade cannot be seen (a terminal without
// colour); reduced motion (Console::ReducedMotion) switches as well.
void SetInstant(bool instant);
bool Instant();

}  // namespace PaletteFader

// Saves entries 0-63, then levels 63 down to 0, 15 ms apart.
void FadeOut();
// Levels 0 up to 63 towards the palette of the last FadeOut, 20 ms apart.
void FadeIn();
// (With PaletteFader::Instant, each is its last level alone.)
