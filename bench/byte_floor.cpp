// The byte floor. jixgen runs the worked example, typed key by key at pace
// 100, in a pseudo-terminal whose far end is a terminal model (libvterm;
// for code page 437, the CTerm model of the door tests) that answers it.
// Every read of its output that does not end inside a synchronized update
// is a screen the terminal showed. A greedy encoder written here brings a
// second model of the same terminal from each screen to the next: only the
// cells that look different, the cheapest cursor move (or the unchanged
// cells in between written again), the fewest SGR parameters, erases (ECH,
// EL, a whole-screen erase) where shorter, the palette entries that
// changed and are on screen; no REP. That model is checked against each
// screen cell for cell, so the bound is a real encoding. Both sides count
// the same taking and giving back of the terminal. Two floors: one that
// keeps each cell's reverse video as the screen has it, and one that may
// also swap a pen's colours by reverse video wherever that is shorter (the
// lower, and the one the goal is held against).
#include "byte_floor.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cterm_screen.h"
#include "host/vt/renderer.h"
#include "pc/cp437.h"
#include "support/pty.h"
#include "support/terminal_screen.h"

namespace byte_floor {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kColumns = 80, kRows = 25;

// A colour as the terminal keeps it: its kind in the top byte.
constexpr std::uint32_t kDefaultFg = 0x01000000, kDefaultBg = 0x02000000, kIndexed = 0x03000000,
                        kRgb = 0x04000000, kKind = 0xFF000000;

struct Pen {
  std::uint32_t fg = kDefaultFg, bg = kDefaultBg;
  bool bold = false, blink = false, reverse = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Cell {
  std::uint32_t glyph = ' ';
  Pen pen;
};

// What a cell shows: the colours and attributes that cannot be seen are 0.
struct Look {
  std::uint32_t glyph = ' ', fg = 0, bg = 0;
  bool bold = false, blink = false;
  friend bool operator==(const Look&, const Look&) = default;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A terminal's state as far as it shows.
struct Screen {
  std::vector<Cell> cells = std::vector<Cell>(kColumns * kRows);
  std::array<Rgb, 16> palette{};
  int x = 1, y = 1;
  bool cursorVisible = true;
  int cursorStyle = 0;  // DECSCUSR's number; 0 where the model keeps none
};

// The two kinds of terminal: an xterm-like one (UTF-8, BEL ends strings,
// every ECMA-48 move and erase) and a code page 437 one of the ANSI.SYS
// line (bytes, DoorWay for the control range, ST ends strings, CUP, CUU,
// CUD, CUF, CUB and EL only, no SGR 22, 25, 27 or reverse video).
enum class Kind { Xterm, Cp437 };

class Model {
 public:
  virtual ~Model() = default;
  virtual void feed(std::string_view bytes) = 0;
  virtual std::string answers() = 0;
  virtual Screen screen() const = 0;
  virtual std::string text() const = 0;
};

class VtermModel final : public Model {
 public:
  VtermModel() : screen_(kColumns, kRows) {}
  void feed(std::string_view bytes) override {
    // libvterm keeps no more than 64 bytes of answers: fed up to one
    // request at a time.
    while (!bytes.empty()) {
      std::size_t request = bytes.find("\x1b[c");
      std::size_t piece = request == std::string_view::npos ? bytes.size() : request + 3;
      screen_.feed(bytes.substr(0, piece));
      answers_ += screen_.answers();
      bytes.remove_prefix(piece);
    }
  }
  std::string answers() override { return std::exchange(answers_, {}); }
  Screen screen() const override {
    Screen s;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        VTermScreenCell c = screen_.cell(column, row);
        Cell& cell = s.cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
        cell.glyph = c.chars[0] == 0 ? U' ' : c.chars[0];
        cell.pen = {colour(c.fg), colour(c.bg), c.attrs.bold != 0, c.attrs.blink != 0, c.attrs.reverse != 0};
      }
    }
    for (int i = 0; i < 16; ++i) {
      terminal_test::Rgb c = screen_.paletteColour(i);
      s.palette[static_cast<std::size_t>(i)] = {c.r, c.g, c.b};
    }
    VTermPos p = screen_.cursor();
    s.x = p.col + 1;
    s.y = p.row + 1;
    s.cursorVisible = screen_.cursorVisible;
    const int shape = screen_.cursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? 3
                      : screen_.cursorShape == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? 5
                                                                               : 1;
    s.cursorStyle = shape + (screen_.cursorBlink ? 0 : 1);
    return s;
  }
  std::string text() const override { return screen_.text(); }

