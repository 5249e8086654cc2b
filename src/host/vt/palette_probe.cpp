#include "host/vt/palette_probe.h"

#include <algorithm>
#include <charconv>

#include "host/vt/colour_mode.h"

namespace host::terminal {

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

void PaletteProbe::pass(std::string& keys) {
  keys += held_;
  held_.clear();
  state_ = State::Text;
}

void PaletteProbe::release(std::string& keys) { pass(keys); }

void PaletteProbe::finishOsc() {
  // held_ is ESC ] ... without its terminator. Any string the terminal sends
  // is an answer, never a key; only colour answers are kept.
  std::string_view body(held_);
  body.remove_prefix(2);
  held_.clear();
  state_ = State::Text;
  if (body.substr(0, 2) != "4;") return;
  body.remove_prefix(2);
  int index = -1;
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), index);
  if (error != std::errc() || end == body.data() + body.size() || *end != ';') return;
  std::string_view colour(end + 1, static_cast<std::size_t>(body.data() + body.size() - end - 1));
  if (index < 0 || index > 15 || colour.empty() || colour == "?") return;
  for (char c : colour) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == ';') return;
  }
  answers_[static_cast<std::size_t>(index)] = std::string(colour);
}

void PaletteProbe::finishCsi() {
  // Only device attributes are taken: DA1 as VT terminals answer it
  // (ESC [ ? ... c) and as CTerm does (ESC [ = ... c), and CTerm's CTDA
  // (ESC [ < ... c). Anything else is a key.
  std::string_view s(held_);
  if (s.size() < 4 || s.back() != 'c' || (s[2] != '?' && s[2] != '=' && s[2] != '<')) return;
  std::string_view parameters = s.substr(3, s.size() - 4);
  for (char c : parameters) {
    if (s[2] != '?' && (c < '0' || c > '9') && c != ';') return;
  }
  if (s[2] == '<') {
    // A list of what the terminal can do; 3: palette entries may be set.
    for (std::size_t at = 0; at <= parameters.size();) {
      std::size_t end = std::min(parameters.find(';', at), parameters.size());
      if (parameters.substr(at, end - at) == "3") paletteSettable_ = true;
      at = end + 1;
    }
  } else {
    if (s[2] == '=' && parameters.starts_with("67;84;101;114;109")) cterm_ = true;
    ++fences_;
  }
  held_.clear();
  state_ = State::Text;
}

// A byte outside any answer: an Esc may start one, anything else is typed.
void PaletteProbe::text(char c, std::string& keys) {
  if (c == '\x1b') {
    held_ = c;
    state_ = State::Esc;
  } else {
    keys += c;
  }
}

void PaletteProbe::feed(std::string_view bytes, std::string& keys) {
  for (char c : bytes) {
    switch (state_) {
      case State::Text:
        text(c, keys);
        continue;
      case State::Esc:
        if (c == ']') {
          held_ += c;
          state_ = State::Osc;
        } else if (c == '[') {
          held_ += c;
          state_ = State::Csi;
        } else {
          pass(keys);
          text(c, keys);
        }
        continue;
      case State::Osc:
        if (c == '\a') {
          finishOsc();
        } else if (c == '\x1b') {
          state_ = State::OscEsc;
        } else {
          held_ += c;
        }
        break;
      case State::OscEsc:
        if (c == '\\') {
          finishOsc();
        } else {
          // Not a string terminator: not an answer after all.
          pass(keys);
          held_ = '\x1b';
          state_ = State::Esc;
          feed(std::string_view(&c, 1), keys);
        }
        continue;
      case State::Csi: {
        held_ += c;
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x40 && u <= 0x7E) {
          finishCsi();
          if (!held_.empty()) pass(keys);
        } else if (u < 0x20) {
          pass(keys);
        }
        break;
      }
    }
    if (held_.size() > kLongestAnswer) pass(keys);
  }
}

}  // namespace host::terminal
