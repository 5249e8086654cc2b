#include "host/vt/key_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "pc/cp437.h"
#include "pc/text.h"

namespace host::vt {
namespace {

using pc::Char;
using pc::Extended;
namespace scan = pc::scan;

constexpr std::uint8_t kEsc = pc::ascii::kEsc;
// The 8-bit forms of CSI, ST and OSC.
constexpr std::uint8_t kC1Csi = 0x9B, kC1St = 0x9C, kC1Osc = 0x9D;
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Parameter bytes a sequence may hold: ESC, the introducer and the final
// byte take the rest of kMaxSequence.
constexpr std::size_t kMaxParameters = KeyDecoder::kMaxSequence - 3;

// The keys that take modifiers, in the order of kKeyScans.
enum Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };

// Each key's scan code plain, with Shift, with Ctrl and with Alt. On the grey
// keys Shift gives the plain code; F1-F10 and F11-F12 run on in their groups.
struct KeyScans {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr KeyScans kGreyKeyScans[] = {
    {scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel},
};

KeyScans scansOf(int key) {
  if (key < kF1) return kGreyKeyScans[key];
  int f = key - kF1;  // 0-11
  auto from = [](std::uint8_t first, int offset) { return static_cast<std::uint8_t>(first + offset); };
  if (f < 10)
    return {from(scan::kF1, f), from(scan::kShiftF1, f), from(scan::kCtrlF1, f), from(scan::kAltF1, f)};
  f -= 10;
  return {from(scan::kF11, f), from(scan::kShiftF11, f), from(scan::kCtrlF11, f), from(scan::kAltF11, f)};
}

// One byte of a sequence and what it stands for.
template <typename T>
struct Entry {
  int code;
  T value;
};
template <typename T, std::size_t N>
std::optional<T> lookUp(const Entry<T> (&table)[N], int code) {
  for (const Entry<T>& entry : table) {
    if (entry.code == code) return entry.value;
  }
  return std::nullopt;
}

// Alt with a mark gives the mark key's scan code.
constexpr Entry<std::uint8_t> kAltMarks[] = {
    {'0', scan::kAlt0},           {'-', scan::kAltMinus},        {'=', scan::kAltEquals},
    {'[', scan::kAltLeftBracket}, {']', scan::kAltRightBracket}, {';', scan::kAltSemicolon},
    {'\'', scan::kAltQuote},      {'`', scan::kAltBackquote},    {'\\', scan::kAltBackslash},
    {',', scan::kAltComma},       {'.', scan::kAltPeriod},       {'/', scan::kAltSlash},
};

// The unshifted key under a shifted mark (US layout): Alt+Shift+1 is Alt+1
// on a PC, since the BIOS looks at the key, not at Shift.
constexpr std::string_view kShiftedMarks = "!@#$%^&*()_+{}:\"~|<>?";
constexpr std::string_view kUnshiftedMarks = "1234567890-=[];'`\\,./";

// Alt with a key gives 0 and the key's own scan code (the digits and a few
// marks have codes of their own); 0 for a key that has none.
std::uint8_t altScan(std::uint8_t c) {
  if (std::size_t at = kShiftedMarks.find(static_cast<char>(c)); at != std::string_view::npos) {
    c = static_cast<std::uint8_t>(kUnshiftedMarks[at]);
  }
  if (c >= 'a' && c <= 'z') return scan::kAltLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return scan::kAltLetters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(scan::kAlt1 + (c - '1'));
  return lookUp(kAltMarks, c).value_or(0);
}

// The number of a CSI n ~ sequence (rxvt's ^ $ @ endings too).
constexpr Entry<int> kTildeKeys[] = {
    {1, kHome},    {7, kHome},    {2, kIns},     {3, kDel},     {4, kEnd},      {8, kEnd},      {5, kPgUp},
    {6, kPgDn},    {11, kF1},     {12, kF1 + 1}, {13, kF1 + 2}, {14, kF1 + 3},  {15, kF1 + 4},  {17, kF1 + 5},
    {18, kF1 + 6}, {19, kF1 + 7}, {20, kF1 + 8}, {21, kF1 + 9}, {23, kF1 + 10}, {24, kF1 + 11},
};

// The final letter shared by the CSI and SS3 forms.
constexpr Entry<int> kLetterKeys[] = {
    {'A', kUp},  {'B', kDown}, {'C', kRight},  {'D', kLeft},   {'H', kHome},
    {'F', kEnd}, {'P', kF1},   {'Q', kF1 + 1}, {'R', kF1 + 2}, {'S', kF1 + 3},
};

// SyncTERM's own finals for End, PgDn and PgUp (its manual, "Sequences
// sent by SyncTERM"); no other terminal sends these as keys.
constexpr Entry<int> kSynctermKeys[] = {{'K', kEnd}, {'U', kPgDn}, {'V', kPgUp}};

// Keys with a character that give something else with Alt or with Ctrl, on
// the PC's enhanced keyboard: after an ESC (Alt as "meta sends escape") and
// in xterm's modifyOtherKeys and the CSI u form. Alt+Space keeps its blank.
constexpr Entry<pc::Key> kAltOtherKeys[] = {
    {0x7F, Extended(scan::kAltBackspace)}, {0x08, Extended(scan::kAltBackspace)},
    {'\t', Extended(scan::kAltTab)},       {'\r', Extended(scan::kAltEnter)},
    {kEsc, Extended(scan::kAltEsc)},       {' ', Char(pc::ascii::kSpace)},
};
constexpr Entry<pc::Key> kCtrlOtherKeys[] = {
    {'@', Extended(scan::kCtrl2)},
    {'2', Extended(scan::kCtrl2)},
    {' ', Char(pc::ascii::kSpace)},
    {'6', Char(0x1E)},
    {'-', Char(0x1F)},
    {'\t', Extended(scan::kCtrlTab)},
    {'\r', Char(pc::ascii::kLineFeed)},
    {0x7F, Char(0x7F)},
    {0x08, Char(0x7F)},
};

// SS3 finals that are not keys with modifiers: keypad Enter and =, and the
// keypad in application mode, j to y.
constexpr Entry<pc::Key> kSs3Keypad[] = {{'M', Char(pc::ascii::kEnter)}, {'X', Char('=')}};
constexpr std::string_view kApplicationKeypad = "*+,-./0123456789";

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

struct Modifiers {
  bool shift, ctrl, alt;
};
// The parameter's bits; an ESC before the sequence (altPrefix) is Alt too.
Modifiers splitModifiers(int parameter, bool altPrefix) {
  int bits = parameter > 0 ? parameter - 1 : 0;
  return {(bits & kShift) != 0, (bits & kCtrl) != 0, altPrefix || (bits & (kAlt | kMeta)) != 0};
}

// The byte a typed character gives: its glyph's, and 7Fh for the house
// glyph it shows as; never a control character.
std::optional<std::uint8_t> typedByte(char32_t codePoint) {
  if (codePoint == pc::cp437::glyph(0x7F)) return 0x7F;
  std::optional<std::uint8_t> b = pc::cp437::fromUnicode(codePoint);
  if (b && *b < pc::ascii::kSpace) return std::nullopt;
  return b;
}

// Keys with a character of their own, as they come without Alt or Ctrl.
constexpr Entry<pc::Key> kPlainOtherKeys[] = {
    {'\t', Char(pc::ascii::kTab)},       {'\r', Char(pc::ascii::kEnter)},     {kEsc, Char(kEsc)},
    {0x7F, Char(pc::ascii::kBackspace)}, {0x08, Char(pc::ascii::kBackspace)},
};

}  // namespace

int KeyDecoder::escDelayFrom(const char* value, int fallback) {
  if (!value) return fallback;
  std::optional<std::uint64_t> ms = pc::wholeNumber(value, 10000, 5);
  return ms ? static_cast<int>(*ms) : fallback;
}

void KeyDecoder::feed(std::uint8_t byte) {
  idleMs_ = 0;
  bool afterCr = afterCr_;
  afterCr_ = false;
  switch (state_) {
    case State::Ground:
      if (byte == '\n' && afterCr && utf8Needed_ == 0) return;
      ground(byte);
      break;
    case State::Esc:
      escape(byte);
      break;
    case State::Csi:
    case State::CsiLinux:
    case State::Overflow:
      csi(byte);
      break;
    case State::Ss3:
      ss3(byte);
      break;
    case State::Paste:
      paste(byte);
      break;
    case State::OscStart:
      oscStart(byte);
      break;
    case State::Osc:
    case State::OscEsc:
      osc(byte);
      break;
  }
}

bool KeyDecoder::utf8(std::uint8_t byte) {
  if (utf8Needed_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--utf8Needed_ == 0) {
        bool valid = codePoint_ >= utf8Minimum_ && codePoint_ <= 0x10FFFF &&
                     !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
        if (valid) {
          if (auto b = typedByte(codePoint_); b && !altCharacter_) emit(Char(*b));
        }
      }
      return true;
    }
    utf8Needed_ = 0;  // a broken character is dropped; this byte starts afresh
  }
  altCharacter_ = false;
  if (byte < 0x80) return false;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Needed_ = 1, codePoint_ = byte & 0x1F, utf8Minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Needed_ = 2, codePoint_ = byte & 0x0F, utf8Minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Needed_ = 3, codePoint_ = byte & 0x07, utf8Minimum_ = 0x10000;
  }
  return true;  // a lead byte, or a byte that never starts a character (dropped)
}