 private:
  static std::uint32_t colour(const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return kDefaultFg;
    if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultBg;
    if (VTERM_COLOR_IS_INDEXED(&c)) return kIndexed | c.indexed.idx;
    return kRgb | static_cast<std::uint32_t>(c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
  }
  terminal_test::Screen screen_;
  std::string answers_;
};

class CtermModel final : public Model {
 public:
  void feed(std::string_view bytes) override { screen_.feed(bytes); }
  std::string answers() override { return screen_.takeAnswers(); }
  Screen screen() const override {
    static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    Screen s;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const cterm_test::CtermScreen::Cell& c = screen_.cell(row, column);
        Cell& cell = s.cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
        cell.glyph = c.byte;
        cell.pen = {kIndexed | static_cast<std::uint32_t>(kPcToAnsi[c.attr & 7]),
                    kIndexed | static_cast<std::uint32_t>(kPcToAnsi[(c.attr >> 4) & 7]), (c.attr & 8) != 0,
                    (c.attr & 0x80) != 0, false};
      }
    }
    for (int i = 0; i < 16; ++i) {
      cterm_test::CtermScreen::Rgb c = screen_.palette(i);
      s.palette[static_cast<std::size_t>(i)] = {c.r, c.g, c.b};
    }
    s.x = screen_.column();
    s.y = screen_.row();
    s.cursorVisible = screen_.cursorVisible();
    return s;
  }
  std::string text() const override {
    std::string all;
    for (int row = 1; row <= kRows; ++row) all += screen_.text(row) + "\n";
    return all;
  }

 private:
  cterm_test::CtermScreen screen_{kColumns, kRows};
};

std::unique_ptr<Model> modelFor(Kind kind) {
  if (kind == Kind::Cp437) return std::make_unique<CtermModel>();
  return std::make_unique<VtermModel>();
}

bool blankGlyph(std::uint32_t glyph) { return glyph == ' ' || glyph == 0; }

std::uint32_t fullBlock(Kind kind) { return kind == Kind::Cp437 ? 0xDB : 0x2588; }

Look lookOf(const Cell& c, Kind kind) {
  const std::uint32_t fg = c.pen.reverse ? c.pen.bg : c.pen.fg, bg = c.pen.reverse ? c.pen.fg : c.pen.bg;
  if (blankGlyph(c.glyph)) return {' ', 0, bg, false, false};
  if (c.glyph == fullBlock(kind) && !c.pen.blink) return {c.glyph, fg, 0, c.pen.bold, false};
  return {c.glyph, fg, bg, c.pen.bold, c.pen.blink};
}

