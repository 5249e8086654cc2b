#include "host/vt/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "pc/cp437.h"

namespace host::vt {
namespace {

// The control sequences the renderer writes.
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kSyncBegin = "\x1b[?2026h", kSyncEnd = "\x1b[?2026l";  // synchronized output
constexpr std::string_view kAltScreenOn = "\x1b[?1049h", kAltScreenOff = "\x1b[?1049l";
constexpr std::string_view kHideCursor = "\x1b[?25l", kShowCursor = "\x1b[?25h";
constexpr std::string_view kPasteOn = "\x1b[?2004h", kPasteOff = "\x1b[?2004l";  // bracketed paste
constexpr std::string_view kNormalCursorKeys = "\x1b[?1l";
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kCursorHome = "\x1b[H", kEraseScreen = "\x1b[2J";
constexpr std::string_view kCancel = "\x18";  // CAN: ends any sequence under way
// Cursor shapes: blinking block and underline (DECSCUSR), the terminal's own.
constexpr std::string_view kBlockCursor = "\x1b[1 q", kUnderlineCursor = "\x1b[3 q",
                           kDefaultCursor = "\x1b[0 q";
// The Linux console's cursor sizes.
constexpr std::string_view kConsoleBlockCursor = "\x1b[?5c", kConsoleUnderlineCursor = "\x1b[?2c",
                           kConsoleDefaultCursor = "\x1b[?0c";
constexpr char32_t kFullBlock = U'\u2588';
// A code page 437 terminal's own modes: autowrap, and DoorWay (a NUL, then
// a byte shown as its glyph whatever it is).
constexpr std::string_view kAutowrapOff = "\x1b[?7l", kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kDoorwayOn = "\x1b[=255h", kDoorwayOff = "\x1b[=255l";
constexpr std::string_view kStringEnd = "\x1b\\";  // ST

// Bytes 01h-1Fh and 7Fh as the code page 437 glyph most like them, for a
// terminal that would take the byte itself as a control.
constexpr std::uint8_t kLookAlike[32] = {
    ' ', 'o', 'O',  'v', '*', '*', '*',  0xF9, 0xDB, 'o', 0xDB, 'o', '+',  'd', 'd', '*',
    '>', '<', 0xB3, '!', 'P', 'S', 0xDC, 0xB3, '^',  'v', '>',  '<', 0xC0, '-', '^', 'v',
};
constexpr std::uint8_t kHouseLookAlike = '^';

bool controlRange(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

struct Utf8Glyph {
  char bytes[4];
  std::uint8_t length;
};

// Every byte's glyph as UTF-8, worked out once. None is a control character.
const std::array<Utf8Glyph, 256>& glyphTable() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::string s;
      pc::cp437::appendUtf8(s, pc::cp437::glyph(static_cast<std::uint8_t>(b)));
      std::copy(s.begin(), s.end(), t[b].bytes);
      t[b].length = static_cast<std::uint8_t>(s.size());
    }
    return t;
  }();
  return table;
}

bool blank(char32_t glyph) { return glyph == U' '; }

// CSI, the count (left out where it is 1) and the final byte.
void appendRelative(std::string& out, int count, char final) {
  out += kCsi;
  if (count != 1) appendNumber(out, count);
  out += final;
}

