// How the emulated VGA colours reach a terminal: 24-bit SGR where the
// terminal says it takes them, else the nearest xterm 256-colour or
// ANSI 16-colour index; with NO_COLOR, no colour at all but bold and
// reverse video, as on a PC's monochrome adapter. In palette mode the cells
// name the 16 ANSI colours and the terminal's own palette is set to the
// emulated DAC's colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/frame.h"

namespace host::vt {

enum class ColourMode { Truecolor, Palette256, Ansi16, Monochrome, TerminalPalette };

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The DAC widens its 6-bit components to 8 bits by repeating the top bits,
// so 63 becomes 255 and 42 becomes 170.
constexpr std::uint8_t widen(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }
constexpr Rgb8 widen(pc::Rgb6 c) { return {widen(c.r), widen(c.g), widen(c.b)}; }

// NO_COLOR set and not empty asks for no colour (no-color.org).
bool noColourWanted(const char* noColor);
std::string_view colourModeName(ColourMode mode);

// The xterm 256-colour index nearest to c. Only 16-255 are searched: those
// are fixed, while 0-15 follow the user's theme.
std::uint8_t nearest256(Rgb8 c);
// The ANSI colour (0-7 normal, 8-15 bright; bit 0 red, 1 green, 2 blue)
// nearest to c, measured against the VGA text colours, so that every DOS
// colour lands on its own ANSI colour.
std::uint8_t nearest16(Rgb8 c);

// The ANSI index (bit 0 red) of a VGA colour number (bit 0 blue).
constexpr std::uint8_t ansiOfColourNumber(int n) {
  return static_cast<std::uint8_t>((n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2));
}
// The colours a VGA BIOS gives colour numbers 0-15, by ANSI index: what
// the Linux console boots with.
Rgb8 vgaColourOfAnsi(int index);

// OSC 4 sets colours of the terminal's palette, OSC 104 resets them, BEL
// ends either; the Linux console sets one with ESC ] P and resets all with
// ESC ] R.
constexpr std::string_view kOscSetColours = "\x1b]4", kOscResetColours = "\x1b]104", kOscEnd = "\a";
constexpr std::string_view kConsoleSetColour = "\x1b]P", kConsoleResetColours = "\x1b]R";

// Appends the sequence that sets the terminal's colours index = colour for
// the given entries (OSC 4 with all of them, or the Linux console's own).
struct PaletteEntry {
  int index;
  Rgb8 colour;
};
void appendPaletteSet(std::string& out, bool linuxConsole, const PaletteEntry* entries, int count);

// Appends the decimal digits of value, as escape sequences take numbers.
void appendNumber(std::string& out, int value);

// One colour as the mode writes it: the packed RGB or the index. In
// monochrome every colour is plain (0); the renderer sets the codes from the
// attribute instead: a foreground code 1 is bold, a background code 1 reverse.
std::uint32_t colourCode(ColourMode mode, Rgb8 c);
// Appends the SGR parameters (without ESC [ and m) that select the code
// as foreground or background.
void appendSgrColour(std::string& out, ColourMode mode, std::uint32_t code, bool background);

}  // namespace host::vt