// The palette entries a screen shows, as a set of bits.
std::uint16_t shownEntries(const Screen& s, Kind kind) {
  std::uint16_t shown = 0;
  auto add = [&](std::uint32_t colour, bool bright) {
    if ((colour & kKind) != kIndexed) return;
    std::uint32_t index = (colour & 0xFF) + (bright && kind == Kind::Cp437 ? 8 : 0);
    if (index < 16) shown |= static_cast<std::uint16_t>(1u << index);
  };
  for (const Cell& c : s.cells) {
    Look look = lookOf(c, kind);
    if (!blankGlyph(look.glyph)) add(look.fg, look.bold);
    if (look.glyph != fullBlock(kind) || look.blink) add(look.bg, false);
  }
  return shown;
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

class Encoder {
 public:
  // swaps: reverse video may stand for a pen's colours swapped, where the
  // cell itself is not reversed; else each cell keeps its own.
  Encoder(Kind kind, Screen start, bool swaps) : kind_(kind), swaps_(swaps), have_(std::move(start)) {
    reset_ = kind == Kind::Cp437 ? Pen{kIndexed | 7, kIndexed | 0} : Pen{};
    pen_ = reset_;
  }

  // The bytes from what the terminal shows to target.
  std::string step(const Screen& target) {
    std::string out = palette(target);
    std::size_t changes = 0;
    for (std::size_t i = 0; i < target.cells.size(); ++i)
      changes += lookOf(have_.cells[i], kind_) != lookOf(target.cells[i], kind_);
    if (changes > 0) {
      State direct = state();
      std::string cells = drawCells(direct, target);
      if (changes > kColumns * 4) {
        // Or the whole screen erased first, on the most common background of its blanks.
        std::map<std::uint32_t, int> backgrounds;
        for (const Cell& c : target.cells) {
          if (blankGlyph(c.glyph) && !c.pen.reverse) ++backgrounds[c.pen.bg];
        }
        if (!backgrounds.empty()) {
          const std::uint32_t bg =
              std::max_element(backgrounds.begin(), backgrounds.end(), [](auto& a, auto& b) {
                return a.second < b.second;
              })->first;
          State erased = state();
          std::string viaErase;
          Pen pen = erased.pen;
          pen.bg = bg;
          pen.reverse = false;
          viaErase += sgr(erased.pen, pen);
          erased.pen = pen;
          viaErase += "\x1b[2J";
          for (Cell& c : erased.cells) c = Cell{' ', pen};
          if (kind_ == Kind::Cp437) erased.x = erased.y = 1;  // CTerm homes on it
          viaErase += drawCells(erased, target);
          if (viaErase.size() < cells.size()) {
            cells = viaErase;
            direct = erased;
          }
        }
      }
      out += cells;
      take(direct);
    }
    // The cursor: its style, where it stands, whether it shows.
    if (target.cursorStyle != 0 && target.cursorStyle != have_.cursorStyle) {
      out += "\x1b[";
      appendNumber(out, target.cursorStyle);
      out += " q";
      have_.cursorStyle = target.cursorStyle;
    }
    State s = state();
    out += moveTo(s, target.x, target.y);
    take(s);
    if (target.cursorVisible != have_.cursorVisible) {
      out += target.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
      have_.cursorVisible = target.cursorVisible;
    }
    return out;
  }

  // What the terminal shows after the step, as its model says.
  void shown(const Screen& s) {
    have_ = s;
    if (s.x != x_ || s.y != y_) x_ = y_ = 0;
  }

 private:
  // What a drawing changes: the cells, the pen and the cursor (0: unknown).
  struct State {
    std::vector<Cell> cells;
    Pen pen;
    int x, y;
  };
  State state() const { return {have_.cells, pen_, x_, y_}; }
  void take(const State& s) {
    have_.cells = s.cells;
    pen_ = s.pen;
    x_ = s.x;
    y_ = s.y;
  }

  std::string palette(const Screen& target) {
    const std::uint16_t shown = shownEntries(target, kind_);
    std::string entries;
    for (int i = 0; i < 16; ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (!(shown & (1u << i)) || have_.palette[index] == target.palette[index]) continue;
      char colour[32];
      std::snprintf(colour, sizeof colour, ";%d;rgb:%02x/%02x/%02x", i, target.palette[index].r,
                    target.palette[index].g, target.palette[index].b);
      entries += colour;
      have_.palette[index] = target.palette[index];
    }
    if (entries.empty()) return entries;
    return "\x1b]4" + entries + (kind_ == Kind::Cp437 ? "\x1b\\" : "\a");
  }

  std::string colour(std::uint32_t c, bool background) const {
    if (c == kDefaultFg) return "39";
    if (c == kDefaultBg) return "49";
    const int base = background ? 40 : 30;
    if ((c & kKind) == kIndexed) {
      const int n = static_cast<int>(c & 0xFF);
      if (n < 8) return std::to_string(base + n);
      if (n < 16) return std::to_string(base + 60 + n - 8);
      return std::to_string(base + 8) + ";5;" + std::to_string(n);
    }
    return std::to_string(base + 8) + ";2;" + std::to_string((c >> 16) & 0xFF) + ";" +
           std::to_string((c >> 8) & 0xFF) + ";" + std::to_string(c & 0xFF);
  }

  // The shortest SGR from one pen to another: the changes alone, or a
  // reset and what differs from it.
  std::string sgr(const Pen& from, const Pen& to) const {
    if (from == to) return {};
    std::vector<std::string> changes, fromReset{"0"};
    const bool offs = (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse);
    if (to.bold != from.bold) changes.push_back(to.bold ? "1" : "22");
    if (to.blink != from.blink) changes.push_back(to.blink ? "5" : "25");
    if (to.reverse != from.reverse) changes.push_back(to.reverse ? "7" : "27");
    if (to.fg != from.fg) changes.push_back(colour(to.fg, false));
    if (to.bg != from.bg) changes.push_back(colour(to.bg, true));
    if (to.bold) fromReset.push_back("1");
    if (to.blink) fromReset.push_back("5");
    if (to.reverse) fromReset.push_back("7");
    if (to.fg != reset_.fg) fromReset.push_back(colour(to.fg, false));
    if (to.bg != reset_.bg) fromReset.push_back(colour(to.bg, true));
    auto joined = [](const std::vector<std::string>& parts) {
      std::string s = "\x1b[";
      for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? ";" : "") + parts[i];
      return s + "m";
    };
    std::string reset = fromReset.size() == 1 && kind_ == Kind::Xterm ? "\x1b[m" : joined(fromReset);
    if (kind_ == Kind::Cp437 && offs) return reset;
    std::string change = joined(changes);
    return change.size() <= reset.size() ? change : reset;
  }

  // The pens that write a look, nearest the pen there is.
  std::vector<Pen> pensFor(const Look& look, const Pen& pen, bool cellReversed) const {
    std::vector<Pen> pens;
    auto add = [&](Pen p) {
      if ((p.fg & kKind) == (kDefaultBg & kKind) || (p.bg & kKind) == (kDefaultFg & kKind)) return;
      if (kind_ == Kind::Cp437 && p.reverse) return;
      if (!swaps_ && p.reverse != cellReversed) return;
      pens.push_back(p);
    };
    Pen straight = pen, reversed = pen;
    straight.reverse = false;
    reversed.reverse = true;
    if (blankGlyph(look.glyph)) {
      straight.bg = look.bg;
      reversed.fg = look.bg;
    } else {
      straight.fg = reversed.bg = look.fg;
      straight.bold = reversed.bold = look.bold;
      straight.blink = reversed.blink = look.blink;
      if (look.glyph != fullBlock(kind_) || look.blink) {
        straight.bg = reversed.fg = look.bg;
      }
    }
    add(straight);
    add(reversed);
    return pens;
  }

  std::string glyphBytes(std::uint32_t glyph) const {
    std::string s;
    if (kind_ == Kind::Cp437) {
      if (glyph < 0x20 || glyph == 0x7F) s += '\0';
      s += static_cast<char>(glyph);
    } else {
      pc::cp437::appendUtf8(s, static_cast<char32_t>(glyph));
    }
    return s;
  }

  static std::string csi(int n, char final, int omitted = 1) {
    std::string s = "\x1b[";
    if (n != omitted) appendNumber(s, n);
    return s + final;
  }

  // The cheapest way from where the cursor is to column tx of row ty.
  std::string moveTo(State& s, int tx, int ty) const {
    if (s.x == tx && s.y == ty) return {};
    std::string best = "\x1b[";
    if (tx != 1 || ty != 1) {
      appendNumber(best, ty);
      if (tx != 1) best += ";" + std::to_string(tx);
    }
    best += 'H';
    auto consider = [&](const std::string& candidate) {
      if (candidate.size() < best.size()) best = candidate;
    };
    const bool xterm = kind_ == Kind::Xterm;
    std::vector<std::string> horizontals;  // from column s.x (0: unknown) to tx
    if (s.x == tx) horizontals.push_back("");
    if (tx == 1) horizontals.push_back("\r");
    if (tx > 1) horizontals.push_back("\r" + csi(tx - 1, 'C'));
    if (xterm) horizontals.push_back(csi(tx, 'G'));
    if (s.x > 0 && tx > s.x) horizontals.push_back(csi(tx - s.x, 'C'));
    if (s.x > 0 && tx < s.x) {
      horizontals.push_back(csi(s.x - tx, 'D'));
      if (s.x - tx <= 4) horizontals.push_back(std::string(static_cast<std::size_t>(s.x - tx), '\b'));
    }
    std::vector<std::string> verticals;
    if (s.y == ty) verticals.push_back("");
    if (xterm) verticals.push_back(csi(ty, 'd'));
    if (s.y > 0 && ty > s.y) {
      verticals.push_back(csi(ty - s.y, 'B'));
      if (ty - s.y <= 4) verticals.push_back(std::string(static_cast<std::size_t>(ty - s.y), '\n'));
    }
    if (s.y > 0 && ty < s.y) verticals.push_back(csi(s.y - ty, 'A'));
    // Across the line first: a cursor past the last column may be in a
    // pending wrap, which a vertical move does not end everywhere.
    for (const std::string& h : horizontals) {
      if (s.x == 0 && h.empty()) continue;
      for (const std::string& v : verticals) consider(h + v);
    }
    s.x = tx;
    s.y = ty;
    return best;
  }

  // Writes a glyph with the pen at the cursor.
  void put(State& s, std::uint32_t glyph, std::string& out) const {
    out += glyphBytes(glyph);
    s.cells[static_cast<std::size_t>((s.y - 1) * kColumns + s.x - 1)] = Cell{glyph, s.pen};
    s.x = s.x < kColumns ? s.x + 1 : 0;  // past the last column: where it is is not to be trusted
  }

  std::string drawCells(State& s, const Screen& target) const {
    std::string out;
    auto at = [&](const std::vector<Cell>& cells, int column, int row) -> const Cell& {
      return cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
    };
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Look want = lookOf(at(target.cells, column, row), kind_);
        if (lookOf(at(s.cells, column, row), kind_) == want) continue;
        // There: by a move, or by writing again what stands in between.
        State moved = s;
        std::string move = moveTo(moved, column, row);
        if (s.y == row && s.x > 0 && s.x < column && column - s.x <= 8) {
          std::string gap;
          bool same = true;
          for (int c = s.x; c < column && same; ++c) {
            const Cell& there = at(s.cells, c, row);
            same = lookOf(Cell{there.glyph, s.pen}, kind_) == lookOf(there, kind_);
            gap += glyphBytes(there.glyph);
          }
          if (same && gap.size() < move.size()) move = gap;
        }
        out += move;
        s.x = column;
        s.y = row;
        // The pen: the cheapest of those that write the look.
        std::string change;
        Pen pen = s.pen;
        bool first = true;
        for (const Pen& p : pensFor(want, s.pen, at(target.cells, column, row).pen.reverse)) {
          std::string c = sgr(s.pen, p);
          if (first || c.size() < change.size()) change = c, pen = p;
          first = false;
        }
        if (blankGlyph(want.glyph) && !pen.reverse) {
          // A run of blanks on this background, up to the last that needs
          // writing, erased where shorter: ECH, or EL to the row's end.
          int end = column, last = column;
          while (end < kColumns && lookOf(at(target.cells, end + 1, row), kind_) == want) {
            ++end;
            if (lookOf(at(s.cells, end, row), kind_) != want) last = end;
          }
          std::string erase;
          if (end == kColumns) erase = "\x1b[K";
          if (kind_ == Kind::Xterm) {
            std::string ech = csi(last - column + 1, 'X');
            if (erase.empty() || ech.size() < erase.size()) erase = ech;
          }
          const int written = last - column + 1;
          if (!erase.empty() && static_cast<int>(erase.size()) + (last < kColumns ? 3 : 0) < written) {
            out += change;
            s.pen = pen;
            out += erase;
            const int to = erase == "\x1b[K" ? kColumns : last;
            for (int c = column; c <= to; ++c)
              s.cells[static_cast<std::size_t>((row - 1) * kColumns + c - 1)] = Cell{' ', s.pen};
            column = to;
            continue;
          }
        }
        out += change;
        s.pen = pen;
        put(s, at(target.cells, column, row).glyph, out);
      }
    }
    return out;
  }

  Kind kind_;
  bool swaps_;
  Screen have_;
  Pen reset_, pen_;
  int x_ = 0, y_ = 0;
};

