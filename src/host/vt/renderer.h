// Turns frames of the emulated text screen into terminal output. It keeps
// what the terminal shows and writes only the cells whose look changed
// (glyph, colours, blink), with as few cursor moves and SGR changes as it
// can, each frame large enough to be seen half drawn wrapped in
// synchronized-output markers. A cell whose
// foreground is its background goes as a blank, and runs of blanks as
// erases where that is shorter. In palette mode the cells name colour
// numbers and each frame sets those of the terminal's colours that the
// screen shows and that changed. The 80 x 25 screen stands centred on a black terminal; at
// exactly 24 rows its last row is left out, and a smaller terminal gets a
// notice instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/vt/colour_mode.h"
#include "pc/frame.h"

namespace host::vt {

// How glyphs reach the terminal: as UTF-8, or as the code page 437 bytes
// an ANSI-BBS terminal (CTerm, SyncTERM) shows, where the control-range
// glyphs go through its DoorWay mode (NUL and the byte) or, where that is
// not known to work, as look-alikes.
enum class Glyphs { Utf8, Cp437, Cp437Doorway };

class Renderer {
 public:
  static constexpr int kMinColumns = 80;
  static constexpr int kMinRows = 24;
  // A frame of at most this many bytes goes without synchronized-output
  // markers: it reaches the terminal in one read.
  static constexpr std::size_t kTearFreeBytes = 256;

  Renderer(ColourMode mode, bool linuxConsole) : mode_(mode), linuxConsole_(linuxConsole) {}

  // What takes the terminal over and what gives it back, in that order;
  // paletteRestore (from paletteRestore()) puts the terminal's colours back.
  static std::string enterSequence();
  static std::string exitSequence(bool linuxConsole, std::string_view paletteRestore = {});
  // The same for a code page 437 terminal, which has no alternate screen
  // and wraps as soon as the last column is written: autowrap is off while
  // the program draws (the first frame clears the screen) and on again at
  // the end, which leaves the screen clear. Its palette is set with OSC 4
  // ended by ST, as CTerm reads strings.
  static std::string cp437EnterSequence();
  static std::string cp437ExitSequence(std::string_view paletteRestore = {});
  // OSC 104 with ST: CTerm's own colours back.
  static std::string cp437PaletteRestore();
  // Sets colours 0-15 back to what the terminal answered (by ANSI index, as
  // it wrote them) and resets those it did not; the Linux console gets the
  // colours it boots with and its own reset.
  static std::string paletteRestore(const std::array<std::optional<std::string>, 16>& answered,
                                    bool linuxConsole);

  // A new colour mode; the next frame is painted whole.
  void setMode(ColourMode mode) {
    mode_ = mode;
    valid_ = false;
  }
  ColourMode mode() const { return mode_; }
  void setGlyphs(Glyphs glyphs) {
    glyphs_ = glyphs;
    valid_ = false;
  }
  Glyphs glyphs() const { return glyphs_; }
  // Whether frames may be wrapped in synchronized-output markers: not for
  // a terminal that is known to ignore them (CTerm).
  void setSynchronizedOutput(bool on) { synchronized_ = on; }
  // Whether the terminal's erases fill with the background colour (bce),
  // so that runs of blanks may go as erases; GNU screen's do not.
  void setErasesWithBackground(bool erases) { erasesWithBackground_ = erases; }

