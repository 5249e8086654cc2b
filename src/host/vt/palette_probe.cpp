#include "host/vt/palette_probe.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/vt/colour_mode.h"

namespace host::vt {
namespace {

// rgb:R/G/B with one to four hex digits a channel, as XParseColor reads it.
bool wellFormedColour(std::string_view colour) {
  if (colour.size() > PaletteProbe::kLongestColour || colour.substr(0, 4) != "rgb:") return false;
  colour.remove_prefix(4);
  for (int channel = 0; channel < 3; ++channel) {
    std::size_t digits = 0;
    while (digits < colour.size() && std::isxdigit(static_cast<unsigned char>(colour[digits]))) ++digits;
    if (digits == 0 || digits > 4) return false;
    colour.remove_prefix(digits);
    if (channel < 2) {
      if (colour.empty() || colour[0] != '/') return false;
      colour.remove_prefix(1);
    }
  }
  return colour.empty();
}

// Device attributes: DA1 as VT terminals answer it (ESC [ ? ... c) and as
// CTerm does (ESC [ = ... c), and CTerm's CTDA (ESC [ < ... c).
bool attributes(const TerminalAnswer& answer) {
  std::string_view s(answer.body);
  if (answer.kind != TerminalAnswer::Kind::Csi || s.size() < 2 || s.back() != 'c' ||
      (s[0] != '?' && s[0] != '=' && s[0] != '<'))
    return false;
  for (char c : s.substr(1, s.size() - 2)) {
    if (s[0] != '?' && (c < '0' || c > '9') && c != ';') return false;
  }
  return true;
}

}  // namespace

std::string PaletteProbe::question() {
  std::string q;
  for (int i = 0; i < 16; ++i)
    q.append(kOscSetColours).append(";").append(std::to_string(i)).append(";?").append(kOscEnd);
  q += kFence;  // DA1
  return q;
}

std::string PaletteProbe::cp437Question() { return std::string(kCtda).append(kFence); }

bool PaletteProbe::complete() const {
  for (const auto& a : answers_) {
    if (!a) return false;
  }
  return true;
}

bool PaletteProbe::deviceAttributes(const TerminalAnswer& answer) {
  return attributes(answer) && answer.body[0] != '<';
}

void PaletteProbe::take(const TerminalAnswer& answer) {
  std::string_view s(answer.body);
  if (answer.kind == TerminalAnswer::Kind::Osc) return takeColour(s);
  if (!attributes(answer)) return;
  std::string_view parameters = s.substr(1, s.size() - 2);
  if (s[0] == '<') {
    // A list of what the terminal can do; 3: palette entries may be set.
    for (std::size_t at = 0; at <= parameters.size();) {
      std::size_t end = std::min(parameters.find(';', at), parameters.size());
      if (parameters.substr(at, end - at) == "3") paletteSettable_ = true;
      at = end + 1;
    }
  } else {
    if (s[0] == '=' && parameters.starts_with("67;84;101;114;109")) cterm_ = true;
    fenced_ = true;
  }
}

void PaletteProbe::takeColour(std::string_view body) {
  if (body.substr(0, 2) != "4;") return;
  body.remove_prefix(2);
  int index = -1;
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), index);
  if (error != std::errc() || end == body.data() + body.size() || *end != ';') return;
  std::string_view colour(end + 1, static_cast<std::size_t>(body.data() + body.size() - end - 1));
  if (index < 0 || index > 15 || !wellFormedColour(colour)) return;
  answers_[static_cast<std::size_t>(index)] = std::string(colour);
}

}  // namespace host::vt