bool KeyDecoder::bbsByte(std::uint8_t byte) {
  if (heldLength_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      held_[heldLength_++] = byte;
      if (heldLength_ < heldNeeded_) return true;
      char32_t c = 0;
      const std::string_view bytes(reinterpret_cast<const char*>(held_.data()), heldLength_);
      if (pc::cp437::decodeUtf8(bytes, 0, c) == heldLength_) {
        heldLength_ = 0;
        if (auto b = typedByte(c)) emit(Char(*b));
      } else {
        releaseHeld();
      }
      return true;
    }
    releaseHeld();
  }
  if (byte < 0x80) return false;
  if (!cterm_ && byte >= 0xC2 && byte <= 0xF4) {
    held_[0] = byte;
    heldLength_ = 1;
    heldNeeded_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return true;
  }
  emit(Char(byte));
  return true;
}

void KeyDecoder::releaseHeld() {
  for (std::size_t i = 0; i < heldLength_; ++i) emit(Char(held_[i]));
  heldLength_ = 0;
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (nulHeld_) {
    // DoorWay's pair: NUL and the scan code, the key a PC's BIOS gives.
    nulHeld_ = false;
    emit(byte == 0 ? Char(pc::ascii::kSpace) : Extended(byte));
    return;
  }
  if (cp437_ && bbsByte(byte)) return;
  if (byte == 0x7F && cterm_) {
    emit(Extended(scan::kDel));
    return;
  }
  if (byte == 0x00 && doorway_) {
    nulHeld_ = true;
    return;
  }
  if (utf8Needed_ == 0 && byte >= kC1Csi && byte <= kC1Osc) {
    // 8-bit controls, as a terminal may answer with them; they are never
    // part of UTF-8 text outside a character.
    if (byte == kC1Csi) {
      startCsi(false);
    } else if (byte == kC1Osc && expectColours_) {
      startOsc(false);
    }
    return;
  }
  if (utf8(byte)) return;
  switch (byte) {
    case kEsc:
      state_ = State::Esc;
      alt_ = false;
      return;
    case '\r':
      afterCr_ = true;
      emit(Char(pc::ascii::kEnter));
      return;
    case 0x00:
      // Ctrl+Space, the usual way to a NUL; a PC's Ctrl+Space is a blank.
      emit(Char(pc::ascii::kSpace));
      return;
    case 0x7F:
      emit(Char(pc::ascii::kBackspace));
      return;
    default:
      emit(Char(byte));
  }
}