  // The terminal's size; a change repaints everything.
  void resize(int columns, int rows);
  // Forgets what the terminal shows, so the next frame is painted whole.
  void invalidate() { valid_ = false; }
  bool tooSmall() const { return columns_ < kMinColumns || rows_ < kMinRows; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Appends the bytes that bring the terminal from the last frame to this
  // one: nothing when it already shows it.
  void render(const pc::Frame& frame, std::string& out);
  // The cell the focus is on (a menu's bar, from a focus hint): while the
  // frame hides the cursor, each frame leaves it there, so that a screen
  // reader that follows the cursor follows the bar, as with dialog.
  void setFocusCell(int column, int row) {
    focusColumn_ = column;
    focusRow_ = row;
    focusMoved_ = true;
  }

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

  struct Look {
    char32_t glyph = kUnknown;
    std::uint32_t fg = kUnknown, bg = kUnknown;
    bool blink = false;
  };
  // The colours as the cells show them; swapped: set the other way round
  // with reverse video on, where that took fewer bytes.
  struct Pen {
    std::uint32_t fg = kUnknown, bg = kUnknown;
    bool blink = false;
    bool swapped = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  enum class Shape { Unknown, Underline, Block };

  // The look of one cell of the frame; codes are the frame's 16 colours.
  Look lookOf(std::uint8_t ch, std::uint8_t attr, const std::array<std::uint32_t, 16>& codes) const;
  // Whether the cell's background can be seen. In monochrome it always can:
  // reverse video changes the look of every glyph.
  bool backgroundShows(const Look& look) const;

  void renderNotice(std::string& out);
  // The phases of a frame: the colours it names, where the screen stands
  // (cleared when that changed), its cells, the cursor, and in palette mode
  // the terminal's colours that the cells and the cursor now show.
  std::array<std::uint32_t, 16> coloursOf(const pc::Frame& frame) const;
  void placeScreen(std::string& out);
  void drawCells(const pc::Frame& frame, const std::array<std::uint32_t, 16>& codes, bool sameColours,
                 std::string& out);
  void drawRow(const pc::Frame& frame, const std::array<std::uint32_t, 16>& codes, int row, std::string& out);
  bool eraseAllIfBlank(const pc::Frame& frame, const std::array<std::uint32_t, 16>& codes, std::string& out);
  // Whether blanks on this background may be erased rather than written.
  bool erases(std::uint32_t background) const;
  bool cursorShows(const pc::Frame& frame) const;
  void placeCursor(const pc::Frame& frame, std::string& out);
  void setPalette(const pc::Frame& frame, std::string& out);
  void clear(std::string& out);
  void moveTo(int x, int y, int row, std::string& out);
  // Whether a cell that shows have must be written again to show want:
  // what cannot be seen (the colours of a blank, the background of a full
  // block) does not count.
  bool changed(const Look& have, const Look& want) const;
  // The pen that writes the look: the parts it does not show stay as they are.
  Pen penFor(const Look& look) const;
  void setPen(const Pen& pen, std::string& out);
  void appendPenChange(Pen from, const Pen& to, std::string& out) const;
  bool writableWithPen(const Look& look) const;
  // The bytes that show a glyph (of a byte, or of a cell already shown).
  void appendGlyph(std::string& out, std::uint8_t byte) const;
  void appendShownGlyph(std::string& out, char32_t glyph) const;
  void appendColour(std::string& out, std::uint32_t code, bool background) const;
  // Whether going from one pen to another turns bold, blink or reverse video off.
  bool turnsAttributeOff(const Pen& from, const Pen& to) const;

  ColourMode mode_;
  bool linuxConsole_;
  Glyphs glyphs_ = Glyphs::Utf8;
  int columns_ = kMinColumns, rows_ = 25;
  bool valid_ = false;
  bool noticeShown_ = false;
  std::array<Look, pc::kColumns * pc::kRows> shown_{};
  // The last frame's cells and colours: a row whose bytes and colours are
  // the same is not looked at again.
  pc::ScreenImage lastCells_{};
  std::array<std::uint32_t, 16> lastCodes_{};
  // In palette mode, the terminal's colours by ANSI index, where known.
  std::array<std::optional<Rgb8>, 16> palette_{};
  Pen pen_;
  int x_ = 0, y_ = 0;  // terminal cursor, 1-based; 0 when not known
  bool cursorVisible_ = false;
  int cursorCell_ = -1;  // the cell under the cursor shown, by index
  bool erasesWithBackground_ = true;
  bool synchronized_ = true;
  std::string body_;  // a frame's cells and cursor, which its colours go before
  Shape shape_ = Shape::Unknown;
  int focusColumn_ = 0, focusRow_ = 0;  // 0: no focus cell
  bool focusMoved_ = false;
  int left_ = 0, top_ = 0;  // where the screen's first cell stands, 1-based
  int screenRows_ = 25;
};

}  // namespace host::vt
