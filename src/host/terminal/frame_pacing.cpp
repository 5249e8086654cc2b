#include "host/terminal/frame_pacing.h"

#include <algorithm>

namespace host::terminal {
namespace {

// A frame smaller than this says nothing of the link's rate; one whose
// transit is shorter than the clock's use can tell is taken as this long,
// which makes the rate a lower bound.
constexpr std::uint64_t kMeasurableBytes = 256;
constexpr std::int64_t kShortestTransitNs = 2'000'000;

}  // namespace

void FramePacing::sent(std::int64_t nowNs, std::uint64_t start, std::uint64_t end) {
  inFlight_.push_back({nowNs, start, end});
}

bool FramePacing::asking(std::int64_t nowNs) const {
  if (active_) return true;
  return !answeredOnce_ && !inFlight_.empty() && nowNs - inFlight_.front().sentNs < kAnswerWaitNs;
}

void FramePacing::answered(std::int64_t nowNs) {
  active_ = answeredOnce_ = true;
  silentWaits_ = 0;
  if (inFlight_.empty()) return;
  const Request r = inFlight_.front();
  inFlight_.pop_front();
  answeredEnd_ = std::max(answeredEnd_, r.end);
  const std::int64_t took = nowNs - r.sentNs;
  roundTripNs_ = roundTripNs_ ? std::min(*roundTripNs_, took) : took;
  const std::uint64_t bytes = r.end - r.start;
  if (bytes < kMeasurableBytes) return;
  // A frame that queued behind others took longer and shows a lower rate:
  // the highest of the recent ones is the link's.
  const std::int64_t transit = std::max(took - *roundTripNs_, kShortestTransitNs);
  const double sample = static_cast<double>(bytes) * 1e9 / static_cast<double>(transit);
  rate_ = rate_ ? std::max(*rate_ * 0.9, sample) : sample;
}

void FramePacing::cut(std::uint64_t end) {
  while (!inFlight_.empty() && inFlight_.back().end > end) inFlight_.pop_back();
}

std::int64_t FramePacing::lateNs() const { return std::max(kLateNs, roundTripNs_.value_or(0) / 4); }

std::uint64_t FramePacing::budget() const {
  if (!rate_ || !roundTripNs_) return kUnmeasuredBudget;
  const double carried = *rate_ * static_cast<double>(*roundTripNs_ + lateNs()) / 1e9;
  return std::clamp(static_cast<std::uint64_t>(carried), kMinBudget, kMaxBudget);
}

bool FramePacing::waiting(std::int64_t nowNs, std::uint64_t bytesEnd) const {
  if (!active_ || inFlight_.empty()) return false;
  const std::int64_t age = nowNs - inFlight_.front().sentNs;
  if (age >= kAnswerWaitNs) return false;
  if (bytesEnd - std::min(answeredEnd_, bytesEnd) >= budget()) return true;
  return roundTripNs_ && age > *roundTripNs_ + lateNs();
}

bool FramePacing::mayWrite(std::int64_t nowNs, std::uint64_t bytesEnd) {
  if (waiting(nowNs, bytesEnd)) return false;
  if (active_ && !inFlight_.empty() && nowNs - inFlight_.front().sentNs >= kAnswerWaitNs) {
    // Given up on, and forgotten: an answer lost on the way would otherwise
    // make every later one count for the frame before it.
    answeredEnd_ = std::max(answeredEnd_, inFlight_.back().end);
    inFlight_.clear();
    if (++silentWaits_ >= kSilentWaits) active_ = false;
  }
  return true;
}

std::optional<std::int64_t> FramePacing::waitEndsAt() const {
  if (!active_ || inFlight_.empty()) return std::nullopt;
  return inFlight_.front().sentNs + kAnswerWaitNs;
}

std::optional<std::int64_t> FramePacing::exitWaitUntil(std::int64_t nowNs) const {
  if (inFlight_.empty()) return std::nullopt;
  // A terminal that has answered nothing yet has that long from the
  // question on; after that it is taken for one that answers nothing.
  const std::int64_t until = roundTripNs_ ? inFlight_.back().sentNs + *roundTripNs_ + lateNs()
                                          : inFlight_.front().sentNs + kLongestExitWaitNs;
  return std::min(until, nowNs + kLongestExitWaitNs);
}

}  // namespace host::terminal