// Lines of at most width characters, broken at blanks only; a word longer
// than the width stands on a line of its own, cut at the edge.
std::vector<std::string> wrapWords(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line.append(" ").append(word);
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line.assign(word.substr(0, width));
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string Renderer::enterSequence() {
  // Alternate screen, cursor hidden, bracketed paste; then normal cursor
  // keys, so that arrows come as CSI and SS3 arrows mean PuTTY's Ctrl.
  return std::string(kAltScreenOn).append(kHideCursor).append(kPasteOn).append(kNormalCursorKeys);
}

std::string Renderer::exitSequence(bool linuxConsole, std::string_view paletteRestore) {
  // CAN ends any sequence a frame cut short left open, then the frame's
  // synchronized update is closed, so what follows is shown.
  std::string s(kCancel);
  s += kSyncEnd;
  s += paletteRestore;
  s += kPasteOff;
  s += kResetAttributes;
  s += linuxConsole ? kConsoleDefaultCursor : kDefaultCursor;
  s += kAltScreenOff;
  // The Linux console has no alternate screen: leave it clean.
  if (linuxConsole) s.append(kCursorHome).append(kEraseScreen);
  s += kShowCursor;
  return s;
}

std::string Renderer::cp437EnterSequence() {
  return std::string(kHideCursor).append(kAutowrapOff).append(kPasteOn).append(kNormalCursorKeys);
}

std::string Renderer::cp437ExitSequence(std::string_view paletteRestore) {
  // CTerm shows CAN as a glyph; ST ends a string a frame cut short left
  // open, and outside one does nothing.
  std::string s(kStringEnd);
  s += kSyncEnd;
  s += paletteRestore;
  s += kPasteOff;
  s += kDoorwayOff;
  s.append(kResetAttributes).append(kDefaultCursor).append(kCursorHome).append(kEraseScreen);
  s += kAutowrapOn;
  s += kShowCursor;
  return s;
}

std::string Renderer::cp437PaletteRestore() { return std::string(kOscResetColours).append(kStringEnd); }

std::string Renderer::paletteRestore(const std::array<std::optional<std::string>, 16>& answered,
                                     bool linuxConsole) {
  std::string s;
  if (linuxConsole) {
    PaletteEntry vga[16];
    for (int i = 0; i < 16; ++i) vga[i] = {i, vgaColourOfAnsi(i)};
    appendPaletteSet(s, true, vga, 16);
    return s.append(kConsoleResetColours);
  }
  // Reported colours are set back as they were, not reset: a theme the
  // user set with OSC 4 is not the terminal's default.
  std::string set, reset;
  for (int i = 0; i < 16; ++i) {
    std::string& to = answered[i] ? set : reset;
    to += ';' + std::to_string(i);
    if (answered[i]) to += ';' + *answered[i];
  }
  if (!set.empty()) s.append(kOscSetColours).append(set).append(kOscEnd);
  if (!reset.empty()) s.append(kOscResetColours).append(reset).append(kOscEnd);
  return s;
}

void Renderer::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  valid_ = false;
  noticeShown_ = false;
}

void Renderer::clear(std::string& out) {
  // SGR 0, then a black background for the erase, so the margins are black.
  out.append(kHideCursor);
  if (glyphs_ != Glyphs::Utf8) out += kAutowrapOff;
  if (glyphs_ == Glyphs::Cp437Doorway) out += kDoorwayOn;
  out.append(kCsi).append("0;");
  Pen pen;
  pen.bg = colourCode(mode_, {0, 0, 0});
  appendColour(out, pen.bg, true);
  out += 'm';
  out += kEraseScreen;
  palette_ = {};
  pen_ = pen;
  cursorVisible_ = false;
  cursorCell_ = -1;
  shape_ = Shape::Unknown;
  x_ = y_ = 0;
}

void Renderer::renderNotice(std::string& out) {
  if (noticeShown_) return;
  std::string text = "jixgen needs a terminal of at least 80 x 24 (this one is ";
  appendNumber(text, columns_);
  text += " x ";
  appendNumber(text, rows_);
  text += ")";
  std::vector<std::string> lines = wrapWords(text, static_cast<std::size_t>(std::max(columns_, 1)));
  out += kSyncBegin;
  clear(out);
  out += kCsi;
  appendColour(out, colourCode(mode_, {170, 170, 170}), false);
  out += 'm';
  int first = std::max(1, (rows_ - static_cast<int>(lines.size())) / 2 + 1);
  for (std::size_t i = 0; i < lines.size() && first + static_cast<int>(i) <= rows_; ++i) {
    out += kCsi;
    appendNumber(out, first + static_cast<int>(i));
    out += ';';
    appendNumber(out, (columns_ - static_cast<int>(lines[i].size())) / 2 + 1);
    out += 'H';
    out += lines[i];
  }
  out += kSyncEnd;
  pen_ = Pen{};  // the notice's colours are not tracked
  x_ = y_ = 0;
  noticeShown_ = true;
  valid_ = false;
}

bool Renderer::backgroundShows(const Look& look) const {
  // A full block shows only its foreground, unless it blinks.
  return mode_ == ColourMode::Monochrome || look.glyph != kFullBlock || look.blink;
}

