// What a terminal sends, as a host takes it in: the decoder, the clock its
// waits run on, and the keys that wait for the program. The terminal's
// answers go to a handler as each one ends, so that the handler can say
// what it expects next before the following byte is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "host/vt/key_decoder.h"
#include "pc/key_codes.h"

namespace host::vt {

class TerminalInput {
 public:
  // Type-ahead beyond this is dropped.
  static constexpr std::size_t kMaxQueuedKeys = 4096;

  explicit TerminalInput(int escDelayMs = KeyDecoder::kDefaultEscDelayMs) : decoder_(escDelayMs) {}

  void onAnswer(std::function<void(const TerminalAnswer&)> handler) { answerHandler_ = std::move(handler); }
  void expectColours(bool expect) { decoder_.expectColours(expect); }
  void expectReport(bool expect) { decoder_.expectReport(expect); }
  void setCp437Input(bool on) { decoder_.setCp437Input(on); }
  void setCtermKeys(bool on) { decoder_.setCtermKeys(on); }
  void setDoorwayKeys(bool on) { decoder_.setDoorwayKeys(on); }
  // While false (the window is too small to show the screen), keys are
  // thrown away as they come instead of being applied blind later.
  void takeKeys(bool take) { takeKeys_ = take; }

  // Bytes read at nowNs (a monotonic clock in nanoseconds).
  void feed(std::string_view bytes, std::int64_t nowNs);
  // Nothing came up to nowNs: what time alone resolves (a lone Esc) comes
  // out. Called only once a look at the terminal found nothing to read,
  // since bytes that waited unread may have come long before.
  void advance(std::int64_t nowNs);
  // Nanoseconds from nowNs until time alone resolves what is held; -1 when
  // nothing is held.
  std::int64_t untilResolvedNs(std::int64_t nowNs) const;

  bool hasKey() const { return !keys_.empty(); }
  pc::Key takeKey() {
    pc::Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  // Drops the keys that wait; a sequence half read stays.
  void clear() { keys_.clear(); }

 private:
  void drain();

  KeyDecoder decoder_;
  std::function<void(const TerminalAnswer&)> answerHandler_;
  bool takeKeys_ = true;
  std::deque<pc::Key> keys_;
  std::int64_t markNs_ = 0;  // up to when the decoder has been told the time
};

}  // namespace host::vt