// How a screen differs from another, by what shows; empty when it does not.
std::string difference(const Screen& a, const Screen& b, Kind kind) {
  for (int i = 0; i < kColumns * kRows; ++i) {
    if (lookOf(a.cells[static_cast<std::size_t>(i)], kind) !=
        lookOf(b.cells[static_cast<std::size_t>(i)], kind))
      return "cell " + std::to_string(i % kColumns + 1) + "," + std::to_string(i / kColumns + 1);
  }
  const std::uint16_t shown = shownEntries(a, kind);
  for (int i = 0; i < 16; ++i) {
    if ((shown & (1u << i)) &&
        a.palette[static_cast<std::size_t>(i)] != b.palette[static_cast<std::size_t>(i)])
      return "palette entry " + std::to_string(i);
  }
  if (a.x != b.x || a.y != b.y) return "cursor";
  if (a.cursorVisible != b.cursorVisible) return "cursor shown";
  return {};
}

struct Mode {
  const char* name;
  const char* term;
  const char* colorterm;  // null: unset
  const char* noColor;
  const char* palette;
  Kind kind;
};

// Where the bytes of a stream go.
struct Breakdown {
  enum Part { Glyphs, Moves, Colours, Erases, Markers, Requests, Strings, Other, kParts };
  std::size_t bytes[kParts] = {};
  std::string carried;  // a sequence cut at the end of the last piece
  void count(std::string_view piece) {
    std::string s = carried + std::string(piece);
    carried.clear();
    std::size_t at = 0;
    while (at < s.size()) {
      const char c = s[at];
      if (c == '\r' || c == '\n' || c == '\b') {
        bytes[Moves] += 1, ++at;
        continue;
      }
      if (c != '\x1b') {
        bytes[Glyphs] += 1, ++at;
        continue;
      }
      if (at + 1 >= s.size()) break;
      std::size_t end;
      if (s[at + 1] == '[') {
        end = at + 2;
        while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
        if (end >= s.size()) break;
        const std::string_view seq(s.data() + at, end + 1 - at);
        const char f = s[end];
        Part part = Other;
        if (f == 'm') part = Colours;
        if (f == 'H' || f == 'G' || f == 'd' || f == 'A' || f == 'B' || f == 'C' || f == 'D') part = Moves;
        if (f == 'X' || f == 'K' || f == 'J') part = Erases;
        if (seq.starts_with("\x1b[?2026")) part = Markers;
        if (seq == "\x1b[c") part = Requests;
        bytes[part] += seq.size();
        at = end + 1;
      } else if (s[at + 1] == ']') {
        end = s.find_first_of("\a\x1b", at + 2);
        if (end == std::string::npos || (s[end] == '\x1b' && end + 1 >= s.size())) break;
        end += s[end] == '\a' ? 1 : 2;
        bytes[Strings] += end - at;
        at = end;
      } else {
        bytes[Other] += 2, at += 2;
      }
    }
    carried = s.substr(at);
  }
  std::string print() const {
    static const char* kNames[kParts] = {"glyphs",  "moves", "SGR", "erases",
                                         "markers", "DA1",   "OSC", "other"};
    std::string out;
    for (int p = 0; p < kParts; ++p) {
      if (bytes[p] == 0) continue;
      out += std::string(out.empty() ? "" : ", ") + kNames[p] + " " + std::to_string(bytes[p]);
    }
    return out;
  }
};

