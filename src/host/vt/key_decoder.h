// What a terminal sends, as PC keystrokes and as the terminal's answers to
// questions asked of it. A push parser: bytes go in with feed(), the
// passing of time with elapsed(), keys come out with takeKey() and answers
// with takeAnswer(). It reads nothing and keeps no clock, so its tests are
// tables of bytes.
//
// It understands what xterm, VTE, kitty, alacritty, foot, rxvt-unicode,
// tmux, screen, PuTTY and the Linux console send for the keys the program
// knows (CSI and SS3 forms, CSI n ~ forms, modifier parameters, the Linux
// console's ESC [ [ A), turns UTF-8 into code page 437 and types a bracketed
// paste as its characters. It assumes normal (not application) cursor keys,
// which the host selects, so SS3 arrows are PuTTY's Ctrl+arrows.
//
// Answers are CSI reports with a private marker (DA1's ESC [ ? 62 ; 22 c,
// CTerm's ESC [ = 67 ; 84 ; ... c) and, while colours were asked for and
// not all answered, OSC 4 colours (ESC ] 4 ; n ; rgb:... BEL or ST). The
// 8-bit controls CSI (9Bh), OSC (9Dh) and ST (9Ch) count as their 7-bit
// forms; outside an answer 9Dh and 9Ch are no key. An Esc key pressed just
// before an answer arrives (ESC, then the answer's own ESC or 8-bit
// introducer, within the Esc delay) is the Esc key and then the answer:
// never Alt on the answer, which would lose the Esc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "pc/key_codes.h"

namespace host::vt {

// One answer as the terminal sent it.
struct TerminalAnswer {
  enum class Kind { Csi, Osc };
  Kind kind;
  // CSI: the parameters with their private marker, the intermediates and
  // the final byte ("?62;22c"). OSC: the text between the introducer and
  // the terminator ("4;1;rgb:cdcd/0000/0000").
  std::string body;
  friend bool operator==(const TerminalAnswer&, const TerminalAnswer&) = default;
};

class KeyDecoder {
 public:
  static constexpr int kDefaultEscDelayMs = 40;
  // No escape sequence is kept beyond this many bytes, ESC included.
  static constexpr std::size_t kMaxSequence = 64;
  // A paste that stops arriving for this long is taken as ended, so a lost
  // end marker cannot swallow Enter for good.
  static constexpr int kPasteIdleMs = 2000;
  // An answer that has begun waits this long for its next byte (a slow
  // link may split it) before what came is dropped, never typed. So does
  // what can only begin one: 9Bh or 9Dh, ESC ] 4 while colours are due,
  // ESC [ while a report is due.
  static constexpr int kAnswerIdleMs = 500;
  // An answer longer than this is dropped; an OSC string is read to its end
  // up to kLongestString bytes, after which what follows is keys again.
  static constexpr std::size_t kLongestAnswer = kMaxSequence - 3;
  static constexpr std::size_t kLongestString = 256;

  explicit KeyDecoder(int escDelayMs = kDefaultEscDelayMs) : escDelayMs_(escDelayMs) {}

  // The wait for a lone Esc: ESCDELAY in milliseconds when it is a number
  // from 0 to 10000, else the fallback.
  static int escDelayFrom(const char* value, int fallback = kDefaultEscDelayMs);

  // Input from a caller of a BBS (a door, or TERM naming an ANSI-BBS
  // terminal): bytes beyond ASCII are code page 437, except where they are
  // well-formed UTF-8 (a board passes a UTF-8 terminal's typing through as
  // it comes), which is read as the character it encodes.
  void setCp437Input(bool on) { cp437_ = on; }
  // The terminal said it is CTerm (SyncTERM): what it types is code page
  // 437 alone, and DEL is its Del key (its Backspace sends BS). Elsewhere
  // DEL is Backspace, as the telnet clients of xterm and PuTTY send it.
  void setCtermKeys(bool on) { cterm_ = on; }
  // CTerm's DoorWay mode is on: it sends each extended key as the PC's own
  // pair, NUL and the scan code. Off, NUL alone is Ctrl+Space.
  void setDoorwayKeys(bool on) {
    doorway_ = on;
    nulHeld_ = nulHeld_ && on;
  }

