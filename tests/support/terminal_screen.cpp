#include "support/terminal_screen.h"

#include <cstdio>
#include <cstdlib>

namespace terminal_test {

Screen::Screen(int columns, int rows) : columns_(columns), rows_(rows), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  callbacks_.settermprop = &Screen::onProp;
  callbacks_.damage = &Screen::onDamage;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
  vterm_screen_reset(screen_, 1);
  fallbacks_.osc = &Screen::onOsc;
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks_, this);
}

Screen::~Screen() { vterm_free(vt_); }

void Screen::feed(std::string_view bytes) {
  damaged = 0;
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string Screen::answers() {
  std::string out;
  char reply[256];
  for (std::size_t n; (n = vterm_output_read(vt_, reply, sizeof reply)) > 0;) out.append(reply, n);
  return out;
}

VTermScreenCell Screen::cell(int column, int row) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  return c;
}

char32_t Screen::glyph(int column, int row) const {
  char32_t g = cell(column, row).chars[0];
  return g == 0 ? U' ' : g;
}

Rgb Screen::shownColour(int column, int row, bool background) const {
  VTermScreenCell c = cell(column, row);
  VTermColor colour = background != (c.attrs.reverse != 0) ? c.bg : c.fg;
  vterm_screen_convert_color_to_rgb(screen_, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

Rgb Screen::paletteColour(int index) const {
  VTermColor colour;
  vterm_state_get_palette_color(vterm_obtain_state(vt_), index, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

VTermPos Screen::cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p;
}

std::string Screen::row(int row) const {
  std::string text(static_cast<std::size_t>(columns_) * 5, '\0');
  VTermRect rect{row - 1, row, 0, columns_};
  text.resize(vterm_screen_get_text(screen_, text.data(), text.size(), rect));
  return text;
}

std::string Screen::text() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += row(r) + "\n";
  return all;
}

int Screen::onProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<Screen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
  if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = value->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = value->boolean;
  return 1;
}

int Screen::onOsc(const char* command, std::size_t length, void* user) {
  auto* self = static_cast<Screen*>(user);
  std::string s(command, length);
  ++self->oscCount;
  if (s.rfind("4;", 0) != 0) return 0;
  std::size_t at = 2;
  while (at < s.size()) {
    std::size_t semi = s.find(';', at), next = s.find(';', semi + 1);
    if (semi == std::string::npos) break;
    if (next == std::string::npos) next = s.size();
    int index = std::atoi(s.substr(at, semi - at).c_str());
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(s.substr(semi + 1, next - semi - 1).c_str(), "rgb:%2x/%2x/%2x", &r, &g, &b) != 3) {
      self->malformedOsc = s;
    } else {
      VTermColor colour;
      vterm_color_rgb(&colour, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                      static_cast<std::uint8_t>(b));
      vterm_state_set_palette_color(vterm_obtain_state(self->vt_), index, &colour);
    }
    at = next + 1;
  }
  return 1;
}

int Screen::onDamage(VTermRect rect, void* user) {
  static_cast<Screen*>(user)->damaged += (rect.end_row - rect.start_row) * (rect.end_col - rect.start_col);
  return 1;
}

Terminal::Terminal(int columns, int rows) : pty_(columns, rows), screen_(columns, rows) {
  // libvterm keeps no more than 64 bytes of answers: it is fed up to one
  // DA1 request at a time, so that a burst of them is answered whole.
  pty_.answerWith([this](std::string_view bytes) {
    std::string answers;
    while (!bytes.empty()) {
      std::size_t request = bytes.find("\x1b[c");
      std::size_t piece = request == std::string_view::npos ? bytes.size() : request + 3;
      screen_.feed(bytes.substr(0, piece));
      answers += screen_.answers();
      bytes.remove_prefix(piece);
    }
    if (holding_) {
      held_ += answers;
      return std::string();
    }
    return answers;
  });
}

void Terminal::holdAnswers() { holding_ = true; }

bool Terminal::releaseAnswers() {
  holding_ = false;
  std::string held = std::move(held_);
  held_.clear();
  return held.empty() || pty_.write(held);
}

bool Terminal::waitFor(std::string_view text, std::chrono::milliseconds patience) {
  auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until && !pty_.closed()) {
    pty_.readFor(10);
    if (screen_.text().find(text) != std::string::npos) return true;
  }
  return false;
}

void Terminal::type(std::string_view text) {
  for (char c : text) key(std::string_view(&c, 1));
}

bool Terminal::key(std::string_view bytes) {
  bool written = pty_.write(bytes);
  pty_.readFor(3);
  return written;
}

}  // namespace terminal_test