// One greedy encoding and the model it is checked on.
struct Floor {
  std::unique_ptr<Model> model;
  std::unique_ptr<Encoder> encoder;
  std::size_t bytes = 0, inexact = 0;
  std::string firstDifference;
  Breakdown parts;
};

struct Figures {
  Breakdown jixgenParts;
  std::size_t jixgen = 0, screens = 0;
  bool finished = false;
};

// jixgen on a pseudo-terminal, its output shown on a model, each screen
// encoded again on another.
class Run {
 public:
  explicit Run(const Mode& mode) : mode_(mode), shown_(modelFor(mode.kind)) {
    // The same taking of the terminal as jixgen's, counted on both sides.
    const std::string enter = mode.kind == Kind::Cp437
                                  ? host::vt::Renderer::cp437EnterSequence() + "\x1b[=255h"
                                  : host::vt::Renderer::enterSequence();
    for (bool swaps : {false, true}) {
      Floor& f = floors[swaps];
      f.model = modelFor(mode.kind);
      f.model->feed(enter);
      f.bytes += enter.size();
      f.encoder = std::make_unique<Encoder>(mode.kind, f.model->screen(), swaps);
    }
    if (!mkdtemp(dir_)) return;
    const std::string config = std::string(dir_) + "/jixgen.conf";
    if (std::FILE* f = std::fopen(config.c_str(), "w")) {
      std::fprintf(f, "pace = 100\npalette = %s\n", mode.palette);
      std::fclose(f);
    }
    pty_.spawn([&] {
      if (chdir(dir_) != 0) _exit(126);
      setenv("TERM", mode.term, 1);
      if (mode.colorterm) {
        setenv("COLORTERM", mode.colorterm, 1);
      } else {
        unsetenv("COLORTERM");
      }
      if (mode.noColor) {
        setenv("NO_COLOR", mode.noColor, 1);
      } else {
        unsetenv("NO_COLOR");
      }
      setenv("JIXGEN_CONFIG", config.c_str(), 1);
      execl(JIXGEN_BINARY, JIXGEN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    });
  }
  ~Run() {
    if (!finished_) pty_.kill(SIGTERM);
    pty_.waitExit(5000);
    std::filesystem::remove_all(dir_);
  }

  bool waitFor(std::string_view text) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && !finished_) {
      pump(10);
      if (shown_->text().find(text) != std::string::npos) return true;
    }
    std::printf("    (%s: \"%.*s\" never came)\n", mode_.name, static_cast<int>(text.size()), text.data());
    return false;
  }
  void key(std::string_view bytes) {
    [[maybe_unused]] bool written = pty_.write(bytes);
    pump(3);
  }
  void type(std::string_view text) {
    for (char c : text) key(std::string_view(&c, 1));
  }
  // Reads until jixgen has gone.
  void finish() {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && !finished_) pump(10);
    figures.finished = finished_;
    // The same giving back as jixgen's (its colours reset where it set them).
    const std::string palette =
        mode_.kind == Kind::Cp437 ? host::vt::Renderer::cp437PaletteRestore() : std::string("\x1b]104\a");
    const bool paletteSet = std::string_view(mode_.palette) == "on" || mode_.kind == Kind::Cp437;
    const std::string exit = mode_.kind == Kind::Cp437
                                 ? host::vt::Renderer::cp437ExitSequence(paletteSet ? palette : "")
                                 : host::vt::Renderer::exitSequence(false, paletteSet ? palette : "");
    for (Floor& f : floors) f.bytes += exit.size();
  }

  Figures figures;
  // Each cell's own attributes; and reverse video as a colour swap too.
  Floor floors[2];

 private:
  // Reads what comes for up to ms; each read is a screen, unless it ends
  // inside a synchronized update.
  void pump(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
      pollfd p{pty_.master(), POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (poll(&p, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) continue;
      char buf[65536];
      ssize_t n = read(pty_.master(), buf, sizeof buf);
      if (n <= 0) {
        finished_ = true;
        return;
      }
      took(std::string_view(buf, static_cast<std::size_t>(n)));
    } while (Clock::now() < until);
  }

  void took(std::string_view bytes) {
    figures.jixgen += bytes.size();
    figures.jixgenParts.count(bytes);
    shown_->feed(bytes);
    const std::string answers = shown_->answers();
    if (!answers.empty()) [[maybe_unused]]
      bool written = pty_.write(answers);
    std::string seen = carried_ + std::string(bytes);
    for (std::size_t at = 0; (at = seen.find("\x1b[?2026", at)) != std::string::npos; at += 7) {
      if (at + 7 < seen.size() && at + 7 >= carried_.size()) inSync_ = seen[at + 7] == 'h';
    }
    carried_ = seen.substr(seen.size() > 7 ? seen.size() - 7 : 0);
    if (inSync_) return;
    const Screen target = shown_->screen();
    ++figures.screens;
    for (Floor& f : floors) {
      const std::string step = f.encoder->step(target);
      f.bytes += step.size();
      f.parts.count(step);
      f.model->feed(step);
      const Screen got = f.model->screen();
      std::string diff = difference(target, got, mode_.kind);
      if (!diff.empty()) {
        ++f.inexact;
        if (f.firstDifference.empty()) f.firstDifference = diff;
      }
      f.encoder->shown(got);
    }
  }

  const Mode& mode_;
  terminal_test::Pty pty_{kColumns, kRows};
  std::unique_ptr<Model> shown_;
  char dir_[64] = "/tmp/jixgen-floor-XXXXXX";
  std::string carried_;
  bool inSync_ = false, finished_ = false;
};

