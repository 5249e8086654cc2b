#include "host/terminal/key_decoder.h"

#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"

namespace host::terminal {
namespace {

using pc::Char;
using pc::Extended;
namespace scan = pc::scan;

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Parameter bytes a sequence may hold: ESC, the introducer and the final
// byte take the rest of kMaxSequence.
constexpr std::size_t kMaxParameters = KeyDecoder::kMaxSequence - 3;

// The keys that take modifiers, in the order of the table below.
enum Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };

// PC scan codes: plain (Shift gives the same on the grey keys), Ctrl, Alt.
constexpr std::uint8_t kNavScan[10][3] = {{scan::kUp, 0x8D, 0x98},
                                          {scan::kDown, 0x91, 0xA0},
                                          {scan::kLeft, scan::kCtrlLeft, 0x9B},
                                          {scan::kRight, scan::kCtrlRight, 0x9D},
                                          {scan::kHome, 0x77, 0x97},
                                          {scan::kEnd, 0x75, 0x9F},
                                          {scan::kPgUp, 0x84, 0x99},
                                          {scan::kPgDn, 0x76, 0xA1},
                                          {scan::kIns, 0x92, 0xA2},
                                          {scan::kDel, 0x93, 0xA3}};

// Alt with a key gives 0 and the key's own scan code (the digits and a few
// marks have codes of their own).
std::uint8_t altScan(std::uint8_t c) {
  static constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  switch (c) {
    case '0':
      return 0x81;
    case '-':
      return 0x82;
    case '=':
      return 0x83;
    case '[':
      return 0x1A;
    case ']':
      return 0x1B;
    case ';':
      return 0x27;
    case '\'':
      return 0x28;
    case '`':
      return 0x29;
    case '\\':
      return 0x2B;
    case ',':
      return 0x33;
    case '.':
      return 0x34;
    case '/':
      return 0x35;
    default:
      return 0;
  }
}

// The key of a CSI n ~ sequence (rxvt's ^ $ @ endings too).
int tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kF1 + 5 + (n - 17);
    case 23:
    case 24:
      return kF1 + 10 + (n - 23);
    default:
      return -1;
  }
}

// The key of a final letter shared by the CSI and SS3 forms.
int letterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kF1 + (final - 'P');
    default:
      return -1;
  }
}

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

}  // namespace

int KeyDecoder::escDelayFrom(const char* value) {
  if (!value || !*value || std::strlen(value) > 5) return kDefaultEscDelayMs;
  int ms = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return kDefaultEscDelayMs;
    ms = ms * 10 + (*p - '0');
  }
  return ms <= 10000 ? ms : kDefaultEscDelayMs;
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
          if (auto b = pc::cp437::fromUnicode(codePoint_)) emit(Char(*b));
        }
      }
      return true;
    }
    utf8Needed_ = 0;  // a broken character is dropped; this byte starts afresh
  }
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

void KeyDecoder::ground(std::uint8_t byte) {
  if (utf8(byte)) return;
  switch (byte) {
    case kEsc:
      state_ = State::Esc;
      alt_ = false;
      return;
    case '\r':
      afterCr_ = true;
      [[fallthrough]];
    case '\n':
      emit(Char(pc::ascii::kEnter));
      return;
    case 0x00:
      emit(Extended(0x03));  // Ctrl+@ (Ctrl+Space) has no character on a PC
      return;
    case 0x7F:
      emit(Char(pc::ascii::kBackspace));
      return;
    default:
      emit(Char(byte));
  }
}

void KeyDecoder::emitEsc() {
  emit(Char(kEsc));
  if (alt_) emit(Char(kEsc));
  alt_ = false;
}

void KeyDecoder::toGround() {
  state_ = State::Ground;
  alt_ = false;
  length_ = 0;
}