  void feed(std::uint8_t byte);
  void feed(std::string_view bytes) {
    for (char c : bytes) feed(static_cast<std::uint8_t>(c));
  }
  // ms milliseconds passed without input since the last feed() or elapsed().
  void elapsed(int ms);

  // While set, an ESC ] (or 9Dh) followed by "4;", the colour's index and
  // ";" starts a colour answer; anything else after it is Alt+] and keys.
  // Unset, ESC ] is always Alt+].
  void expectColours(bool expect) { expectColours_ = expect; }
  // While set, a CSI report (the answer to DA1) is due, so an ESC [ that
  // stops there waits as an answer does before it is taken for Alt+[.
  void expectReport(bool expect) { expectReport_ = expect; }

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
  bool hasAnswer() const { return !answers_.empty(); }
  TerminalAnswer takeAnswer() {
    TerminalAnswer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }

 private:
  // OscStart: the introducer and what may begin a colour answer;
  // Osc: inside an answer's text; OscEsc: an ESC in it, maybe ST's first.
  enum class State { Ground, Esc, Csi, CsiLinux, Ss3, Overflow, Paste, OscStart, Osc, OscEsc };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void paste(std::uint8_t byte);
  void oscStart(std::uint8_t byte);
  void osc(std::uint8_t byte);
  // Starts what an introducer byte (7-bit after ESC, or 8-bit) begins.
  void startCsi(bool sevenBit);
  void startOsc(bool sevenBit);
  // What was held of a colour answer's beginning was none: keys again.
  void notAnAnswer();
  // An answer began after ESC ESC: the first ESC comes out as the Esc key.
  void escKeyBeforeAnswer();
  void finishOsc();
  bool privateCsi() const { return length_ > 0 && sequence_[0] >= '<' && sequence_[0] <= '?'; }
  // UTF-8 shared by typing and pasting: true when the byte was taken.
  bool utf8(std::uint8_t byte);
  // A BBS caller's byte beyond ASCII, or one after such: true when taken.
  bool bbsByte(std::uint8_t byte);
  // What was held as the start of a UTF-8 character was none: code page
  // 437 bytes after all.
  void releaseHeld();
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
  bool cterm_ = false;         // CTerm's keys: DEL is Del, no UTF-8
  bool doorway_ = false;       // NUL and a scan code are one key
  bool nulHeld_ = false;       // a NUL came under DoorWay: its scan code follows
  // A BBS caller's bytes that may begin a UTF-8 character, until it is
  // whole or turns out to be none.
  std::array<std::uint8_t, 4> held_{};
  std::size_t heldLength_ = 0, heldNeeded_ = 0;
  int idleMs_ = 0;
  std::array<std::uint8_t, kMaxSequence> sequence_{};  // parameter and intermediate bytes
  std::size_t length_ = 0;
  char32_t codePoint_ = 0;
  int utf8Needed_ = 0;
  char32_t utf8Minimum_ = 0;
  std::size_t pasteMatch_ = 0;  // bytes of the end marker seen so far
  bool expectColours_ = false;
  bool expectReport_ = false;
  // The CSI or OSC began with ESC [ or ESC ], which alone are Alt+[ and
  // Alt+]; 9Bh and 9Dh alone are no key.
  bool sevenBit_ = false;
  bool reportDue_ = false;    // expectReport_ as the CSI began
  bool oscTooLong_ = false;   // the answer outgrew kLongestAnswer: it is dropped
  std::size_t oscBytes_ = 0;  // bytes of the string read so far
  std::deque<pc::Key> keys_;
  std::deque<TerminalAnswer> answers_;
};

}  // namespace host::vt
