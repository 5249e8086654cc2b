// A host for tests, fuzzing and benchmarks: keys come from a script, time is
// virtual (a pause advances the clock at once), and every presented frame is
// logged with the time it was shown. A script that runs out of keys while the
// program waits for one throws ScriptExhausted with a dump of the screen, so
// a test fails instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"

namespace host::headless {

struct ScriptedKey {
  pc::Key key;
  std::optional<std::uint64_t> at;  // virtual time before which the key is not there
};

struct LoggedFrame {
  std::uint64_t at = 0;
  pc::Frame frame;
};

class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessHost : public pc::Host {
 public:
  HeadlessHost() = default;

  // --- the script ---
  HeadlessHost& key(pc::Key k);
  HeadlessHost& keyAt(std::uint64_t at, pc::Key k);
  // Each byte of text as a plain key; "\r" is Enter.
  HeadlessHost& type(std::string_view text);
  HeadlessHost& enter() { return key(pc::Char(0x0D)); }
  HeadlessHost& extended(std::uint8_t scan) { return key(pc::Extended(scan)); }
  std::size_t keysLeft() const { return keys_.size(); }
  // Requests a break once the virtual clock reaches the time (or at once).
  void requestBreakAt(std::uint64_t at) { breakAt_ = at; }
  // Keeps the frame log (and the focus log) from growing in long runs
  // (fuzzing, benchmarks).
  void setFrameLogLimit(std::size_t limit) { frameLogLimit_ = limit; }

  // --- what happened ---
  const std::vector<LoggedFrame>& frames() const { return frames_; }
  std::size_t presentCount() const { return presentCount_; }
  std::uint64_t now() const { return now_; }
  int beeps() const { return beeps_; }
  // Each focus hint as it would be spoken (pc::spokenText), in order.
  const std::vector<std::string>& focusLog() const { return focusLog_; }
  // The last presented frame, as the user saw it.
  const pc::Frame& lastFrame() const { return last_; }

  // --- pc::Host ---
  void present(const pc::Frame& frame) override;
  bool keyAvailable() override;
  pc::Key waitKey() override;
  void flushKeys() override { keys_.clear(); }
  void sleepFor(std::uint32_t ms) override;
  bool breakRequested() override;
  void beep() override { ++beeps_; }
  std::uint64_t nowMs() override { return now_; }
  void focus(const pc::FocusHint& hint) override {
    if (focusLog_.size() < frameLogLimit_) focusLog_.push_back(pc::spokenText(hint));
  }

 private:
  [[noreturn]] void exhausted(const char* where);

  std::deque<ScriptedKey> keys_;
  std::vector<LoggedFrame> frames_;
  std::size_t frameLogLimit_ = 100000;
  std::size_t presentCount_ = 0;
  pc::Frame last_;
  std::uint64_t now_ = 0;
  std::optional<std::uint64_t> breakAt_;
  int beeps_ = 0;
  std::vector<std::string> focusLog_;
  bool sleptSincePoll_ = true;
  std::uint64_t emptyPolls_ = 0;
  std::uint64_t lastKeyTime_ = 0;
};

// The screen as 25 rows of text (CP437 glyphs as UTF-8, trailing blanks kept).
std::vector<std::string> screenRows(const pc::Frame& frame);
std::string screenDump(const pc::Frame& frame);
// The text of columns from..to (1-based, inclusive) of one row, as CP437 bytes.
std::string rowText(const pc::Frame& frame, int row, int fromColumn = 1, int toColumn = 80);

}  // namespace host::headless
