#include "host/vt/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "support/terminal_screen.h"

namespace host::vt {
namespace {

// A real terminal emulator to read the renderer's output back from.
class Vterm : public terminal_test::Screen {
 public:
  using Screen::Screen;
  void feed(const std::string& bytes) {
    Screen::feed(bytes);
    EXPECT_EQ(malformedOsc, "");
  }
  Rgb8 shownColour(int x, int y, bool background) const {
    terminal_test::Rgb c = Screen::shownColour(x, y, background);
    return {c.r, c.g, c.b};
  }
};

pc::Frame standardFrame() {
  pc::Frame f;
  pc::setBootPalette(f);
  for (int i = 0; i < pc::kScreenBytes; i += 2) f.cells[i] = ' ', f.cells[i + 1] = 0x07;
  return f;
}

void put(pc::Frame& f, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  f.cells[pc::Frame::offset(column, row)] = ch;
  f.cells[pc::Frame::offset(column, row) + 1] = attr;
}

// The 16 text colours of the standard palette, 8 bits a component.
Rgb8 vgaColour(int c) {
  pc::Frame f = standardFrame();
  return widen(f.colour(c));
}

struct Rendered {
  Renderer renderer;
  Vterm term;
  std::string last;
  Rendered(ColourMode mode, int columns, int rows) : renderer(mode, false), term(columns, rows) {
    renderer.resize(columns, rows);
    term.feed(Renderer::enterSequence());
  }
  void show(const pc::Frame& f) {
    last.clear();
    renderer.render(f, last);
    term.feed(last);
  }
};

TEST(RendererTest, TruecolorGlyphsColoursBlinkAndCentring) {
  Rendered r(ColourMode::Truecolor, 100, 30);  // the screen starts at column 11, row 3
  pc::Frame f = standardFrame();
  for (int b = 0; b < 256; ++b) put(f, 1 + b % 64, 1 + b / 64, static_cast<std::uint8_t>(b), 0x1E);
  put(f, 1, 10, 0xDB, 0x4F);
  put(f, 2, 10, 'B', 0x9C);   // bit 7: blink over background 1
  f.dac[0x3F] = {1, 33, 62};  // white's DAC entry, to see the widening
  put(f, 3, 10, 'w', 0x0F);
  put(f, 80, 25, 'z', 0x70);
  r.show(f);

  EXPECT_TRUE(r.term.altScreen);
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(r.term.glyph(11 + b % 64, 3 + b / 64), pc::cp437::glyph(static_cast<std::uint8_t>(b))) << b;
  }
  auto rgb = [](const VTermColor& c) {
    EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c));
    return Rgb8{c.rgb.red, c.rgb.green, c.rgb.blue};
  };
  VTermScreenCell smiley = r.term.cell(12, 3);
  EXPECT_EQ(rgb(smiley.fg), vgaColour(14));
  EXPECT_EQ(rgb(smiley.bg), vgaColour(1));
  VTermScreenCell blinking = r.term.cell(12, 12);
  EXPECT_EQ(blinking.attrs.blink, 1u);
  EXPECT_EQ(rgb(blinking.fg), vgaColour(12));
  EXPECT_EQ(rgb(blinking.bg), vgaColour(1));
  EXPECT_EQ(r.term.cell(11, 12).attrs.blink, 0u);
  EXPECT_EQ(rgb(r.term.cell(11, 12).fg), (Rgb8{4, 134, 251}));
  EXPECT_EQ(rgb(r.term.cell(13, 12).fg), (Rgb8{4, 134, 251}));
  EXPECT_EQ(r.term.glyph(90, 27), U'z');
  EXPECT_EQ(r.term.shownColour(90, 27, true), vgaColour(7));
  EXPECT_EQ(rgb(r.term.cell(1, 1).bg), (Rgb8{0, 0, 0}));  // margin
  EXPECT_EQ(rgb(r.term.cell(100, 30).bg), (Rgb8{0, 0, 0}));
}