// The worked example, as the pty tests type it.
void typeWorkedExample(Run& t) {
  const char* down = "\x1b[B";
  auto repeat = [&](const char* key, int times) {
    for (int i = 0; i < times; ++i) t.key(key);
  };
  if (!t.waitFor("Application Generator v2.0 / Coded by Vorlen")) return;
  t.type("x");
  if (!t.waitFor("File will be created in current directory.")) return;
  t.type("QX\rNightjar\rPat Example\r5550100199\r5550100123\rSpringfield, ST\r");
  t.type("Kestrel\r\rDusty Attic (555)\r\r\r");
  if (!t.waitFor("Please choose your modem speed")) return;
  repeat(down, 3);
  t.type("\r");
  if (!t.waitFor("Please choose your computer type")) return;
  repeat(down, 2);
  t.type("\r");
  if (!t.waitFor("Please choose your graphics card")) return;
  t.key("\x1b[A");
  t.type("\r");
  if (!t.waitFor("Please choose your sound card")) return;
  t.key(down);
  t.type("\r");
  if (!t.waitFor("Exit Generator")) return;
  t.type("\r");  // ANSi Artist
  if (!t.waitFor("Hit Space Bar on what")) return;
  t.type(" ");
  repeat(down, 2);
  t.type(" \r");
  repeat(down, 3);
  t.type("\r");  // Musician
  if (!t.waitFor("Hit Space Bar on what")) return;
  t.type(" ");
  t.key(down);
  t.type(" \r");
  repeat(down, 4);
  t.type("\r");  // Exit Generator
  t.type("Samples on request.\r\r");
  t.type("q");  // leaves the closing screen
}

}  // namespace