Renderer::Look Renderer::lookOf(std::uint8_t ch, std::uint8_t attr,
                                const std::array<std::uint32_t, 16>& codes) const {
  Look want;
  want.glyph = pc::cp437::glyph(ch);
  want.blink = (attr & 0x80) != 0;
  const int foreground = attr & 0x0F, background = (attr >> 4) & 0x07;
  if (mode_ != ColourMode::Monochrome) {
    want.fg = codes[foreground];
    want.bg = codes[background];
    // Text in its own background colour cannot be seen: a blank shows the
    // same, costs less and leaves nothing hidden to copy.
    if (want.fg == want.bg) want.glyph = U' ';
    return want;
  }
  // As a monochrome adapter shows the colour attributes: the bright
  // foregrounds bold, the light grey background in reverse video, text in
  // its own background's colour not at all. A full block shows its
  // foreground alone: lit, unless it is black.
  want.fg = foreground >= 8 ? 1 : 0;
  want.bg = background == 7 ? 1 : 0;
  if (want.glyph == kFullBlock) {
    want.bg = 0;
    if (foreground == 0) want.glyph = U' ';
  } else if (foreground == background) {
    want.glyph = U' ';
  }
  return want;
}

bool Renderer::writableWithPen(const Look& look) const {
  if (!blank(look.glyph) && (look.fg != pen_.fg || look.blink != pen_.blink)) return false;
  return !backgroundShows(look) || look.bg == pen_.bg;
}

void Renderer::appendColour(std::string& out, std::uint32_t code, bool background) const {
  if (glyphs_ == Glyphs::Utf8 || mode_ == ColourMode::Monochrome) {
    appendSgrColour(out, mode_, code, background);
    return;
  }
  // As ANSI.SYS and the BBS terminals take colours: bold for the bright
  // foregrounds, the eight colours each side; a bright background would
  // need iCE colours, which cost blink.
  if (!background && (code & 8)) out += "1;";
  appendNumber(out, static_cast<int>((background ? 40 : 30) + (code & 7)));
}

void Renderer::appendGlyph(std::string& out, std::uint8_t byte) const {
  if (glyphs_ == Glyphs::Utf8) {
    const Utf8Glyph& glyph = glyphTable()[byte];
    out.append(glyph.bytes, glyph.length);
  } else if (!controlRange(byte)) {
    out += static_cast<char>(byte);
  } else if (glyphs_ == Glyphs::Cp437Doorway) {
    out += '\0';
    out += static_cast<char>(byte);
  } else {
    out += static_cast<char>(byte == 0x7F ? kHouseLookAlike : kLookAlike[byte]);
  }
}

void Renderer::appendShownGlyph(std::string& out, char32_t glyph) const {
  if (glyphs_ == Glyphs::Utf8) {
    pc::cp437::appendUtf8(out, glyph);
    return;
  }
  if (std::optional<std::uint8_t> byte = pc::cp437::fromUnicode(glyph)) {
    appendGlyph(out, *byte);
    return;
  }
  for (int byte = 1; byte < 0x80; byte = byte == 0x1F ? 0x7F : byte + 1) {
    if (pc::cp437::glyph(static_cast<std::uint8_t>(byte)) == glyph) {
      appendGlyph(out, static_cast<std::uint8_t>(byte));
      return;
    }
  }
}

bool Renderer::turnsAttributeOff(const Pen& from, const Pen& to) const {
  if (from.blink && !to.blink) return true;
  if (to.fg != from.fg && (mode_ == ColourMode::Monochrome ? to.fg == 0 : (from.fg & 8) && !(to.fg & 8)))
    return true;
  return mode_ == ColourMode::Monochrome && to.bg != from.bg && to.bg == 0;
}

void Renderer::setPen(const Pen& pen, std::string& out) {
  appendPenChange(pen_, pen, out);
  pen_ = pen;
}

