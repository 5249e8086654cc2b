// A code page 437 terminal as CTerm (SyncTERM) shows what it is sent, for
// the tests of the CP437 drawing: cells of bytes and attributes, the
// cursor, its immediate wrap (writing the last column moves the cursor on
// at once, and at the last row scrolls the screen), autowrap and DoorWay
// modes, ANSI.SYS's cursor moves (CUP, CUU, CUD, CUF, CUB) and erases
// (ED 2, EL), ANSI.SYS colours (bold is bright), OSC 4 palette strings ended by
// ST, and its answers to DA1 and CTDA. The C0 bytes it acts on are NUL,
// BEL, BS, HT, LF, CR and ESC; it shows every other byte as its glyph.
// What it does not know it drops, as CTerm does; what breaks its rules
// (a string with a byte it does not take, a write to the last cell with
// autowrap on) is counted, so a test can say it never happened.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cterm_test {

class CtermScreen {
 public:
  // What CTerm answers: DA1 and CTDA (palette settable: 3).
  static constexpr std::string_view kDa1Answer = "\x1b[=67;84;101;114;109;1;316c";
  static constexpr std::string_view kCtdaAnswer = "\x1b[<0;1;2;3;4;5;6;7c";

  struct Cell {
    std::uint8_t byte = ' ';
    std::uint8_t attr = 0x07;  // PC attribute: blink, background, bright, foreground
  };
  struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
  };

  // A window of columns x rows (80 x 25, as CTerm starts).
  explicit CtermScreen(int columns = 80, int rows = 25)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {
    resetPalette();
  }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Answers as a terminal that is not CTerm (xterm behind a telnet
  // client): DA1 as a VT220 and no answer to CTDA.
  void answerAsXterm() { xterm_ = true; }
  bool xterm() const { return xterm_; }

  void feed(std::string_view bytes) {
    for (char c : bytes) feed(static_cast<std::uint8_t>(c));
  }

  const Cell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool autowrap() const { return autowrap_; }
  bool doorway() const { return doorway_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Times the screen scrolled, the last cell was written with autowrap on,
  // and a string held a byte CTerm does not take in one.
  int scrolls() const { return scrolls_; }
  int lastCellWrapWrites() const { return lastCellWrapWrites_; }
  int brokenStrings() const { return brokenStrings_; }
  // SGR parameters that ANSI.SYS did not know (22, 25, 90-97 ...).
  int beyondAnsiSys() const { return beyondAnsiSys_; }
  Rgb palette(int index) const { return palette_[static_cast<std::size_t>(index)]; }
  // What the terminal sent back (answers), taken.
  std::string takeAnswers() { return std::exchange(answers_, {}); }
  // One row's bytes.
  std::string text(int row) const {
    std::string s;
    for (int c = 1; c <= columns_; ++c) s += static_cast<char>(cell(row, c).byte);
    return s;
  }

 private:
  enum class State { Ground, Esc, Csi, String, StringEsc, Literal };

  void resetPalette() {
    static constexpr int kVga[16][3] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                                        {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                                        {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                                        {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) palette_[static_cast<std::size_t>(i)] = {kVga[i][0], kVga[i][1], kVga[i][2]};
  }

  void feed(std::uint8_t byte) {
    switch (state_) {
      case State::Literal:
        state_ = State::Ground;
        put(byte);
        return;
      case State::Ground:
        ground(byte);
        return;
      case State::Esc:
        if (byte == '[') {
          state_ = State::Csi;
          sequence_.clear();
        } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
          state_ = State::String;
          sequence_.clear();
        } else {
          state_ = State::Ground;  // ESC \ and the rest: nothing to show
        }
        return;
      case State::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          csi(byte);
        } else if (byte >= 0x20) {
          sequence_ += static_cast<char>(byte);
        } else {
          state_ = State::Ground;
          ground(byte);
        }
        return;
      case State::String:
        if (byte == 0x1B) {
          state_ = State::StringEsc;
        } else if ((byte >= 0x08 && byte <= 0x0D) || (byte >= 0x20 && byte <= 0x7E)) {
          sequence_ += static_cast<char>(byte);
        } else {
          ++brokenStrings_;  // BEL, for one, ends no string here
          sequence_ += static_cast<char>(byte);
        }
        return;
      case State::StringEsc:
        state_ = State::Ground;
        if (byte == '\\') {
          osc(sequence_);
        } else {
          ++brokenStrings_;
          feed(0x1B);
          feed(byte);
        }
        return;
    }
  }

  void ground(std::uint8_t byte) {
    switch (byte) {
      case 0x00:
        if (doorway_) state_ = State::Literal;
        return;
      case 0x07:
        return;
      case 0x08:
        if (column_ > 1) --column_;
        return;
      case 0x09:
        column_ = std::min(columns_, (column_ + 8) / 8 * 8 + 1);
        return;
      case 0x0A:
        lineFeed();
        return;
      case 0x0D:
        column_ = 1;
        return;
      case 0x1B:
        state_ = State::Esc;
        return;
      default:
        put(byte);
    }
  }

  void lineFeed() {
    if (row_ < rows_) {
      ++row_;
      return;
    }
    ++scrolls_;
    for (std::size_t i = 0; i + static_cast<std::size_t>(columns_) < cells_.size(); ++i)
      cells_[i] = cells_[i + static_cast<std::size_t>(columns_)];
    for (std::size_t i = cells_.size() - static_cast<std::size_t>(columns_); i < cells_.size(); ++i)
      cells_[i] = Cell{' ', attr_};
  }

  void put(std::uint8_t byte) {
    cells_[static_cast<std::size_t>((row_ - 1) * columns_ + (column_ - 1))] = Cell{byte, attr_};
    if (column_ < columns_) {
      ++column_;
    } else if (autowrap_) {
      if (row_ == rows_) ++lastCellWrapWrites_;
      column_ = 1;
      lineFeed();
    }
  }

  std::vector<int> parameters(std::string_view s) const {
    std::vector<int> values;
    int value = -1;
    for (char c : s) {
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      } else if (c == ';') {
        values.push_back(value);
        value = -1;
      }
    }
    values.push_back(value);
    return values;
  }

  void csi(std::uint8_t final) {
    const char lead = sequence_.empty() ? 0 : sequence_[0];
    std::vector<int> p = parameters(sequence_);
    auto at = [&](std::size_t i, int fallback) { return i < p.size() && p[i] >= 0 ? p[i] : fallback; };
    if (lead == '?' && (final == 'h' || final == 'l')) {
      for (int mode : p) {
        if (mode == 7) autowrap_ = final == 'h';
        if (mode == 25) cursorVisible_ = final == 'h';
      }
      return;
    }
    if (lead == '=' && (final == 'h' || final == 'l')) {
      if (at(0, 0) == 255) doorway_ = final == 'h';
      return;
    }
    if (final == 'c') {
      if (lead == '<' && !xterm_) answers_ += kCtdaAnswer;
      if (lead == 0) answers_ += xterm_ ? std::string_view("\x1b[?62;22c") : kDa1Answer;
      return;
    }
    if (lead != 0 && lead >= '<') return;  // other private forms
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp(at(0, 1), 1, rows_);
        column_ = std::clamp(at(1, 1), 1, columns_);
        return;
      case 'A':
        row_ = std::max(1, row_ - at(0, 1));
        return;
      case 'B':
        row_ = std::min(rows_, row_ + at(0, 1));
        return;
      case 'C':
        column_ = std::min(columns_, column_ + at(0, 1));
        return;
      case 'D':
        column_ = std::max(1, column_ - at(0, 1));
        return;
      case 'K':
        if (at(0, 0) == 0) {
          for (int c = column_; c <= columns_; ++c)
            cells_[static_cast<std::size_t>((row_ - 1) * columns_ + (c - 1))] = Cell{' ', attr_};
        }
        return;
      case 'J':
        if (at(0, 0) == 2) {
          for (Cell& c : cells_) c = Cell{' ', attr_};
          row_ = column_ = 1;  // CTerm homes on ED 2, as BBS programs expect
        }
        return;
      case 'm':
        for (std::size_t i = 0; i < p.size(); ++i) sgr(p[i] < 0 ? 0 : p[i]);
        return;
      default:
        return;
    }
  }

  void sgr(int n) {
    // What ANSI.SYS knew; CTerm takes more, other BBS terminals may not.
    if (!(n == 0 || n == 1 || n == 5 || n == 7 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47)))
      ++beyondAnsiSys_;
    static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (n == 0) attr_ = 0x07;
    if (n == 1) attr_ |= 0x08;
    if (n == 22) attr_ &= ~0x08;
    if (n == 5) attr_ |= 0x80;
    if (n == 25) attr_ &= ~0x80;
    if (n >= 30 && n <= 37) attr_ = static_cast<std::uint8_t>((attr_ & 0xF8) | kAnsiToPc[n - 30]);
    if (n >= 90 && n <= 97) attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | 8 | kAnsiToPc[n - 90]);
    if (n >= 40 && n <= 47) attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | kAnsiToPc[n - 40] << 4);
  }

  void osc(const std::string& s) {
    if (s == "104") {
      resetPalette();
      return;
    }
    if (!s.starts_with("4;")) return;
    std::size_t at = 2;
    while (at < s.size()) {
      std::size_t semi = s.find(';', at);
      if (semi == std::string::npos) return;
      int index = std::stoi(s.substr(at, semi - at));
      std::size_t end = s.find(';', semi + 1);
      std::string colour = s.substr(semi + 1, end == std::string::npos ? std::string::npos : end - semi - 1);
      unsigned r = 0, g = 0, b = 0;
      if (index >= 0 && index < 16 && std::sscanf(colour.c_str(), "rgb:%x/%x/%x", &r, &g, &b) == 3) {
        palette_[static_cast<std::size_t>(index)] = {static_cast<int>(r), static_cast<int>(g),
                                                     static_cast<int>(b)};
      }
      if (end == std::string::npos) return;
      at = end + 1;
    }
  }

  const int columns_, rows_;
  std::vector<Cell> cells_;
  std::array<Rgb, 16> palette_{};
  State state_ = State::Ground;
  std::string sequence_, answers_;
  int row_ = 1, column_ = 1;
  std::uint8_t attr_ = 0x07;
  bool autowrap_ = true, doorway_ = false, cursorVisible_ = true, xterm_ = false;
  int scrolls_ = 0, lastCellWrapWrites_ = 0, brokenStrings_ = 0, beyondAnsiSys_ = 0;
};

}  // namespace cterm_test