void KeyDecoder::emitEsc() {
  emit(alt_ ? Extended(scan::kAltEsc) : Char(kEsc));
  alt_ = false;
}

void KeyDecoder::toGround() {
  state_ = State::Ground;
  alt_ = false;
  length_ = 0;
}

void KeyDecoder::startCsi(bool sevenBit) {
  state_ = State::Csi;
  length_ = 0;
  sevenBit_ = sevenBit;
  reportDue_ = expectReport_;
}

void KeyDecoder::startOsc(bool sevenBit) {
  state_ = State::OscStart;
  length_ = 0;
  sevenBit_ = sevenBit;
  oscTooLong_ = false;
  oscBytes_ = 0;
}

void KeyDecoder::escape(std::uint8_t byte) {
  // After ESC ESC these may begin an answer that came straight after an Esc
  // key; alt_ stays set until it is known which (see escKeyBeforeAnswer).
  if (byte == ']' && expectColours_) return startOsc(true);
  if (byte == '[') return startCsi(true);
  if (!cp437_ && byte >= kC1Csi && byte <= kC1Osc) {
    // An 8-bit answer (or its end) straight after an Esc key: the Esc, then
    // the answer. No key sends ESC and one of these.
    emitEsc();
    toGround();
    ground(byte);
    return;
  }
  if (byte == 'O') {
    state_ = State::Ss3;
    length_ = 0;
    return;
  }
  if (byte == kEsc) {
    // ESC ESC is Alt+Esc, or the start of an Alt-modified sequence (rxvt);
    // a third ESC means the first two were Alt+Esc.
    alt_ = !alt_;
    if (!alt_) emit(Extended(scan::kAltEsc));
    return;
  }
  if (alt_) {
    // Alt+Esc, then a key of its own.
    emitEsc();
    toGround();
    ground(byte);
    return;
  }
  toGround();
  if (std::optional<pc::Key> key = lookUp(kAltOtherKeys, byte)) {
    emit(*key);
  } else if (std::uint8_t s = byte < 0x80 ? altScan(byte) : 0) {
    emit(Extended(s));
  } else if (byte >= 0x80 && !cp437_) {
    // Alt with a character beyond ASCII: a PC keyboard has no such key.
    utf8(byte);
    altCharacter_ = utf8Needed_ > 0;
  }
  // Alt with a control character (Alt+Ctrl+letter) gives nothing on a PC,
  // and nothing here: never an Esc and the letter.
}