void Renderer::appendPenChange(Pen from, const Pen& to, std::string& out) const {
  if (to == from) return;
  out += kCsi;
  bool first = true;
  auto separate = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (glyphs_ != Glyphs::Utf8 && turnsAttributeOff(from, to)) {
    // ANSI.SYS and the BBS terminals after it know no SGR 22, 25 or 27:
    // only a reset turns bold, blink or reverse video off. It leaves grey
    // on black (plain in monochrome).
    separate();
    out += '0';
    const std::uint32_t grey = mode_ == ColourMode::Monochrome ? 0 : 7;
    from = Pen{grey, 0, false};
  }
  if (to.swapped != from.swapped) {
    separate();
    out += to.swapped ? "7" : "27";
  }
  // What the terminal is set to: the colours the other way round when swapped.
  const std::uint32_t fromFg = from.swapped ? from.bg : from.fg, fromBg = from.swapped ? from.fg : from.bg;
  const std::uint32_t toFg = to.swapped ? to.bg : to.fg, toBg = to.swapped ? to.fg : to.bg;
  if (toFg != fromFg) {
    separate();
    appendColour(out, toFg, false);
  }
  if (toBg != fromBg) {
    separate();
    appendColour(out, toBg, true);
  }
  if (to.blink != from.blink) {
    separate();
    out += to.blink ? "5" : "25";
  }
  out += 'm';
}

void Renderer::moveTo(int x, int y, int row, std::string& out) {
  if (y_ == y && x_ == x) return;
  // The cheapest of: the absolute move, a move across and one down or up
  // (CR, BS, CUF/CUB, CHA; LF, CUD/CUU, VPA), or the cells in between
  // written again where the pen shows them as they are. A BBS terminal
  // takes ANSI.SYS's moves only: no CHA or VPA.
  std::string best(kCsi);
  if (x != 1 || y != 1) {
    appendNumber(best, y);
    if (x > 1) {
      best += ';';
      appendNumber(best, x);
    }
  }
  best += 'H';
  if (y_ == y && x_ > 0 && x > x_ && x - x_ <= 8) {
    const int from = (row - 1) * pc::kColumns + (x_ - left_);
    std::string gap;
    bool cheap = true;
    for (int i = 0; i < x - x_ && cheap && gap.size() < best.size(); ++i) {
      cheap = writableWithPen(shown_[from + i]);
      if (cheap) appendShownGlyph(gap, shown_[from + i].glyph);
    }
    if (cheap && gap.size() < best.size()) best = gap;
  }
  if (y_ > 0) {
    const bool ecma = glyphs_ == Glyphs::Utf8;
    // Across first: past the last column the cursor may wait in a pending
    // wrap (x_ unknown), which only a move across ends everywhere.
    std::string across[5];
    int acrossCount = 0;
    auto addAcross = [&](std::string s) { across[acrossCount++] = std::move(s); };
    if (x_ == x) addAcross("");
    if (x == 1) {
      addAcross("\r");
    } else if (!ecma) {
      std::string crForward("\r");
      appendRelative(crForward, x - 1, 'C');
      addAcross(std::move(crForward));
    }
    if (ecma) {
      std::string cha;
      appendRelative(cha, x, 'G');
      addAcross(std::move(cha));
    }
    if (x_ > 0 && x > x_) {
      std::string cuf;
      appendRelative(cuf, x - x_, 'C');
      addAcross(std::move(cuf));
    } else if (x_ > 0 && x < x_) {
      std::string back;
      if (x_ - x <= 3 && ecma) {
        back.assign(static_cast<std::size_t>(x_ - x), '\b');
      } else {
        appendRelative(back, x_ - x, 'D');
      }
      addAcross(std::move(back));
    }
    std::string down[3];
    int downCount = 0;
    if (y_ == y) down[downCount++] = "";
    if (y > y_ && y - y_ <= 3 && ecma) {
      // Line feeds never scroll here: the screen's last row is the lowest.
      // An ANSI file's readers (and some BBS terminals) take LF as a new
      // line, back to the first column.
      down[downCount++].assign(static_cast<std::size_t>(y - y_), '\n');
    } else if (y != y_) {
      appendRelative(down[downCount++], y > y_ ? y - y_ : y_ - y, y > y_ ? 'B' : 'A');
    }
    if (ecma && y != y_) appendRelative(down[downCount++], y, 'd');
    for (int a = 0; a < acrossCount; ++a) {
      for (int d = 0; d < downCount; ++d) {
        if (across[a].size() + down[d].size() < best.size()) best = across[a] + down[d];
      }
    }
  }
  out += best;
  x_ = x;
  y_ = y;
}