void print() {
  static const Mode kModes[] = {
      {"truecolor", "xterm-256color", "truecolor", nullptr, "off", Kind::Xterm},
      {"palette", "xterm-256color", "truecolor", nullptr, "on", Kind::Xterm},
      {"256", "xterm-256color", nullptr, nullptr, "off", Kind::Xterm},
      {"16", "xterm", nullptr, nullptr, "off", Kind::Xterm},
      {"mono", "xterm-256color", nullptr, "1", "auto", Kind::Xterm},
      {"cp437", "syncterm", nullptr, nullptr, "auto", Kind::Cp437},
  };
  std::printf(
      "Byte floor (the worked example at pace 100, against a greedy encoding of the same screens; goal <= "
      "1.08x):\n");
  // FLOOR_MODE names one mode to run alone.
  const char* only = std::getenv("FLOOR_MODE");
  for (const Mode& mode : kModes) {
    if (only && std::string_view(only) != mode.name) continue;
    Run run(mode);
    typeWorkedExample(run);
    run.finish();
    const Figures& f = run.figures;
    const Floor& kept = run.floors[0];
    const Floor& floor = run.floors[1];
    auto exact = [](const Floor& x) {
      return x.inexact ? ", " + std::to_string(x.inexact) + " not exact, first at " + x.firstDifference : "";
    };
    std::printf(
        "  %-9s jixgen %8zu bytes, floor %8zu bytes: %.3fx (%.3fx a floor of %zu that keeps each cell's "
        "reverse video); %zu screens%s%s%s\n",
        mode.name, f.jixgen, floor.bytes, static_cast<double>(f.jixgen) / static_cast<double>(floor.bytes),
        static_cast<double>(f.jixgen) / static_cast<double>(kept.bytes), kept.bytes, f.screens,
        exact(floor).c_str(), exact(kept).c_str(), f.finished ? "" : "; the run did not end");
    std::printf("            jixgen: %s\n            floor:  %s\n", f.jixgenParts.print().c_str(),
                floor.parts.print().c_str());
  }
}

}  // namespace byte_floor