void KeyDecoder::escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::Csi : State::Ss3;
    length_ = 0;
    return;
  }
  if (byte == kEsc) {
    // ESC ESC starts an Alt-modified sequence (rxvt); a third ESC means the
    // first was a key of its own.
    if (alt_) emit(Char(kEsc));
    alt_ = true;
    return;
  }
  if (alt_) emit(Char(kEsc));
  alt_ = false;
  if (byte == 0x7F) {
    emit(Extended(0x0E));  // Alt+Backspace
    toGround();
    return;
  }
  if (std::uint8_t s = byte < 0x80 ? altScan(byte) : 0) {
    emit(Extended(s));
    toGround();
    return;
  }
  // Esc typed just before another key.
  emit(Char(kEsc));
  toGround();
  ground(byte);
}

void KeyDecoder::csi(std::uint8_t byte) {
  if (byte < 0x20 || byte >= 0x7F) {
    // Not part of any sequence: the sequence so far is dropped and the byte
    // counts on its own (an ESC starts the next sequence).
    toGround();
    ground(byte);
    return;
  }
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
  bool digitsOnly = length_ > 0;
  for (std::size_t i = 0; i < length_; ++i)
    digitsOnly = digitsOnly && sequence_[i] >= '0' && sequence_[i] <= '9';
  if (byte >= 0x40 || (byte == '$' && digitsOnly)) {  // rxvt ends Shift+key with $
    dispatchCsi(byte);
    if (state_ != State::Paste) toGround();
    return;
  }
  if (length_ == kMaxParameters) {
    state_ = State::Overflow;
    return;
  }
  sequence_[length_++] = byte;
}

void KeyDecoder::ss3(std::uint8_t byte) {
  if (byte < 0x20 || byte >= 0x7F) {
    toGround();
    ground(byte);
    return;
  }
  if (byte >= 0x40) {
    dispatchSs3(byte);
    toGround();
    return;
  }
  if (length_ == kMaxParameters) {
    state_ = State::Overflow;
    return;
  }
  sequence_[length_++] = byte;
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

void KeyDecoder::dispatchCsi(std::uint8_t final) {
  // Private forms (<, =, >, ? first) are reports and mouse events, not keys;
  // intermediates belong to replies too.
  if (length_ > 0 && sequence_[0] >= '<') return;
  for (std::size_t i = 0; i < length_; ++i) {
    if (sequence_[i] < '0' || sequence_[i] > ';') return;
  }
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
      if (int key = tildeKey(first); key >= 0) navigation(key, modifiers);
      return;
    case '^':  // rxvt: Ctrl, Ctrl+Shift, Shift in place of ~
    case '@':
    case '$':
      if (int key = tildeKey(first); key >= 0) {
        navigation(key, 1 + (final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift));
      }
      return;
    case 'Z':
      emit(Extended(scan::kShiftTab));
      return;
    case 'u':
      otherKey(first, modifiers);
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift+arrows
      navigation(letterKey(static_cast<std::uint8_t>(final - 'a' + 'A')), 1);
      return;
    default:
      if (int key = letterKey(final); key >= 0) {
        // CSI 1;5C, and the older CSI 5C, both carry the modifier.
        int m = length_ == 0 ? 1 : parameter(1, first);
        navigation(key, m);
      }
  }
}

void KeyDecoder::dispatchSs3(std::uint8_t final) {
  for (std::size_t i = 0; i < length_; ++i) {
    if (sequence_[i] < '0' || sequence_[i] > ';') return;
  }
  // Some terminals put a modifier before the final: ESC O 5 P, ESC O 1;5P.
  int modifiers = length_ == 0 ? 1 : parameter(1, parameter(0, 1));
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      // With normal cursor keys selected, only PuTTY sends these, for Ctrl+arrows.
      navigation(letterKey(final), length_ == 0 ? 1 + kCtrl : modifiers);
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Ctrl+arrows
      navigation(letterKey(static_cast<std::uint8_t>(final - 'a' + 'A')), 1 + kCtrl);
      return;
    case 'M':
      emit(Char(pc::ascii::kEnter));  // keypad Enter
      return;
    case 'X':
      emit(Char('='));
      return;
    default:
      if (final >= 'j' && final <= 'y') {  // the keypad in application mode
        static constexpr char kKeypad[] = "*+,-./0123456789";
        emit(Char(static_cast<std::uint8_t>(kKeypad[final - 'j'])));
      } else if (int key = letterKey(final); key >= 0) {
        navigation(key, modifiers);
      }
  }
}