bool Renderer::changed(const Look& have, const Look& want) const {
  return have.glyph != want.glyph ||
         (!blank(want.glyph) && (have.fg != want.fg || have.blink != want.blink)) ||
         (backgroundShows(want) && have.bg != want.bg);
}

Renderer::Pen Renderer::penFor(const Look& look) const {
  Pen pen = pen_;
  if (!blank(look.glyph)) {
    pen.fg = look.fg;
    pen.blink = look.blink;
  }
  if (backgroundShows(look)) pen.bg = look.bg;
  // The colours set the other way round with reverse video, where that is
  // shorter (a cell in the colours of the one before, swapped): in colour
  // modes only, as monochrome's reverse video is a colour of its own and
  // ANSI.SYS cannot turn it off but by a reset; not on the Linux console,
  // whose backgrounds have no bright colours to swap into.
  if (mode_ == ColourMode::Monochrome || glyphs_ != Glyphs::Utf8 || linuxConsole_ || pen.fg == kUnknown ||
      pen.bg == kUnknown)
    return Pen{pen.fg, pen.bg, pen.blink, false};
  Pen straight = pen, swapped = pen;
  straight.swapped = false;
  swapped.swapped = true;
  std::string a, b;
  appendPenChange(pen_, straight, a);
  appendPenChange(pen_, swapped, b);
  return b.size() < a.size() ? swapped : straight;
}

void Renderer::setPalette(const pc::Frame& frame, std::string& out) {
  // Only the colours that something on screen shows: a fade step of a
  // screen that uses few colours sets few. The others are set once a cell
  // starts to show them.
  std::uint16_t shown = 1;  // the margins and what the erase left: colour 0
  for (const Look& look : shown_) {
    if (backgroundShows(look) && look.bg < 16) shown |= static_cast<std::uint16_t>(1u << look.bg);
    if (!blank(look.glyph) && look.fg < 16) shown |= static_cast<std::uint16_t>(1u << look.fg);
  }
  if (cursorVisible_ && cursorCell_ >= 0) {
    // The cursor is drawn in its cell's colours.
    const Look& under = shown_[static_cast<std::size_t>(cursorCell_)];
    for (std::uint32_t code : {under.fg, under.bg}) {
      if (code < 16) shown |= static_cast<std::uint16_t>(1u << code);
    }
  }
  PaletteEntry changed[16];
  int count = 0;
  for (int n = 0; n < 16; ++n) {
    int index = ansiOfColourNumber(n);
    if (!(shown & (1u << index))) continue;
    Rgb8 colour = widen(frame.colour(n));
    if (palette_[index] == colour) continue;
    palette_[index] = colour;
    changed[count++] = {index, colour};
  }
  appendPaletteSet(out, linuxConsole_, changed, count);
  // CTerm ends its strings with ST only.
  if (glyphs_ != Glyphs::Utf8 && count > 0 && out.ends_with(kOscEnd)) {
    out.resize(out.size() - kOscEnd.size());
    out += kStringEnd;
  }
}

std::array<std::uint32_t, 16> Renderer::coloursOf(const pc::Frame& frame) const {
  // The 16 foregrounds (the 8 backgrounds among them) as the mode names them.
  const bool palette = mode_ == ColourMode::TerminalPalette;
  std::array<std::uint32_t, 16> codes;
  for (int i = 0; i < 16; ++i)
    codes[i] = palette ? ansiOfColourNumber(i) : colourCode(mode_, widen(frame.colour(i)));
  return codes;
}

void Renderer::placeScreen(std::string& out) {
  left_ = (columns_ - pc::kColumns) / 2 + 1;
  screenRows_ = rows_ >= pc::kRows ? pc::kRows : rows_;
  top_ = rows_ >= pc::kRows ? (rows_ - pc::kRows) / 2 + 1 : 1;
  clear(out);
  // The erase left blanks on the margins' colour, where it fills with it.
  for (Look& look : shown_) look = erases(pen_.bg) ? Look{U' ', kUnknown, pen_.bg, false} : Look{};
  valid_ = true;
}

