// Terminal input to PC keystrokes. A push parser: bytes go in with feed(),
// the passing of time with elapsed(), keys come out with takeKey(). It reads
// nothing and keeps no clock, so its tests are tables of bytes.
//
// It understands what xterm, VTE, kitty, alacritty, foot, rxvt-unicode,
// tmux, screen, PuTTY and the Linux console send for the keys the program
// knows (CSI and SS3 forms, CSI n ~ forms, modifier parameters, the Linux
// console's ESC [ [ A), turns UTF-8 into code page 437 and types a bracketed
// paste as its characters. It assumes normal (not application) cursor keys,
// which the host selects, so SS3 arrows are PuTTY's Ctrl+arrows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "pc/key_codes.h"

namespace host::terminal {

class KeyDecoder {
 public:
  static constexpr int kDefaultEscDelayMs = 40;
  // No escape sequence is kept beyond this many bytes, ESC included.
  static constexpr std::size_t kMaxSequence = 64;
  // A paste that stops arriving for this long is taken as ended, so a lost
  // end marker cannot swallow Enter for good.
  static constexpr int kPasteIdleMs = 2000;

  explicit KeyDecoder(int escDelayMs = kDefaultEscDelayMs) : escDelayMs_(escDelayMs) {}

  // The wait for a lone Esc: ESCDELAY in milliseconds when it is a number
  // from 0 to 10000, else the default.
  static int escDelayFrom(const char* value);

  // Input from an ANSI-BBS terminal (SyncTERM): its bytes are code page
  // 437, not UTF-8, and DEL is its Del key (its Backspace sends BS).
  void setCp437Input(bool on) { cp437_ = on; }

  void feed(std::uint8_t byte);
  void feed(std::string_view bytes) {
    for (char c : bytes) feed(static_cast<std::uint8_t>(c));
  }
  // ms milliseconds passed without input since the last feed() or elapsed().
  void elapsed(int ms);

  // True while a partial sequence is held that time alone will resolve.
  bool waiting() const;
  // Idle milliseconds still needed before that happens (0 when not waiting).
  int msUntilTimeout() const;

  bool hasKey() const { return !keys_.empty(); }
  pc::Key takeKey() {
    pc::Key k = keys_.front();
    keys_.pop_front();
    return k;
  }

 private:
  enum class State { Ground, Esc, Csi, CsiLinux, Ss3, Overflow, Paste };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void paste(std::uint8_t byte);
  // UTF-8 shared by typing and pasting: true when the byte was taken.
  bool utf8(std::uint8_t byte);
  // A byte no sequence can hold ends the one being read: true when so.
  bool breaksSequence(std::uint8_t byte);
  void collect(std::uint8_t byte);  // a parameter or intermediate byte
  bool plainParameters() const;     // digits and separators only
  int letterModifiers() const;
  void dispatchCsi(std::uint8_t final);
  void dispatchSs3(std::uint8_t final);
  void navigation(int key, int modifiers);
  void otherKey(int code, int modifiers);
  void resolveTimeout();
  void emit(pc::Key key) { keys_.push_back(key); }
  void emitEsc();
  void toGround();
  int parameter(int index, int fallback) const;

  int escDelayMs_;
  State state_ = State::Ground;
  bool alt_ = false;           // ESC ESC: the sequence that follows carries Alt
  bool afterCr_ = false;       // an LF straight after a CR is the same Enter
  bool cp437_ = false;         // input from an ANSI-BBS terminal
  bool altCharacter_ = false;  // the character being read came with Alt: dropped
  int idleMs_ = 0;
  std::array<std::uint8_t, kMaxSequence> sequence_{};  // parameter and intermediate bytes
  std::size_t length_ = 0;
  char32_t codePoint_ = 0;
  int utf8Needed_ = 0;
  char32_t utf8Minimum_ = 0;
  std::size_t pasteMatch_ = 0;  // bytes of the end marker seen so far
  std::deque<pc::Key> keys_;
};

}  // namespace host::terminal