bool KeyDecoder::breaksSequence(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return false;
  // Not part of any sequence: the sequence so far is dropped and the byte
  // counts on its own (an ESC starts the next sequence).
  toGround();
  ground(byte);
  return true;
}

void KeyDecoder::collect(std::uint8_t byte) {
  if (length_ == kMaxParameters) {
    state_ = State::Overflow;
    return;
  }
  sequence_[length_++] = byte;
}

void KeyDecoder::csi(std::uint8_t byte) {
  if (breaksSequence(byte)) return;
  if (state_ == State::Overflow) {
    if (byte >= 0x40) toGround();
    return;
  }
  if (state_ == State::CsiLinux) {
    // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
    if (byte >= 'A' && byte <= 'E') navigation(kF1 + (byte - 'A'), alt_ ? 1 + kAlt : 1);
    if (byte >= 0x40) toGround();
    return;
  }
  if (byte == '[' && length_ == 0) {
    state_ = State::CsiLinux;
    return;
  }
  if (length_ == 0 && byte >= '<' && byte <= '?') escKeyBeforeAnswer();
  bool digitsOnly = length_ > 0;
  for (std::size_t i = 0; i < length_; ++i)
    digitsOnly = digitsOnly && sequence_[i] >= '0' && sequence_[i] <= '9';
  if (byte >= 0x40 || (byte == '$' && digitsOnly)) {  // rxvt ends Shift+key with $
    dispatchCsi(byte);
    if (state_ != State::Paste) toGround();
    return;
  }
  collect(byte);
}