bool Renderer::erases(std::uint32_t background) const {
  // An erase fills with the background colour (bce) but not with reverse
  // video, so in monochrome only plain blanks are erased; the BBS
  // terminals' erase is known to fill with black, whatever else it does.
  if (!erasesWithBackground_) return false;
  if (mode_ == ColourMode::Monochrome) return background == 0;
  return glyphs_ == Glyphs::Utf8 || background == colourCode(mode_, {0, 0, 0});
}

bool Renderer::eraseAllIfBlank(const pc::Frame& frame, const std::array<std::uint32_t, 16>& codes,
                               std::string& out) {
  // A screen of nothing but blanks on the margins' colour is one erase.
  const std::uint32_t margin = colourCode(mode_, {0, 0, 0});
  int changes = 0;
  for (int index = 0; index < pc::kColumns * screenRows_; ++index) {
    const Look want = lookOf(frame.cells[index * 2], frame.cells[index * 2 + 1], codes);
    if (!blank(want.glyph) || want.bg != margin) return false;
    if (changed(shown_[index], want)) ++changes;
  }
  if (changes < pc::kColumns) return false;  // a row's worth or less: cheaper cell by cell
  Pen pen = pen_;
  pen.bg = margin;
  pen.swapped = false;
  setPen(pen, out);
  out += kEraseScreen;
  for (Look& look : shown_) look = Look{U' ', pen_.fg, pen_.bg, false};
  if (glyphs_ != Glyphs::Utf8) x_ = y_ = 0;  // ANSI.SYS and CTerm home the cursor on it
  return true;
}

void Renderer::drawCells(const pc::Frame& frame, const std::array<std::uint32_t, 16>& codes, bool sameColours,
                         std::string& out) {
  if (erases(colourCode(mode_, {0, 0, 0})) && eraseAllIfBlank(frame, codes, out)) return;
  for (int row = 1; row <= screenRows_; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(pc::Frame::offset(1, row));
    if (sameColours &&
        std::equal(frame.cells.begin() + rowStart, frame.cells.begin() + rowStart + pc::kRowBytes,
                   lastCells_.begin() + rowStart)) {
      continue;
    }
    drawRow(frame, codes, row, out);
  }
}

void Renderer::drawRow(const pc::Frame& frame, const std::array<std::uint32_t, 16>& codes, int row,
                       std::string& out) {
  const int first = (row - 1) * pc::kColumns;
  auto wantAt = [&](int column) {
    const int index = first + column - 1;
    return lookOf(frame.cells[index * 2], frame.cells[index * 2 + 1], codes);
  };
  for (int column = 1; column <= pc::kColumns; ++column) {
    const int index = first + column - 1;
    const std::uint8_t ch = frame.cells[index * 2];
    const Look want = wantAt(column);
    Look& have = shown_[index];
    if (!changed(have, want)) continue;
    const int x = left_ + column - 1, y = top_ + row - 1;
    moveTo(x, y, row, out);
    Pen pen = penFor(want);
    if (blank(want.glyph) && erases(want.bg)) {
      // A run of blanks on one background, up to the last that needs
      // writing, is erased where that is shorter than writing it: ECH
      // (the cursor stays), or EL where the run ends the screen's row and
      // the terminal's, or the margin beyond it is the same colour. A BBS
      // terminal takes EL only.
      int end = column, last = column;
      while (end < pc::kColumns) {
        const Look next = wantAt(end + 1);
        if (!blank(next.glyph) || next.bg != want.bg) break;
        ++end;
        if (changed(shown_[first + end - 1], next)) last = end;
      }
      const int count = last - column + 1;
      const bool toEdge = end == pc::kColumns &&
                          (left_ + pc::kColumns - 1 == columns_ || want.bg == colourCode(mode_, {0, 0, 0}));
      const int echBytes = glyphs_ == Glyphs::Utf8 ? (count == 1 ? 3 : count < 10 ? 4 : 5) : count + 1;
      const bool toEnd = toEdge && 3 < count && glyphs_ == Glyphs::Utf8;
      if (toEnd || echBytes < count) {
        // An erase fills with the background as set, never reversed.
        pen.swapped = false;
        setPen(pen, out);
      }
      if (toEnd) {
        out += kCsi;
        out += 'K';  // EL: the cursor stays
        for (int c = column; c <= pc::kColumns; ++c)
          shown_[first + c - 1] = Look{U' ', pen_.fg, pen_.bg, false};
        x_ = x;
        column = pc::kColumns;
        continue;
      }
      if (echBytes < count) {
        appendRelative(out, count, 'X');  // ECH: the cursor stays
        for (int c = column; c <= last; ++c) shown_[first + c - 1] = Look{U' ', pen_.fg, pen_.bg, false};
        x_ = x;
        column = last;
        continue;
      }
    }
    setPen(pen, out);
    appendGlyph(out, blank(want.glyph) ? std::uint8_t{' '} : ch);
    have = Look{want.glyph, pen_.fg, pen_.bg, pen_.blink};
    // After the last column the terminal holds the cursor in a pending
    // wrap: its place is not to be trusted.
    if (x >= columns_) {
      x_ = 0;
    } else {
      x_ = x + 1;
    }
  }
}