TEST(RendererTest, PaletteIndexesIn256And16Colours) {
  struct {
    ColourMode mode;
    int blue, grey, brown, white;
  } cases[] = {{ColourMode::Palette256, 19, 248, 130, 231}, {ColourMode::Ansi16, 4, 7, 3, 15}};
  for (const auto& c : cases) {
    Rendered r(c.mode, 80, 25);
    pc::Frame f = standardFrame();
    put(f, 1, 1, 'a', 0x71);  // blue on grey
    put(f, 2, 1, 'b', 0x6F);  // white on brown
    r.show(f);
    auto index = [](const VTermColor& col) {
      EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&col));
      return col.indexed.idx;
    };
    EXPECT_EQ(index(r.term.cell(1, 1).fg), c.blue);
    EXPECT_EQ(index(r.term.cell(1, 1).bg), c.grey);
    EXPECT_EQ(index(r.term.cell(2, 1).fg), c.white);
    EXPECT_EQ(index(r.term.cell(2, 1).bg), c.brown);
  }
  // Every DOS colour has its own ANSI colour.
  for (int c = 0; c < 16; ++c) {
    int ansi = (c & 8) | ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
    EXPECT_EQ(nearest16(vgaColour(c)), ansi) << c;
  }
}

// NO_COLOR: a monochrome adapter's look, read back through a real terminal
// emulator: no colour anywhere, bold for the bright foregrounds, reverse
// for the light grey background, blink kept, text in its own background's
// colour hidden; a palette change (a fade) writes nothing.
TEST(RendererTest, MonochromeHasNoColourOnlyBoldReverseAndBlink) {
  Rendered r(ColourMode::Monochrome, 80, 25);
  pc::Frame f = standardFrame();
  struct Cell {
    std::uint8_t ch, attr;
    char32_t glyph;
    bool bold, reverse, blink;
  } cells[] = {
      {'a', 0x07, U'a', false, false, false},        // light grey on black
      {'b', 0x0F, U'b', true, false, false},         // white
      {'c', 0x70, U'c', false, true, false},         // black on light grey
      {0xDB, 0x47, U'\u2588', false, false, false},  // a grey block on red, after a reverse cell
      {'d', 0x7F, U'd', true, true, false},          // white on light grey
      {'e', 0x9C, U'e', true, false, true},          // blinking light red on blue
      {'f', 0x00, U' ', false, false, false},        // black on black
      {'g', 0x77, U' ', false, true, false},         // grey on grey
      {0xDB, 0x70, U' ', false, false, false},       // a black block: nothing lit
      {0xDB, 0x7F, U'\u2588', true, false, false},   // a white block on grey: lit
      {'h', 0x4E, U'h', true, false, false},         // yellow on red
      {'i', 0x18, U'i', true, false, false},         // dark grey on blue
      {'j', 0x12, U'j', false, false, false},        // green on blue
  };
  int column = 1;
  for (const Cell& c : cells) put(f, column++, 1, c.ch, c.attr);
  for (int i = 0; i < 2000; ++i) put(f, 1 + i % 80, 3 + i / 80 % 20, static_cast<std::uint8_t>(i), 0x70);
  r.show(f);
  column = 1;
  for (const Cell& c : cells) {
    SCOPED_TRACE(column);
    VTermScreenCell cell = r.term.cell(column++, 1);
    EXPECT_EQ(r.term.glyph(column - 1, 1), c.glyph);
    EXPECT_EQ(cell.attrs.reverse, c.reverse ? 1u : 0u);
    if (c.glyph != U' ') {  // bold and blink do not show on a blank
      EXPECT_EQ(cell.attrs.bold, c.bold ? 1u : 0u);
      EXPECT_EQ(cell.attrs.blink, c.blink ? 1u : 0u);
    }
  }
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      VTermScreenCell cell = r.term.cell(x, y);
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
          << x << "," << y;
    }
  }
  EXPECT_EQ(r.term.cell(1, 3).attrs.reverse, 1u);

  for (int level : {32, 0}) {
    pc::Frame faded = f;
    faded.fadeFrom(f, level);
    r.show(faded);
    EXPECT_EQ(r.last, "") << level;
  }
  EXPECT_TRUE(noColourWanted("1"));
  EXPECT_FALSE(noColourWanted(""));
  EXPECT_FALSE(noColourWanted(nullptr));
}