void KeyDecoder::ss3(std::uint8_t byte) {
  if (breaksSequence(byte)) return;
  if (byte >= 0x40) {
    dispatchSs3(byte);
    toGround();
    return;
  }
  collect(byte);
}

int KeyDecoder::parameter(int index, int fallback) const {
  int current = 0;
  std::size_t i = 0;
  while (current < index && i < length_) {
    if (sequence_[i] == ';') ++current;
    ++i;
  }
  if (current < index) return fallback;
  int value = 0;
  bool any = false;
  for (; i < length_ && sequence_[i] >= '0' && sequence_[i] <= '9'; ++i) {
    value = value * 10 + (sequence_[i] - '0');
    if (value > 0x10FFFF) return fallback;
    any = true;
  }
  return any ? value : fallback;
}

bool KeyDecoder::plainParameters() const {
  for (std::size_t i = 0; i < length_; ++i) {
    if (sequence_[i] < '0' || sequence_[i] > ';') return false;
  }
  return true;
}

// CSI 1;5C and the older CSI 5C (SS3 likewise) both carry the modifier.
int KeyDecoder::letterModifiers() const { return length_ == 0 ? 1 : parameter(1, parameter(0, 1)); }

void KeyDecoder::dispatchCsi(std::uint8_t final) {
  // Private forms (<, =, >, ? first) are answers and mouse events, not keys;
  // intermediates belong to answers too.
  if (privateCsi()) {
    std::string body(sequence_.begin(), sequence_.begin() + static_cast<std::ptrdiff_t>(length_));
    answers_.push_back({TerminalAnswer::Kind::Csi, body + static_cast<char>(final)});
    return;
  }
  if (!plainParameters()) return;
  int first = parameter(0, 1);
  int modifiers = parameter(1, 1);
  switch (final) {
    case '~':
      if (first == 200) {
        state_ = State::Paste;
        pasteMatch_ = 0;
        utf8Needed_ = 0;
        return;
      }
      if (first == 27) return otherKey(parameter(2, 0), modifiers);  // xterm modifyOtherKeys
      if (std::optional<int> key = lookUp(kTildeKeys, first)) navigation(*key, modifiers);
      return;
    case '@':
      if (length_ == 0) return navigation(kIns, 1);  // SyncTERM's Insert
      [[fallthrough]];
    case '^':  // rxvt: Ctrl, Ctrl+Shift, Shift in place of ~
    case '$':
      if (std::optional<int> key = lookUp(kTildeKeys, first)) {
        navigation(*key, 1 + (final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift));
      }
      return;
    case 'Z':
      emit(Extended(scan::kShiftTab));
      return;
    case 'u':
      otherKey(first, modifiers);
      return;
    default:
      if (length_ == 0) {
        if (std::optional<int> key = lookUp(kSynctermKeys, final)) return navigation(*key, 1);
      }
      if (final >= 'a' && final <= 'd') {  // rxvt Shift+arrows
        navigation(*lookUp(kLetterKeys, final - 'a' + 'A'), 1);
      } else if (std::optional<int> key = lookUp(kLetterKeys, final)) {
        navigation(*key, letterModifiers());
      }
  }
}

