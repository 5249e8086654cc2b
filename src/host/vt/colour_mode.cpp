#include "host/vt/colour_mode.h"

#include <array>
#include <charconv>

#include "pc/machine.h"

namespace host::vt {
namespace {

int distance(Rgb8 a, Rgb8 b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

Rgb8 xterm256(int index) {
  static constexpr std::uint8_t kCube[] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  int i = index - 16;
  return {kCube[i / 36], kCube[(i / 6) % 6], kCube[i % 6]};
}

// VGA text colours in ANSI order, as the machine's boot palette shows them.
const std::array<Rgb8, 16>& ansiAsVga() {
  static const std::array<Rgb8, 16> colours = [] {
    pc::Frame boot;
    pc::setBootPalette(boot);
    std::array<Rgb8, 16> byAnsi{};
    // The swap of red and blue is its own inverse.
    for (int ansi = 0; ansi < 16; ++ansi) byAnsi[ansi] = widen(boot.colour(ansiOfColourNumber(ansi)));
    return byAnsi;
  }();
  return colours;
}

}  // namespace

void appendNumber(std::string& out, int value) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

bool noColourWanted(const char* noColor) { return noColor && *noColor; }

std::string_view colourModeName(ColourMode mode) {
  switch (mode) {
    case ColourMode::Truecolor:
      return "truecolor";
    case ColourMode::Palette256:
      return "256";
    case ColourMode::Ansi16:
      return "16";
    case ColourMode::Monochrome:
      return "mono";
    case ColourMode::TerminalPalette:
      return "palette";
  }
  return "?";
}

std::uint8_t nearest256(Rgb8 c) {
  int best = 16, bestDistance = distance(c, xterm256(16));
  for (int i = 17; i < 256; ++i) {
    int d = distance(c, xterm256(i));
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t nearest16(Rgb8 c) {
  const std::array<Rgb8, 16>& vga = ansiAsVga();
  int best = 0, bestDistance = distance(c, vga[0]);
  for (int i = 1; i < 16; ++i) {
    int d = distance(c, vga[i]);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return static_cast<std::uint8_t>(best);
}

std::uint32_t colourCode(ColourMode mode, Rgb8 c) {
  switch (mode) {
    case ColourMode::Truecolor:
      return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    case ColourMode::Palette256:
      return nearest256(c);
    case ColourMode::Ansi16:
    case ColourMode::TerminalPalette:
      return nearest16(c);
    case ColourMode::Monochrome:
      return 0;
  }
  return 0;
}

void appendSgrColour(std::string& out, ColourMode mode, std::uint32_t code, bool background) {
  switch (mode) {
    case ColourMode::Truecolor:
      out += background ? "48;2;" : "38;2;";
      appendNumber(out, (code >> 16) & 0xFF);
      out += ';';
      appendNumber(out, (code >> 8) & 0xFF);
      out += ';';
      appendNumber(out, code & 0xFF);
      break;
    case ColourMode::Palette256:
      out += background ? "48;5;" : "38;5;";
      appendNumber(out, code);
      break;
    case ColourMode::Ansi16:
    case ColourMode::TerminalPalette:
      appendNumber(out, (code < 8 ? 30 : 82) + code + (background ? 10 : 0));
      break;
    case ColourMode::Monochrome:
      out += background ? (code ? "7" : "27") : (code ? "1" : "22");
      break;
  }
}

Rgb8 vgaColourOfAnsi(int index) { return ansiAsVga()[static_cast<std::size_t>(index & 15)]; }

void appendPaletteSet(std::string& out, bool linuxConsole, const PaletteEntry* entries, int count) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto hex = [&](std::uint8_t v) {
    out += kHex[v >> 4];
    out += kHex[v & 15];
  };
  if (linuxConsole) {
    for (int i = 0; i < count; ++i) {
      out += kConsoleSetColour;
      out += kHex[entries[i].index & 15];
      hex(entries[i].colour.r), hex(entries[i].colour.g), hex(entries[i].colour.b);
    }
    return;
  }
  if (count == 0) return;
  out += kOscSetColours;
  for (int i = 0; i < count; ++i) {
    out += ';';
    appendNumber(out, entries[i].index);
    out += ";rgb:";
    hex(entries[i].colour.r), out += '/', hex(entries[i].colour.g), out += '/', hex(entries[i].colour.b);
  }
  out += kOscEnd;
}

}  // namespace host::vt