TEST(RendererTest, CursorPositionVisibilityAndShape) {
  Rendered r(ColourMode::Truecolor, 82, 27);  // offset by one column and one row
  pc::Frame f = standardFrame();
  f.cursorColumn = 5, f.cursorRow = 7;
  r.show(f);
  EXPECT_TRUE(r.term.cursorVisible);
  EXPECT_EQ(r.term.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_TRUE(r.term.cursorBlink);
  EXPECT_EQ(r.term.cursor().col, 5);
  EXPECT_EQ(r.term.cursor().row, 7);

  f.cursorStart = 3;  // the tall insert-mode cursor
  f.cursorColumn = 80, f.cursorRow = 25;
  r.show(f);
  EXPECT_EQ(r.term.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(r.term.cursor().col, 80);
  EXPECT_EQ(r.term.cursor().row, 25);

  f.cursorStart = 0x20;
  r.show(f);
  EXPECT_FALSE(r.term.cursorVisible);

  // The Linux console has its own cursor sizes in place of DECSCUSR.
  Renderer console(ColourMode::Ansi16, true);
  std::string out;
  f.cursorStart = 6;
  console.render(f, out);
  EXPECT_NE(out.find("\x1b[?2c"), std::string::npos);
  f.cursorStart = 3;
  out.clear();
  console.render(f, out);
  EXPECT_NE(out.find("\x1b[?5c"), std::string::npos);
  EXPECT_EQ(out.find(" q"), std::string::npos);
}

// A hidden cursor waits on the focused item after every frame, also after
// cells elsewhere were written; a shown cursor goes where the frame says.
TEST(RendererTest, AHiddenCursorWaitsOnTheFocusCell) {
  Rendered r(ColourMode::Truecolor, 82, 27);  // offset by one column and one row
  pc::Frame f = standardFrame();
  f.cursorStart = 0x20;
  r.renderer.setFocusCell(48, 12);
  r.show(f);
  EXPECT_FALSE(r.term.cursorVisible);
  EXPECT_EQ(r.term.cursor().col, 48);
  EXPECT_EQ(r.term.cursor().row, 12);
  put(f, 70, 20, 'x', 0x4F);  // the next item drawn, the bar still on this one
  r.show(f);
  EXPECT_EQ(r.term.cursor().col, 48);
  EXPECT_EQ(r.term.cursor().row, 12);
  r.renderer.setFocusCell(48, 13);  // the bar moves without a change of its own
  r.show(f);
  EXPECT_EQ(r.term.cursor().row, 13);
  r.show(f);
  EXPECT_EQ(r.last, "") << "an unchanged frame sends nothing";
  f.cursorStart = 6, f.cursorColumn = 5, f.cursorRow = 7;
  r.show(f);
  EXPECT_TRUE(r.term.cursorVisible);
  EXPECT_EQ(r.term.cursor().col, 5);
  EXPECT_EQ(r.term.cursor().row, 7);
}

TEST(RendererTest, WritesOnlyWhatChanged) {
  Rendered r(ColourMode::Truecolor, 80, 25);
  pc::Frame f = standardFrame();
  for (int i = 0; i < 2000; ++i)
    put(f, 1 + i % 80, 1 + i / 80, static_cast<std::uint8_t>('A' + i % 26), 0x1F);
  r.show(f);
  r.show(f);
  EXPECT_EQ(r.last, "");  // the same frame again writes nothing

  put(f, 40, 12, '*', 0x1F);
  r.show(f);
  EXPECT_EQ(r.term.damaged, 1);
  EXPECT_EQ(r.term.glyph(40, 12), U'*');
  EXPECT_LT(r.last.size(), 40u);

  // A palette change repaints the cells of that colour and no other.
  put(f, 1, 1, 'x', 0x02);
  r.show(f);
  f.dac[2] = {10, 20, 30};
  r.show(f);
  EXPECT_EQ(r.term.damaged, 1);
}

// Only a frame that could be seen half drawn is a synchronized update: a
// new screen is, a glyph typed is not, and none is where the terminal
// ignores them.
TEST(RendererTest, OnlyFramesThatCanTearAreSynchronized) {
  for (bool synchronized : {true, false}) {
    SCOPED_TRACE(synchronized);
    Rendered r(ColourMode::Truecolor, 80, 25);
    r.renderer.setSynchronizedOutput(synchronized);
    pc::Frame f = standardFrame();
    for (int i = 0; i < 2000; ++i)
      put(f, 1 + i % 80, 1 + i / 80, static_cast<std::uint8_t>('A' + i % 26), 0x1F);
    r.show(f);
    EXPECT_GT(r.last.size(), Renderer::kTearFreeBytes);
    EXPECT_EQ(r.last.starts_with("\x1b[?2026h") && r.last.ends_with("\x1b[?2026l"), synchronized);
    EXPECT_EQ(r.last.rfind("2026", r.last.size() - 9), synchronized ? 3u : std::string::npos);  // once
    put(f, 40, 12, '*', 0x1F);
    r.show(f);
    EXPECT_EQ(r.last.find("2026"), std::string::npos);
    EXPECT_EQ(r.term.glyph(40, 12), U'*');
  }
}

TEST(RendererTest, TwentyFourRowsLeaveOutTheLastRow) {
  Rendered r(ColourMode::Truecolor, 80, 24);
  pc::Frame f = standardFrame();
  put(f, 1, 1, 'a', 0x07);
  put(f, 1, 24, 'b', 0x07);
  put(f, 1, 25, 'c', 0x07);
  f.cursorColumn = 1, f.cursorRow = 25;
  r.show(f);
  EXPECT_EQ(r.term.glyph(1, 1), U'a');
  EXPECT_EQ(r.term.glyph(1, 24), U'b');
  EXPECT_FALSE(r.term.cursorVisible);
}

TEST(RendererTest, TooSmallShowsANoticeThenTheWholeScreen) {
  Rendered r(ColourMode::Truecolor, 100, 30);
  pc::Frame f = standardFrame();
  for (int i = 1; i < pc::kScreenBytes; i += 2) f.cells[i] = 0x70;
  put(f, 1, 1, 'a', 0x1E);
  r.show(f);

  r.renderer.resize(40, 10);
  Vterm small(40, 10);
  std::string out;
  r.renderer.render(f, out);
  small.feed(Renderer::enterSequence() + out);
  std::string text;
  for (int y = 1; y <= 10; ++y) {
    for (int x = 1; x <= 40; ++x) pc::cp437::appendUtf8(text, small.glyph(x, y));
    text += '|';
  }
  EXPECT_NE(text.find("jixgen needs a terminal of at least 80 x"), std::string::npos) << text;
  EXPECT_NE(text.find("24 (this one is 40 x 10)"), std::string::npos) << text;
  out.clear();
  r.renderer.render(f, out);
  EXPECT_EQ(out, "");  // shown once, not per frame

  r.renderer.resize(100, 30);
  r.show(f);
  EXPECT_EQ(r.term.glyph(11, 3), U'a');
  EXPECT_EQ(r.term.glyph(12, 3), U' ');
  EXPECT_EQ(r.term.cell(12, 3).bg.rgb.red, 170);  // grey background of the blank cells: all repainted
}

// However narrow the terminal, the notice breaks only between words and
// each line stands centred; a word wider than the terminal is cut, not split.
TEST(RendererTest, TooSmallNoticeWrapsOnWordsCentred) {
  pc::Frame f = standardFrame();
  for (int columns = 1; columns <= 60; ++columns) {
    SCOPED_TRACE(columns);
    const int rows = 20;
    Renderer renderer(ColourMode::Ansi16, false);
    renderer.resize(columns, rows);
    std::string out;
    renderer.render(f, out);
    Vterm term(columns, rows);
    term.feed(Renderer::enterSequence() + out);
    const std::string message =
        "jixgen needs a terminal of at least 80 x 24 (this one is " + std::to_string(columns) + " x 20)";
    std::vector<std::string> words;
    for (std::size_t at = 0; at < message.size();) {
      std::size_t end = std::min(message.find(' ', at), message.size());
      words.push_back(message.substr(at, end - at));
      at = end + 1;
    }
    std::size_t next = 0;  // the words come in order, each once
    for (int y = 1; y <= rows; ++y) {
      std::string line;
      for (int x = 1; x <= columns; ++x) pc::cp437::appendUtf8(line, term.glyph(x, y));
      std::size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      std::size_t last = line.find_last_not_of(' ');
      std::string text = line.substr(first, last - first + 1);
      EXPECT_LE(first, (columns - text.size()) / 2 + 0u) << text;  // centred
      EXPECT_GE(first + 1, (columns - text.size()) / 2 + 0u) << text;
      for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        ASSERT_LT(next, words.size()) << text;
        const std::string& whole = words[next++];
        if (whole.size() > static_cast<std::size_t>(columns)) {
          EXPECT_EQ(word, whole.substr(0, static_cast<std::size_t>(columns)));
        } else {
          EXPECT_EQ(word, whole) << "in \"" << text << "\"";
        }
        at = end + 1;
      }
    }
    EXPECT_EQ(next, words.size());
  }
}

// A screen change as the program makes it: the old picture fades out, the
// new one is drawn in black and fades in.
std::vector<pc::Frame> fadeFrames() {
  pc::Frame from = standardFrame(), to = standardFrame();
  for (int i = 0; i < 2000; ++i) {
    from.cells[2 * i] = static_cast<std::uint8_t>(i * 7),
                   from.cells[2 * i + 1] = static_cast<std::uint8_t>(i);
    to.cells[2 * i] = static_cast<std::uint8_t>(i * 3),
                 to.cells[2 * i + 1] = static_cast<std::uint8_t>(i * 11);
  }
  from.dac[7] = {50, 10, 33};  // a colour of its own
  std::vector<pc::Frame> frames;
  auto fade = [&frames](const pc::Frame& saved, int level) {
    pc::Frame f = saved;
    f.fadeFrom(saved, level);
    frames.push_back(f);
  };
  for (int level = 63; level >= 0; level -= 3) fade(from, level);
  for (int level = 0; level <= 63; level += 3) fade(to, level);
  return frames;
}

// What a cell shows: its glyph in its colour where that can be seen, and
// its background unless a full block covers it.
struct Seen {
  char32_t glyph = U' ';
  Rgb8 fg, bg;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << static_cast<unsigned>(s.glyph) << " fg " << int{s.fg.r} << "/" << int{s.fg.g} << "/"
             << int{s.fg.b} << " bg " << int{s.bg.r} << "/" << int{s.bg.g} << "/" << int{s.bg.b};
  }
};
Seen seenAt(const Vterm& term, int x, int y) {
  Seen s;
  Rgb8 fg = term.shownColour(x, y, false), bg = term.shownColour(x, y, true);
  char32_t g = term.glyph(x, y);
  bool blink = term.cell(x, y).attrs.blink;
  if (g != U' ' && fg != bg) s.glyph = g, s.fg = fg;
  if (g != U'\u2588' || blink) s.bg = bg;
  return s;
}