void KeyDecoder::dispatchSs3(std::uint8_t final) {
  if (!plainParameters()) return;
  if (final >= 'A' && final <= 'D') {
    // With normal cursor keys selected, only PuTTY sends these, for Ctrl+arrows.
    navigation(*lookUp(kLetterKeys, final), length_ == 0 ? 1 + kCtrl : letterModifiers());
  } else if (final >= 'a' && final <= 'd') {  // rxvt Ctrl+arrows
    navigation(*lookUp(kLetterKeys, final - 'a' + 'A'), 1 + kCtrl);
  } else if (std::optional<pc::Key> key = lookUp(kSs3Keypad, final)) {
    emit(*key);
  } else if (final >= 'j' && final <= 'y') {
    emit(Char(static_cast<std::uint8_t>(kApplicationKeypad[final - 'j'])));
  } else if (std::optional<int> letterKey = lookUp(kLetterKeys, final)) {
    // Some terminals put a modifier before the final: ESC O 5 P, ESC O 1;5P.
    navigation(*letterKey, letterModifiers());
  }
}

void KeyDecoder::navigation(int key, int modifiers) {
  Modifiers m = splitModifiers(modifiers, alt_);
  KeyScans scans = scansOf(key);
  emit(Extended(m.alt ? scans.alt : m.ctrl ? scans.ctrl : m.shift ? scans.shift : scans.plain));
}

void KeyDecoder::otherKey(int code, int modifiers) {
  Modifiers m = splitModifiers(modifiers, alt_);
  if (code <= 0 || code > 0x10FFFF) return;
  if (m.alt) {
    if (std::optional<pc::Key> key = lookUp(kAltOtherKeys, code)) return emit(*key);
    if (code < 0x80) {
      if (std::uint8_t s = altScan(static_cast<std::uint8_t>(code))) emit(Extended(s));
    }
    return;
  }
  if (m.ctrl) {
    if (std::optional<pc::Key> key = lookUp(kCtrlOtherKeys, code)) return emit(*key);
    if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= '_')) {
      emit(Char(static_cast<std::uint8_t>(code & 0x1F)));
    }
    return;
  }
  if (code == '\t' && m.shift) return emit(Extended(scan::kShiftTab));
  if (std::optional<pc::Key> key = lookUp(kPlainOtherKeys, code)) return emit(*key);
  if (auto b = typedByte(static_cast<char32_t>(code))) emit(Char(*b));
}

void KeyDecoder::paste(std::uint8_t byte) {
  if (pasteMatch_ > 0) {
    if (byte == static_cast<std::uint8_t>(kPasteEnd[pasteMatch_])) {
      if (++pasteMatch_ == kPasteEnd.size()) {
        pasteMatch_ = 0;
        toGround();
      }
      return;
    }
    // Not the end after all: the ESC is dropped like every control
    // character, the printable bytes after it are text.
    for (std::size_t i = 1; i < pasteMatch_; ++i) emit(Char(static_cast<std::uint8_t>(kPasteEnd[i])));
    pasteMatch_ = 0;
  }
  if (byte == kEsc) {
    utf8Needed_ = 0;
    pasteMatch_ = 1;
    return;
  }
  if (utf8(byte)) return;
  if (byte >= 0x20 && byte < 0x7F) emit(Char(byte));
}

void KeyDecoder::oscStart(std::uint8_t byte) {
  // "4;", one or two digits, ";": the only string asked for.
  bool digit = byte >= '0' && byte <= '9';
  bool fits = length_ == 0   ? byte == '4'
              : length_ == 1 ? byte == ';'
              : length_ == 2 ? digit
              : length_ == 3 ? digit || byte == ';'
                             : byte == ';';
  if (!fits) {
    notAnAnswer();
    ground(byte);
    return;
  }
  sequence_[length_++] = byte;
  if (byte == ';' && length_ > 2) {
    state_ = State::Osc;
    escKeyBeforeAnswer();
  }
}

void KeyDecoder::escKeyBeforeAnswer() {
  // ESC ESC [ or ESC ESC ] went on as an answer does: the first ESC was the
  // Esc key, pressed just before the terminal answered, never Alt on the
  // answer (which would take the Esc with it).
  if (!alt_) return;
  emit(Char(kEsc));
  alt_ = false;
}

