// A real terminal emulator (libvterm) to read a program's output back
// from, and a program in a pseudo-terminal shown on one, typed at key by
// key as a user types.
#pragma once

#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/pty.h"

namespace terminal_test {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Screen {
 public:
  Screen(int columns, int rows);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Shows bytes as the terminal would; damaged counts the cells they touched.
  void feed(std::string_view bytes);
  // What the terminal says back to the program (answers to its questions).
  std::string answers();

  // Positions are 1-based.
  VTermScreenCell cell(int column, int row) const;
  char32_t glyph(int column, int row) const;
  // A cell's colour as shown, through the palette where it is indexed and
  // the other way round in reverse video.
  Rgb shownColour(int column, int row, bool background) const;
  // Entry index of the palette (0-255), as the screen shows it.
  Rgb paletteColour(int index) const;
  VTermPos cursor() const;
  std::string row(int row) const;
  // Every row, each ending in a line feed.
  std::string text() const;
  int rows() const { return rows_; }

  bool cursorVisible = true, cursorBlink = false, altScreen = false;
  int cursorShape = 0;
  int damaged = 0;
  // libvterm keeps a palette but takes no OSC 4: the screen sets it from
  // the sequence. The last one it could not read, if any.
  int oscCount = 0;
  std::string malformedOsc;

 private:
  static int onProp(VTermProp prop, VTermValue* value, void* user);
  static int onOsc(const char* command, std::size_t length, void* user);
  static int onDamage(VTermRect rect, void* user);

  int columns_, rows_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  VTermParserCallbacks fallbacks_{};
};

// A program in a pseudo-terminal whose output a screen shows and answers.
class Terminal {
 public:
  Terminal(int columns, int rows);

  Pty& pty() { return pty_; }
  const Pty& pty() const { return pty_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Waits until the screen shows text somewhere; false when it did not
  // within patience or the program's side closed.
  bool waitFor(std::string_view text, std::chrono::milliseconds patience);
  // One key at a time, with a moment between keys as a quick typist leaves.
  void type(std::string_view text);
  // False when the key could not be written.
  bool key(std::string_view bytes);

  // The terminal's answers are kept back, as a slow link delays them, until
  // releaseAnswers() sends what was kept (false when it could not).
  void holdAnswers();
  bool releaseAnswers();
  bool holdingAnswers() const { return holding_; }

 private:
  Pty pty_;
  Screen screen_;
  bool holding_ = false;
  std::string held_;
};

}  // namespace terminal_test