bool Renderer::cursorShows(const pc::Frame& frame) const {
  return !frame.cursorHidden() && frame.cursorRow >= 1 && frame.cursorRow <= screenRows_ &&
         frame.cursorColumn >= 1 && frame.cursorColumn <= pc::kColumns;
}

void Renderer::placeCursor(const pc::Frame& frame, std::string& out) {
  if (!cursorShows(frame)) {
    if (cursorVisible_) out += kHideCursor;
    cursorVisible_ = false;
    cursorCell_ = -1;
    return;
  }
  Shape shape = frame.cursorTall() ? Shape::Block : Shape::Underline;
  if (shape != shape_) {
    if (linuxConsole_) {
      // The console's own form: 2 underline, 5 two thirds of the cell.
      out += shape == Shape::Block ? kConsoleBlockCursor : kConsoleUnderlineCursor;
    } else {
      out += shape == Shape::Block ? kBlockCursor : kUnderlineCursor;  // blinking, as on a VGA
    }
    shape_ = shape;
  }
  int x = left_ + frame.cursorColumn - 1, y = top_ + frame.cursorRow - 1;
  moveTo(x, y, frame.cursorRow, out);
  if (!cursorVisible_) {
    out += kShowCursor;
    cursorVisible_ = true;
  }
  cursorCell_ = (frame.cursorRow - 1) * pc::kColumns + frame.cursorColumn - 1;
}

void Renderer::render(const pc::Frame& frame, std::string& out) {
  if (tooSmall()) {
    renderNotice(out);
    return;
  }
  const std::size_t start = out.size();
  const std::array<std::uint32_t, 16> codes = coloursOf(frame);
  const bool sameColours = valid_ && codes == lastCodes_;
  if (!valid_) placeScreen(out);
  // The cells and the cursor first, so that the colours they show are
  // known; the colours go before them.
  body_.clear();
  if (!cursorShows(frame)) placeCursor(frame, body_);  // hidden before anything is drawn
  drawCells(frame, codes, sameColours, body_);
  placeCursor(frame, body_);
  // A hidden cursor waits on the focused cell, for screen readers, once
  // the focus moved or anything was drawn.
  if (!cursorShows(frame) && focusColumn_ >= 1 && focusColumn_ <= pc::kColumns && focusRow_ >= 1 &&
      focusRow_ <= screenRows_ && (focusMoved_ || !body_.empty() || out.size() != start)) {
    moveTo(left_ + focusColumn_ - 1, top_ + focusRow_ - 1, focusRow_, body_);
  }
  focusMoved_ = false;
  lastCells_ = frame.cells;
  lastCodes_ = codes;
  if (mode_ == ColourMode::TerminalPalette) setPalette(frame, out);
  out += body_;
  // A frame that goes in one piece of a few hundred bytes is shown whole
  // anyway: only larger ones are wrapped in a synchronized update.
  if (synchronized_ && out.size() - start > kTearFreeBytes) {
    out.insert(start, kSyncBegin);
    out += kSyncEnd;
  }
}

}  // namespace host::vt