void KeyDecoder::notAnAnswer() {
  std::array<std::uint8_t, kMaxSequence> held = sequence_;
  std::size_t length = length_;
  if (alt_) {
    // ESC ESC ] and no colour: Alt+Esc, then the bracket typed.
    emit(Extended(scan::kAltEsc));
    emit(Char(']'));
  } else if (sevenBit_) {
    emit(Extended(scan::kAltRightBracket));
  }
  toGround();
  for (std::size_t i = 0; i < length; ++i) ground(held[i]);
}

void KeyDecoder::osc(std::uint8_t byte) {
  if (state_ == State::OscEsc) {
    if (byte == '\\') return finishOsc();
    // Cut short by another sequence: what came of the answer is dropped.
    toGround();
    state_ = State::Esc;
    escape(byte);
    return;
  }
  if (byte == '\a' || byte == kC1St) return finishOsc();
  if (byte == kEsc) {
    state_ = State::OscEsc;
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {
    toGround();
    ground(byte);
    return;
  }
  if (++oscBytes_ > kLongestString) return toGround();
  if (length_ < kLongestAnswer) {
    sequence_[length_++] = byte;
  } else {
    oscTooLong_ = true;
  }
}

void KeyDecoder::finishOsc() {
  if (!oscTooLong_) {
    answers_.push_back(
        {TerminalAnswer::Kind::Osc,
         std::string(sequence_.begin(), sequence_.begin() + static_cast<std::ptrdiff_t>(length_))});
  }
  toGround();
}

bool KeyDecoder::waiting() const {
  return state_ != State::Ground || utf8Needed_ > 0 || heldLength_ > 0 || nulHeld_;
}

int KeyDecoder::msUntilTimeout() const {
  if (!waiting()) return 0;
  // What has begun an answer, or can begin nothing else, waits for the
  // rest as long as an answer may; ESC [ and ESC ] alone stay Alt+[ and
  // Alt+] after ESCDELAY unless an answer is due.
  const bool csiStart = state_ == State::Csi && length_ == 0 && (!sevenBit_ || reportDue_);
  const bool oscStart = state_ == State::OscStart && (!sevenBit_ || length_ > 0);
  const bool inAnswer = state_ == State::Osc || state_ == State::OscEsc ||
                        (state_ == State::Csi && privateCsi()) || csiStart || oscStart;
  int limit = state_ == State::Paste ? kPasteIdleMs : inAnswer ? kAnswerIdleMs : escDelayMs_;
  return idleMs_ >= limit ? 0 : limit - idleMs_;
}

void KeyDecoder::elapsed(int ms) {
  if (ms < 0) return;
  idleMs_ = idleMs_ + ms > 1'000'000 ? 1'000'000 : idleMs_ + ms;
  // An LF that comes on its own, not with the CR before it, is Ctrl+J.
  if (idleMs_ >= escDelayMs_ && ms > 0) afterCr_ = false;
  if (!waiting()) return;
  if (msUntilTimeout() == 0) resolveTimeout();
}

void KeyDecoder::resolveTimeout() {
  switch (state_) {
    case State::Esc:
      emitEsc();
      break;
    case State::Csi:
      // ESC [ and ESC O with nothing after them are Alt+[ and Alt+O; after
      // ESC ESC the first is the Esc key.
      if (length_ == 0 && sevenBit_) {
        escKeyBeforeAnswer();
        emit(Extended(altScan('[')));
      }
      break;
    case State::Ss3:
      if (length_ == 0) emit(Extended(altScan('O')));
      break;
    case State::OscStart:
      notAnAnswer();
      break;
    case State::Ground:
      // A BBS caller's bytes that began no character are its own; a NUL
      // without its scan code is the NUL it is elsewhere.
      releaseHeld();
      if (nulHeld_) emit(Char(pc::ascii::kSpace));
      nulHeld_ = false;
      break;
    default:
      break;  // a partial sequence or character is dropped
  }
  utf8Needed_ = 0;
  pasteMatch_ = 0;
  idleMs_ = 0;
  toGround();
}

}  // namespace host::vt
