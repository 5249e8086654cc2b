#include "host/vt/terminal_input.h"

#include <algorithm>

namespace host::vt {

void TerminalInput::drain() {
  while (decoder_.hasKey()) {
    pc::Key k = decoder_.takeKey();
    if (takeKeys_ && keys_.size() < kMaxQueuedKeys) keys_.push_back(k);
  }
  while (decoder_.hasAnswer()) {
    TerminalAnswer answer = decoder_.takeAnswer();
    if (answerHandler_) answerHandler_(answer);
  }
}

void TerminalInput::feed(std::string_view bytes, std::int64_t nowNs) {
  for (char c : bytes) {
    decoder_.feed(static_cast<std::uint8_t>(c));
    if (decoder_.hasAnswer()) drain();
  }
  markNs_ = nowNs;
  drain();
}

void TerminalInput::advance(std::int64_t nowNs) {
  std::int64_t ms = (nowNs - markNs_) / 1'000'000;
  if (ms > 0) {
    decoder_.elapsed(static_cast<int>(std::min<std::int64_t>(ms, 1'000'000)));
    markNs_ += ms * 1'000'000;
  }
  drain();
}

std::int64_t TerminalInput::untilResolvedNs(std::int64_t nowNs) const {
  if (!decoder_.waiting()) return -1;
  std::int64_t left = std::int64_t{decoder_.msUntilTimeout()} * 1'000'000 - (nowNs - markNs_);
  return std::max<std::int64_t>(left, 0);
}

}  // namespace host::vt
