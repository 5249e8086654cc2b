// Asks a terminal for its colours 0-15 and reads the answers. The question
// is sixteen OSC 4 queries and then a DA1 request: every terminal answers
// DA1, and after the colours it knows, so its answer ends the wait. A push
// parser with no I/O of its own: the host feeds it what it reads, and it
// passes on what is not an answer (keys typed meanwhile) untouched. It goes
// on taking DA1 answers out of the input for as long as the host asks.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace host::terminal {

class PaletteProbe {
 public:
  // Longer than this, what looked like an answer is taken for keys.
  static constexpr std::size_t kLongestAnswer = 128;

  // The bytes that ask.
  static std::string question();
  // What a code page 437 terminal is asked instead: CTerm reports no
  // colours (and takes BEL in no string), but tells with CTDA whether its
  // palette may be set; then DA1, as the fence.
  static std::string cp437Question();

  // Takes bytes read from the terminal; appends to keys what is no answer.
  // An answer split across reads is held until its end comes.
  void feed(std::string_view bytes, std::string& keys);
  // Gives up on what is held (the terminal said no more): it goes to keys.
  void release(std::string& keys);
  // True when only a lone Esc is held, which may well be the Esc key.
  bool holdingLoneEsc() const { return held_ == "\x1b"; }

  // The DA1 answer came: nothing more will.
  bool fenced() const { return fences_ > 0; }
  // DA1 answers so far: the host asks again after frames, to know when the
  // terminal has shown them.
  long fences() const { return fences_; }
  static constexpr std::string_view kFence = "\x1b[c";
  static constexpr std::string_view kCtda = "\x1b[<c";
  // Every colour 0-15 was answered.
  bool complete() const;
  // The DA1 answer was CTerm's (CSI = 67;84;101;114;109;... c).
  bool cterm() const { return cterm_; }
  // CTerm's CTDA answer (CSI < 0 ; ... c) says its palette may be set.
  bool paletteSettable() const { return paletteSettable_; }
  // The colours as answered (such as "rgb:ffff/0000/0000"), by ANSI index.
  const std::array<std::optional<std::string>, 16>& answers() const { return answers_; }

 private:
  enum class State { Text, Esc, Osc, OscEsc, Csi };
  void finishOsc();
  void finishCsi();
  void pass(std::string& keys);
  void text(char c, std::string& keys);

  State state_ = State::Text;
  std::string held_;
  long fences_ = 0;
  bool cterm_ = false, paletteSettable_ = false;
  std::array<std::optional<std::string>, 16> answers_;
};

}  // namespace host::terminal
