// Asks a terminal for its colours 0-15 and makes sense of its answers. The
// question is sixteen OSC 4 queries and then a DA1 request: every terminal
// answers DA1, and after the colours it knows, so its answer ends the wait.
// The answers themselves are read by the key decoder, which hands them here
// (TerminalAnswer); the probe only interprets them. The DA1 answers that
// pace the frames are the host's (FramePacing); the probe notes only that
// its own question's came.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/vt/key_decoder.h"

namespace host::vt {

class PaletteProbe {
 public:
  // The longest colour kept: "rgb:" and four hex digits a channel.
  static constexpr std::size_t kLongestColour = 18;
  // So the most that puts the answered colours back (Renderer::paletteRestore)
  // can be: OSC 4, sixteen ";index;colour", BEL. What gives the terminal
  // back at a signal is prepared with room for this.
  static constexpr std::size_t kLongestRestore = 3 + 16 * (4 + kLongestColour) + 1;

  // The bytes that ask.
  static std::string question();
  // What a code page 437 terminal is asked instead: CTerm reports no
  // colours (and takes BEL in no string), but tells with CTDA whether its
  // palette may be set; then DA1, as the fence.
  static std::string cp437Question();

  // One answer the terminal sent; those that are not for the probe are
  // left alone.
  void take(const TerminalAnswer& answer);

  // The DA1 answer came: nothing more will.
  bool fenced() const { return fenced_; }
  static constexpr std::string_view kFence = "\x1b[c";
  // Whether an answer is a DA1 answer, as VT terminals (ESC [ ? ... c) and
  // CTerm (ESC [ = ... c) give it.
  static bool deviceAttributes(const TerminalAnswer& answer);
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
  void takeColour(std::string_view body);

  bool fenced_ = false;
  bool cterm_ = false, paletteSettable_ = false;
  std::array<std::optional<std::string>, 16> answers_;
};

}  // namespace host::vt