TEST(RendererTest, PaletteModeShowsTheTruecolorColoursThroughTheTerminalsPalette) {
  Rendered exact(ColourMode::Truecolor, 80, 25), palette(ColourMode::TerminalPalette, 80, 25);
  std::size_t worstStep = 0;
  bool first = true;
  for (const pc::Frame& f : fadeFrames()) {
    exact.show(f);
    palette.show(f);
    if (!first && f.cells == fadeFrames().front().cells) worstStep = std::max(worstStep, palette.last.size());
    first = false;
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        ASSERT_EQ(seenAt(palette.term, x, y), seenAt(exact.term, x, y)) << x << "," << y;
      }
    }
  }
  // A fade step sets colours and redraws no cell.
  EXPECT_GT(worstStep, 0u);
  EXPECT_LT(worstStep, 400u);
}

// The palette entries that a fade step sets: those that some cell on
// screen (or the margins, colour 0) shows. One that a cell starts to show
// later is set in that frame, before the cell.
TEST(RendererTest, PaletteModeSetsOnlyTheColoursOnScreen) {
  Rendered r(ColourMode::TerminalPalette, 100, 30);
  pc::Frame f = standardFrame();
  for (int i = 0; i < pc::kScreenBytes; i += 2) f.cells[i + 1] = 0x00;
  for (int x = 1; x <= 10; ++x) put(f, x, 3, 'a', 0x1E);  // yellow (ANSI 11) on blue (ANSI 4)
  r.show(f);
  auto setsOf = [](const std::string& bytes) {
    std::vector<int> indexes;
    for (std::size_t at = 0; (at = bytes.find("\x1b]4", at)) != std::string::npos; ++at) {
      for (std::size_t p = at + 3; p < bytes.size() && bytes[p] == ';';) {
        std::size_t semi = bytes.find(';', p + 1);
        indexes.push_back(std::stoi(bytes.substr(p + 1, semi - p - 1)));
        p = bytes.find_first_of(";\a", semi + 1);
      }
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
  };
  EXPECT_EQ(setsOf(r.last), (std::vector<int>{0, 4, 11}));
  for (int i = 0; i < 64; ++i) f.dac[i] = {static_cast<std::uint8_t>(i / 2), 5, 7};
  r.show(f);
  EXPECT_EQ(setsOf(r.last), (std::vector<int>{0, 4, 11}));
  put(f, 20, 5, 'b', 0x0C);  // light red: ANSI 9, not set yet
  r.show(f);
  EXPECT_EQ(setsOf(r.last), (std::vector<int>{9}));
  EXPECT_LT(r.last.find("\x1b]4"), r.last.find('b'));
  EXPECT_EQ(r.term.shownColour(11 + 19, 3 + 4, false), widen(f.colour(12)));
  EXPECT_EQ(r.term.shownColour(11, 5, true), widen(f.colour(1)));
}

// Runs of blanks go as erases (ECH, or one erase for a screen of blanks)
// where the terminal's erase takes the background colour, cell by cell
// where it does not; the screen shows the same either way.
TEST(RendererTest, BlanksGoAsErasesWhereThatIsShorter) {
  for (bool erases : {true, false}) {
    SCOPED_TRACE(erases ? "erasing" : "GNU screen");
    Rendered r(ColourMode::Truecolor, 80, 25);
    r.renderer.setErasesWithBackground(erases);
    pc::Frame f = standardFrame();
    for (int i = 0; i < pc::kScreenBytes; i += 2) f.cells[i] = 'x', f.cells[i + 1] = 0x0E;
    r.show(f);
    for (int x = 11; x <= 70; ++x) put(f, x, 5, ' ', 0x17);  // 60 blanks on blue
    put(f, 40, 5, ' ', 0x1F);                                // the same to the eye
    r.show(f);
    EXPECT_EQ(r.last.find("60X") != std::string::npos, erases);
    if (erases) {
      EXPECT_LT(r.last.size(), 60u);  // fewer bytes than the blanks
    }
    for (int x = 1; x <= 80; ++x) {
      SCOPED_TRACE(x);
      const bool blanked = x >= 11 && x <= 70;
      EXPECT_EQ(r.term.glyph(x, 5), blanked ? U' ' : U'x');
      EXPECT_EQ(r.term.shownColour(x, 5, true), blanked ? vgaColour(1) : vgaColour(0));
    }
    // A screen of nothing: one erase, not 2000 blanks.
    for (int i = 0; i < pc::kScreenBytes; i += 2) f.cells[i] = ' ', f.cells[i + 1] = 0x07;
    r.show(f);
    EXPECT_EQ(r.last.size() < 50u, erases) << r.last.size();
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(r.term.row(y).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(r.term.shownColour(30, 12, true), vgaColour(0));
  }
}

TEST(RendererTest, InvisibleCellsGoAsBlanks) {
  for (ColourMode mode : {ColourMode::Truecolor, ColourMode::Ansi16, ColourMode::TerminalPalette}) {
    Rendered r(mode, 80, 25);
    pc::Frame f = standardFrame();
    put(f, 1, 1, 'H', 0x00);  // black on black
    put(f, 2, 1, 0xDB, 0x11);
    put(f, 3, 1, 'i', 0x9C);  // blinking, seen
    r.show(f);
    EXPECT_EQ(r.term.glyph(1, 1), U' ');
    EXPECT_EQ(r.term.glyph(2, 1), U' ');
    if (mode != ColourMode::Ansi16) {
      EXPECT_EQ(r.term.shownColour(2, 1, true), vgaColour(1));
    }
    EXPECT_EQ(r.term.glyph(3, 1), U'i');
  }
}

TEST(RendererTest, PaletteIsPutBackAsTheTerminalAnsweredIt) {
  std::array<std::optional<std::string>, 16> answered;
  for (int i = 0; i < 16; ++i) {
    if (i != 5) answered[i] = "rgb:" + std::to_string(i) + "0/00/ff";
  }
  std::string s = Renderer::paletteRestore(answered, false);
  EXPECT_EQ(s.substr(0, 21), "\x1b]4;0;rgb:00/00/ff;1;");
  EXPECT_NE(s.find(";15;rgb:150/00/ff\a"), std::string::npos);
  EXPECT_EQ(s.find(";5;"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 8), "\x1b]104;5\a");
  EXPECT_EQ(Renderer::paletteRestore({}, false), "\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\a");
  std::string console = Renderer::paletteRestore({}, true);
  EXPECT_EQ(console.substr(0, 20), "\x1b]P0000000\x1b]P1aa0000");
  EXPECT_EQ(console.substr(console.size() - 3), "\x1b]R");
  // The restore comes inside the exit, before the screen is left.
  std::string exit = Renderer::exitSequence(false, s);
  EXPECT_LT(exit.find(s), exit.find("\x1b[?1049l"));
}

// The VGA colours come from the machine's boot palette; the Linux console
// boots with the same sixteen, which the restore writes out whole.
TEST(RendererTest, TheLinuxConsoleGetsBackTheColoursItBootsWith) {
  constexpr std::string_view kBoot[16] = {"000000", "aa0000", "00aa00", "aa5500", "0000aa", "aa00aa",
                                          "00aaaa", "aaaaaa", "555555", "ff5555", "55ff55", "ffff55",
                                          "5555ff", "ff55ff", "55ffff", "ffffff"};
  std::string expected;
  for (int ansi = 0; ansi < 16; ++ansi) {
    expected.append("\x1b]P").append(1, "0123456789abcdef"[ansi]).append(kBoot[ansi]);
  }
  EXPECT_EQ(Renderer::paletteRestore({}, true), expected + "\x1b]R");
}

TEST(RendererTest, ExitGivesTheTerminalBackEvenAfterAFrameCutShort) {
  pc::Frame f = standardFrame();
  f.cells[0] = 'A', f.cells[1] = 0x1E;
  std::string frame;
  Renderer(ColourMode::Truecolor, false).render(f, frame);
  std::size_t sgr = frame.find("38;2;");
  ASSERT_NE(sgr, std::string::npos);
  // Cut inside the synchronized update, inside an SGR, and after the whole frame.
  for (std::size_t cut : {std::size_t{10}, sgr + 3, frame.size()}) {
    SCOPED_TRACE(cut);
    Vterm term(80, 25);
    term.feed(Renderer::enterSequence() + frame.substr(0, cut) + Renderer::exitSequence(false));
    EXPECT_FALSE(term.altScreen);
    EXPECT_TRUE(term.cursorVisible);
    std::string exit = Renderer::exitSequence(false);
    EXPECT_LT(exit.find("\x1b[?2026l"), exit.find("\x1b[?1049l"));  // the update is closed first
  }
}

// Random frames, each a few edits away from the one before (scattered cells,
// runs of text, scrolls, blocks, palette changes, cursor moves), drawn one
// after another into a terminal emulator. After every frame each cell must
// look as the frame says, however the renderer chose to get there: the same
// as a fresh renderer painting the frame whole into a fresh terminal, and in
// true colour as the frame's own colours.
TEST(RendererTest, RandomFramesLookTheSameAsAWholeRepaintInEveryCell) {
  std::mt19937 rng(1994);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::uint8_t glyphs[] = {' ',  ' ',  'a',  'Z',  '0',  0x00, 0xFF,
                                 0xDB, 0xB0, 0xB2, 0xC4, 0xDC, 0xFE, 0x01};
  auto randomGlyph = [&] { return glyphs[pick(sizeof glyphs)]; };
  auto randomAttr = [&] {
    return static_cast<std::uint8_t>(pick(4) == 0 ? pick(256) : 0x07 + 0x10 * pick(8));
  };
  auto edit = [&](pc::Frame& f) {
    switch (pick(8)) {
      case 0:  // a few cells anywhere
        for (int n = 1 + pick(6); n > 0; --n) put(f, 1 + pick(80), 1 + pick(25), randomGlyph(), randomAttr());
        break;
      case 1: {  // a run of text in one attribute, maybe across the row's end
        std::uint8_t attr = randomAttr();
        int at = pick(2000);
        for (int n = 1 + pick(100); n > 0 && at < 2000; --n, ++at)
          put(f, 1 + at % 80, 1 + at / 80, static_cast<std::uint8_t>('A' + pick(26)), attr);
        break;
      }
      case 2: {  // the console's scroll: every row one up, a blank row below
        std::copy(f.cells.begin() + pc::kRowBytes, f.cells.end(), f.cells.begin());
        std::uint8_t attr = randomAttr();
        for (int x = 1; x <= 80; ++x) put(f, x, 25, ' ', attr);
        break;
      }
      case 3: {  // a filled block
        int x0 = 1 + pick(80), y0 = 1 + pick(25), x1 = std::min(80, x0 + pick(30)),
            y1 = std::min(25, y0 + pick(8));
        std::uint8_t ch = randomGlyph(), attr = randomAttr();
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x) put(f, x, y, ch, attr);
        break;
      }
      case 4: {  // a palette change, at times making two colours the same
        int entry = f.attributePalette[static_cast<std::size_t>(pick(16))];
        f.dac[entry] =
            pick(3) == 0 ? f.colour(pick(16))
                         : pc::Rgb6{static_cast<std::uint8_t>(pick(64)), static_cast<std::uint8_t>(pick(64)),
                                    static_cast<std::uint8_t>(pick(64))};
        break;
      }
      case 5:  // the cursor: moved, hidden, tall
        f.cursorColumn = 1 + pick(80), f.cursorRow = 1 + pick(25);
        f.cursorStart = static_cast<std::uint8_t>(pick(3) == 0 ? 0x20 : pick(2) == 0 ? 3 : 6);
        break;
      case 6:  // every other cell of a row
        for (int x = 1 + pick(2); x <= 80; x += 2) put(f, x, 1 + pick(25), randomGlyph(), randomAttr());
        break;
      default:  // nothing: the same frame again
        break;
    }
  };
  // What the terminal shows of one cell: the glyph always; the foreground,
  // bold and blink where there is a glyph; the background where it shows.
  auto compare = [](const Vterm& have, const Vterm& want, int x, int y, ColourMode mode) -> std::string {
    VTermScreenCell a = have.cell(x, y), b = want.cell(x, y);
    if (have.glyph(x, y) != want.glyph(x, y)) return "glyph";
    bool lit = want.glyph(x, y) != U' ';
    if (mode == ColourMode::Monochrome) {
      if (a.attrs.reverse != b.attrs.reverse) return "reverse";
      if (lit && (a.attrs.bold != b.attrs.bold || a.attrs.blink != b.attrs.blink)) return "bold or blink";
      return "";
    }
    if (lit &&
        (have.shownColour(x, y, false) != want.shownColour(x, y, false) || a.attrs.blink != b.attrs.blink))
      return "foreground or blink";
    bool solid = want.glyph(x, y) == U'\u2588' && !b.attrs.blink;
    if (!solid && have.shownColour(x, y, true) != want.shownColour(x, y, true)) return "background";
    return "";
  };
  for (ColourMode mode : {ColourMode::Truecolor, ColourMode::Palette256, ColourMode::Ansi16,
                          ColourMode::Monochrome, ColourMode::TerminalPalette}) {
    for (auto [columns, rows] : {std::pair{80, 25}, std::pair{100, 30}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " at " + std::to_string(columns));
      const int left = (columns - 80) / 2 + 1, top = (rows - 25) / 2 + 1;
      Rendered r(mode, columns, rows);
      pc::Frame f = standardFrame();
      for (int frame = 0; frame < 150; ++frame) {
        SCOPED_TRACE(frame);
        for (int n = 1 + pick(3); n > 0; --n) edit(f);
        r.show(f);
        Rendered whole(mode, columns, rows);
        whole.show(f);
        for (int y = 1; y <= 25; ++y) {
          for (int x = 1; x <= 80; ++x) {
            std::string differs = compare(r.term, whole.term, left + x - 1, top + y - 1, mode);
            ASSERT_EQ(differs, "") << "cell " << x << "," << y;
          }
        }
        // Exact colours, also those set in the terminal's palette.
        if (mode == ColourMode::Truecolor || mode == ColourMode::TerminalPalette) {
          for (int y = 1; y <= 25; ++y) {
            for (int x = 1; x <= 80; ++x) {
              Rgb8 fg = widen(f.colour(f.attrAt(x, y) & 0x0F)),
                   bg = widen(f.colour((f.attrAt(x, y) >> 4) & 7));
              // Text in its background's colour cannot be seen; in palette mode
              // it may be drawn in another entry of the same colour.
              if (fg == bg && mode == ColourMode::TerminalPalette) continue;
              char32_t glyph = fg == bg ? U' ' : pc::cp437::glyph(f.charAt(x, y));
              ASSERT_EQ(r.term.glyph(left + x - 1, top + y - 1), glyph) << "cell " << x << "," << y;
              if (glyph != U' ') {
                ASSERT_EQ(r.term.shownColour(left + x - 1, top + y - 1, false), fg)
                    << "cell " << x << "," << y;
              }
            }
          }
        }
        EXPECT_EQ(r.term.cursorVisible, !f.cursorHidden());
        if (!f.cursorHidden()) {
          EXPECT_EQ(r.term.cursor().col, left + f.cursorColumn - 2);
          EXPECT_EQ(r.term.cursor().row, top + f.cursorRow - 2);
        }
      }
    }
  }
}

}  // namespace
}  // namespace host::vt