void KeyDecoder::navigation(int key, int modifiers) {
  int bits = modifiers > 0 ? modifiers - 1 : 0;
  bool alt = alt_ || (bits & (kAlt | kMeta)) != 0;
  bool ctrl = (bits & kCtrl) != 0;
  bool shift = (bits & kShift) != 0;
  if (key >= kF1) {
    int f = key - kF1;  // 0-11
    std::uint8_t s;
    if (f < 10) {
      s = static_cast<std::uint8_t>((alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B) + f);
    } else {
      s = static_cast<std::uint8_t>((alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85) + (f - 10));
    }
    emit(Extended(s));
    return;
  }
  emit(Extended(kNavScan[key][alt ? 2 : ctrl ? 1 : 0]));
}

void KeyDecoder::otherKey(int code, int modifiers) {
  int bits = modifiers > 0 ? modifiers - 1 : 0;
  bool alt = alt_ || (bits & (kAlt | kMeta)) != 0;
  bool ctrl = (bits & kCtrl) != 0;
  bool shift = (bits & kShift) != 0;
  if (code <= 0 || code > 0x10FFFF) return;
  if (alt) {
    if (code == 0x7F || code == 0x08) return emit(Extended(0x0E));
    if (code == '\t') return emit(Extended(0xA5));
    if (code == '\r') return emit(Extended(0x1C));
    if (code == kEsc) return emit(Extended(0x01));
    if (code < 0x80) {
      if (std::uint8_t s = altScan(static_cast<std::uint8_t>(code))) emit(Extended(s));
    }
    return;
  }
  if (ctrl) {
    if (code == '@' || code == ' ' || code == '2') return emit(Extended(0x03));
    if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= '_')) {
      return emit(Char(static_cast<std::uint8_t>(code & 0x1F)));
    }
    if (code == '\t') return emit(Extended(0x94));
    if (code == '\r') return emit(Char(0x0A));
    if (code == 0x7F || code == 0x08) return emit(Char(0x7F));
    return;
  }
  switch (code) {
    case '\t':
      return emit(shift ? Extended(scan::kShiftTab) : Char(pc::ascii::kTab));
    case '\r':
      return emit(Char(pc::ascii::kEnter));
    case kEsc:
      return emit(Char(kEsc));
    case 0x7F:
    case 0x08:
      return emit(Char(pc::ascii::kBackspace));
    default:
      if (auto b = pc::cp437::fromUnicode(static_cast<char32_t>(code))) emit(Char(*b));
  }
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

bool KeyDecoder::waiting() const { return state_ != State::Ground || utf8Needed_ > 0; }

int KeyDecoder::msUntilTimeout() const {
  if (!waiting()) return 0;
  int limit = state_ == State::Paste ? kPasteIdleMs : escDelayMs_;
  return idleMs_ >= limit ? 0 : limit - idleMs_;
}

void KeyDecoder::elapsed(int ms) {
  if (!waiting() || ms < 0) return;
  idleMs_ = idleMs_ + ms > 1'000'000 ? 1'000'000 : idleMs_ + ms;
  if (msUntilTimeout() == 0) resolveTimeout();
}

void KeyDecoder::resolveTimeout() {
  switch (state_) {
    case State::Esc:
      emitEsc();
      break;
    case State::Csi:
      // ESC [ and ESC O with nothing after them are Alt+[ and Alt+O.
      if (length_ == 0) emit(Extended(altScan('[')));
      break;
    case State::Ss3:
      if (length_ == 0) emit(Extended(altScan('O')));
      break;
    default:
      break;  // a partial sequence or character is dropped
  }
  utf8Needed_ = 0;
  pasteMatch_ = 0;
  idleMs_ = 0;
  toGround();
}

}  // namespace host::terminal
