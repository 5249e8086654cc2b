// The renderer's code page 437 drawing, read back through a CTerm-like
// screen: the bytes a BBS terminal shows, its immediate wrap and its modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "art/art.h"
#include "cterm_screen.h"
#include "host/vt/renderer.h"
#include "pc/cp437.h"
#include "pc/machine.h"

namespace host::vt {
namespace {

using cterm_test::CtermScreen;

pc::Frame blankFrame() {
  pc::Frame f;
  pc::setBootPalette(f);
  for (int i = 0; i < pc::kScreenBytes; i += 2) f.cells[i] = ' ', f.cells[i + 1] = 0x07;
  return f;
}

std::uint8_t& cellByte(pc::Frame& f, int index) { return f.cells[static_cast<std::size_t>(index) * 2]; }
std::uint8_t& cellAttr(pc::Frame& f, int index) { return f.cells[static_cast<std::size_t>(index) * 2 + 1]; }

// The byte a cell should read back as: a blank glyph is a space.
std::uint8_t shownByte(std::uint8_t b) { return pc::cp437::glyph(b) == U' ' ? ' ' : b; }

struct Drawn {
  Renderer renderer;
  CtermScreen screen;
  std::string sent;
  Drawn(ColourMode mode, Glyphs glyphs) : renderer(mode, false) {
    renderer.setGlyphs(glyphs);
    renderer.resize(80, 25);
    feed(Renderer::cp437EnterSequence());
  }
  void feed(const std::string& bytes) {
    sent += bytes;
    screen.feed(bytes);
  }
  void show(const pc::Frame& f) {
    std::string out;
    renderer.render(f, out);
    feed(out);
  }
  // Every cell as the frame has it: the byte, and the colours where a
  // glyph shows them.
  void expectShows(const pc::Frame& f) {
    for (int i = 0; i < 80 * 25; ++i) {
      const int row = i / 80 + 1, column = i % 80 + 1;
      const std::uint8_t b = f.cells[static_cast<std::size_t>(i) * 2],
                         attr = f.cells[static_cast<std::size_t>(i) * 2 + 1];
      const CtermScreen::Cell& c = screen.cell(row, column);
      const bool hidden = (attr & 0x0F) == ((attr >> 4) & 0x07);
      ASSERT_EQ(c.byte, hidden ? ' ' : shownByte(b)) << "row " << row << " column " << column;
      if (c.byte != ' ' && !hidden) {
        ASSERT_EQ(c.attr & 0x8F, attr & 0x8F) << "row " << row << " column " << column;
      }
      if (b != 0xDB || (attr & 0x80)) {
        ASSERT_EQ(c.attr & 0x70, attr & 0x70) << "row " << row << " column " << column;
      }
    }
  }
};

TEST(RendererCp437Test, EveryByteReadsBackAsItsGlyphOnAllRows) {
  Drawn d(ColourMode::Ansi16, Glyphs::Cp437Doorway);
  pc::Frame f = blankFrame();
  // All 256 bytes over all 25 rows, in colours that change from cell to
  // cell (bright, blink and every background), the last cell included.
  for (int i = 0; i < 80 * 25; ++i) {
    cellByte(f, i) = static_cast<std::uint8_t>(i * 7);
    cellAttr(f, i) = static_cast<std::uint8_t>((i * 37) % 256);
  }
  d.show(f);
  EXPECT_TRUE(d.screen.doorway());
  EXPECT_FALSE(d.screen.autowrap());
  d.expectShows(f);

  // Frames that change a few cells at a time take the short ways (a gap
  // written again, a cursor step) over the same bytes.
  std::mt19937 random(5);
  for (int frame = 0; frame < 200; ++frame) {
    for (int k = 0; k < 12; ++k) {
      int i = static_cast<int>(random() % (80 * 25));
      cellByte(f, i) = static_cast<std::uint8_t>(random());
      if (random() % 3 == 0) cellAttr(f, i) = static_cast<std::uint8_t>(random());
    }
    d.show(f);
  }
  d.expectShows(f);
  EXPECT_EQ(d.screen.scrolls(), 0);
  EXPECT_EQ(d.screen.lastCellWrapWrites(), 0);
  EXPECT_EQ(d.screen.brokenStrings(), 0);
  EXPECT_EQ(d.screen.beyondAnsiSys(), 0) << "bold and blink go off by a reset, as ANSI.SYS knew";
  // Code page 437 bytes, not UTF-8, and no alternate screen.
  EXPECT_EQ(d.sent.find("\xe2\x96"), std::string::npos);
  EXPECT_EQ(d.sent.find("\x1b[?1049"), std::string::npos);
}

TEST(RendererCp437Test, WithoutDoorwayControlGlyphsAreLookAlikes) {
  Drawn d(ColourMode::Ansi16, Glyphs::Cp437);
  pc::Frame f = blankFrame();
  const std::string controls = "\x01\x07\x08\x09\x0a\x0d\x10\x11\x18\x19\x1a\x1b\x1e\x1f\x7f";
  for (std::size_t i = 0; i < controls.size(); ++i)
    cellByte(f, static_cast<int>(i)) = static_cast<std::uint8_t>(controls[i]);
  d.show(f);
  EXPECT_EQ(d.screen.text(1).substr(0, controls.size()), std::string("o\xf9\xdbo\xdb"
                                                                     "d><^v><^v^"));
  EXPECT_FALSE(d.screen.doorway());
  // Nothing of the control range is ever sent but ESC and CR (a move).
  for (char c : d.sent) {
    auto b = static_cast<std::uint8_t>(c);
    ASSERT_TRUE(b == 0x1B || b == '\r' || (b >= 0x20 && b != 0x7F)) << int(b);
  }
  EXPECT_EQ(d.screen.scrolls(), 0);
}

TEST(RendererCp437Test, PaletteGoesThroughOsc4EndedBySt) {
  Drawn d(ColourMode::TerminalPalette, Glyphs::Cp437Doorway);
  pc::Frame f = blankFrame();
  cellByte(f, 0) = 'A';
  cellAttr(f, 0) = 0x1E;
  f.dac[0x3E] = {63, 32, 0};  // yellow's entry, half way into a fade
  d.show(f);
  EXPECT_EQ(d.screen.brokenStrings(), 0);
  EXPECT_EQ(d.screen.palette(11), (CtermScreen::Rgb{255, 130, 0})) << "bright yellow is ANSI 11";
  EXPECT_EQ(d.screen.cell(1, 1).attr, 0x1E);
  d.feed(Renderer::cp437ExitSequence(Renderer::cp437PaletteRestore()));
  EXPECT_EQ(d.screen.palette(11), (CtermScreen::Rgb{255, 255, 85}));
  EXPECT_EQ(d.screen.brokenStrings(), 0);
}

TEST(RendererCp437Test, TheEndLeavesTheTerminalClearWithAutowrapOn) {
  Drawn d(ColourMode::Ansi16, Glyphs::Cp437Doorway);
  pc::Frame f = blankFrame();
  for (int i = 0; i < 80 * 25; ++i) cellByte(f, i) = 0xB1, cellAttr(f, i) = 0x9E;
  d.show(f);
  // The frame cut short inside a string, as a hang-up can leave it.
  d.feed("\x1b]4;3;rgb:10/");
  d.feed(Renderer::cp437ExitSequence());
  EXPECT_TRUE(d.screen.autowrap());
  EXPECT_FALSE(d.screen.doorway());
  EXPECT_TRUE(d.screen.cursorVisible());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(d.screen.text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(d.screen.cell(1, 1).attr, 0x07);
  EXPECT_EQ(d.screen.lastCellWrapWrites(), 0);
}

// A renderer of ANSI art that knows nothing of this program agrees: the
// bytes of a full redraw of the title screen, as a BBS terminal is sent
// them, give ansilove the same picture as the title art's own binary file.
TEST(RendererCp437Test, AnsiloveDrawsTheTitleRedrawAsTheTitleArt) {
  if (std::system("command -v ansilove >/dev/null 2>&1 && command -v compare >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ansilove or ImageMagick's compare is not installed";
  }
  pc::Frame f = blankFrame();
  f.cells = art::TitleImage;
  f.cursorStart = 0x20;  // hidden, as the title shows
  Drawn d(ColourMode::Ansi16, Glyphs::Cp437);
  d.show(f);
  d.expectShows(f);
  char pattern[] = "/tmp/jixgen-ansilove-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  {
    std::ofstream ans(folder + "/title.ans", std::ios::binary);
    // ansilove's picture ends at the last row written: the rows the erase
    // left blank are written too, so that both pictures are 25 rows.
    ans << d.sent << "\x1b[0m\x1b[25;80H ";
    std::ofstream bin(folder + "/title.bin", std::ios::binary);
    bin.write(reinterpret_cast<const char*>(art::TitleImage.data()),
              static_cast<std::streamsize>(art::TitleImage.size()));
  }
  const std::string render = "ansilove -q -S -c 80 ";
  ASSERT_EQ(std::system((render + "-t ans -o " + folder + "/ans.png " + folder + "/title.ans").c_str()), 0);
  ASSERT_EQ(std::system((render + "-t bin -o " + folder + "/bin.png " + folder + "/title.bin").c_str()), 0);
  // The number of pixels that differ, written by compare to standard error.
  const std::string count = folder + "/differ.txt";
  std::system(("compare -metric AE " + folder + "/ans.png " + folder + "/bin.png null: 2>" + count).c_str());
  std::ifstream in(count);
  std::string differ;
  std::getline(in, differ);
  EXPECT_EQ(differ, "0") << "the PNGs are in " << folder;
  if (differ == "0") std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace host::vt
