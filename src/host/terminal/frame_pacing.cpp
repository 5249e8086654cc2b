#include "host/terminal/frame_pacing.h"

#include <algorithm>

namespace host::terminal {
namespace {

// Fewer bytes than this say nothing of the link's rate.
constexpr std::uint64_t kMeasurableBytes = 256;
// Bytes answered sooner than this beyond the round trip went into a buffer
// on the way (a terminal may read a few kilobytes at once and then take its
// time over them): that says nothing of the rate.
constexpr std::int64_t kShortestTransitNs = 2'000'000;
// How much a new measurement moves the rate: a terminal that reads in
// chunks answers in bursts of uneven size, which average out.
constexpr double kRateGain = 0.25;

}  // namespace

void FramePacing::queued(std::uint64_t start, std::uint64_t end) {
  inFlight_.push_back({start, end});
  requestedEnd_ = end;
}

bool FramePacing::requestDue(std::int64_t nowNs, std::uint64_t frameEnd) const {
  if (!asking(nowNs)) return false;
  if (!askedNs_) return inFlight_.empty();  // the first, until it goes
  return frameEnd - std::min(requestedEnd_, frameEnd) >= budget() / kRequestShare ||
         nowNs - *askedNs_ >= kRequestIntervalNs;
}

void FramePacing::wrote(std::int64_t nowNs, std::uint64_t writtenEnd) {
  for (Request& r : inFlight_) {
    if (r.went()) continue;
    if (r.end > writtenEnd) return;
    r.sentNs = nowNs;
    askedNs_ = nowNs;
    const Request& oldest = inFlight_.front();  // gone before it, or itself
    r.ontoIdleLink = &oldest == &r || !lastAnswerNs_;
    r.answeredEndThen = answeredEnd_;
    r.fewerThanBudget = r.end - std::min(answeredEnd_, r.end) < budget() - sliceBytes();
    r.lastAnswerNsThen = lastAnswerNs_.value_or(nowNs);
    r.oldestSentNsThen = oldest.sentNs;
  }
}

bool FramePacing::asking(std::int64_t nowNs) const {
  if (active_) return true;
  // Before any answer: the first frame asks (unless a question did), and
  // the frames after it while that answer may still come.
  return !answeredOnce_ &&
         (inFlight_.empty() || !inFlight_.front().went() || nowNs - inFlight_.front().sentNs < kAnswerWaitNs);
}

void FramePacing::answered(std::int64_t nowNs) {
  active_ = answeredOnce_ = true;
  silentWaits_ = 0;
  if (inFlight_.empty()) return;
  Request r = inFlight_.front();
  inFlight_.pop_front();
  if (!r.went()) r.sentNs = nowNs;  // answered before it was seen to go: it says nothing
  answeredEnd_ = std::max(answeredEnd_, r.end);
  const std::int64_t took = nowNs - r.sentNs;
  roundTripNs_ = roundTripNs_ ? std::min(*roundTripNs_, took) : took;
  takeRate(r, nowNs);
  lastAnswerNs_ = nowNs;
}

void FramePacing::takeRate(const Request& r, std::int64_t nowNs) {
  double sample;
  if (r.ontoIdleLink) {
    const std::uint64_t bytes = r.end - r.start;
    const std::int64_t transit = nowNs - r.sentNs - *roundTripNs_;
    if (bytes < kMeasurableBytes || transit < kShortestTransitNs) return;
    sample = static_cast<double>(bytes) * 1e9 / static_cast<double>(transit);
  } else {
    // Everything answered since this request went, over the time since the
    // answer before it came or, if the link was idle then, since the oldest
    // request on its way could first be answered.
    const std::uint64_t bytes = r.end - std::min(r.answeredEndThen, r.end);
    const std::int64_t since = std::max(r.lastAnswerNsThen, r.oldestSentNsThen + *roundTripNs_);
    const std::int64_t interval = nowNs - since;
    if (bytes < kMeasurableBytes || interval < kShortestTransitNs) return;
    sample = static_cast<double>(bytes) * 1e9 / static_cast<double>(interval);
  }
  // A link that had less on it than the budget carried only what the
  // program had to send: that it was not faster says nothing.
  if (r.fewerThanBudget && sample < rate_.value_or(kUnmeasuredRate)) return;
  rate_ = rate_ ? *rate_ + (sample - *rate_) * kRateGain : sample;
}

void FramePacing::cut(std::uint64_t end) {
  while (!inFlight_.empty() && inFlight_.back().end > end) inFlight_.pop_back();
}

std::int64_t FramePacing::lateNs() const { return std::max(kLateNs, roundTripNs_.value_or(0) / 4); }

std::uint64_t FramePacing::budget() const {
  if (!roundTripNs_) return kUnmeasuredBudget;
  const std::int64_t queue = std::max(kQueueNs, *roundTripNs_ / 4);
  // Until the rate shows, the link is taken for a slow one: over a short
  // round trip that costs little, over a long one the round trip decides.
  const double rate = rate_.value_or(kUnmeasuredRate);
  const double carried = rate * static_cast<double>(*roundTripNs_ + queue) / 1e9;
  return std::clamp(static_cast<std::uint64_t>(carried), kMinBudget, rate_ ? kMaxBudget : kUnmeasuredBudget);
}

bool FramePacing::waiting(std::int64_t nowNs, std::uint64_t bytesEnd) const {
  if (!active_ || inFlight_.empty() || !inFlight_.front().went()) return false;
  const std::int64_t age = nowNs - inFlight_.front().sentNs;
  if (age >= kAnswerWaitNs) return false;
  if (bytesEnd - std::min(answeredEnd_, bytesEnd) >= budget()) return true;
  return roundTripNs_ && age > *roundTripNs_ + lateNs();
}

bool FramePacing::mayWrite(std::int64_t nowNs, std::uint64_t bytesEnd) {
  if (waiting(nowNs, bytesEnd)) return false;
  if (active_ && !inFlight_.empty() && inFlight_.front().went() &&
      nowNs - inFlight_.front().sentNs >= kAnswerWaitNs) {
    // Given up on, and forgotten: an answer lost on the way would otherwise
    // make every later one count for the frame before it.
    answeredEnd_ = std::max(answeredEnd_, inFlight_.back().end);
    inFlight_.clear();
    if (++silentWaits_ >= kSilentWaits) active_ = false;
  }
  return true;
}

std::optional<std::int64_t> FramePacing::waitEndsAt() const {
  if (!active_ || inFlight_.empty() || !inFlight_.front().went()) return std::nullopt;
  return inFlight_.front().sentNs + kAnswerWaitNs;
}

std::optional<std::uint64_t> FramePacing::writeLimit(std::int64_t nowNs) const {
  if (!active_ || inFlight_.empty()) return std::nullopt;
  const Request& oldest = inFlight_.front();
  if (oldest.went() && nowNs - oldest.sentNs >= kAnswerWaitNs) return std::nullopt;
  // Requests go whole: one cut short would be answered only once the rest
  // of it goes, which may wait for that very answer.
  const std::uint64_t room = answeredEnd_ + budget();
  bool onItsWay = false;
  for (const Request& r : inFlight_) {
    if (!r.went() && r.end > room) return onItsWay ? r.start : r.end;
    onItsWay = true;
  }
  return room;
}

std::optional<std::int64_t> FramePacing::exitWaitUntil(std::int64_t nowNs) const {
  // Only what went can be answered.
  auto newest = std::find_if(inFlight_.rbegin(), inFlight_.rend(), [](const Request& r) { return r.went(); });
  if (newest == inFlight_.rend()) return std::nullopt;
  // A terminal that has answered nothing yet has that long from the
  // question on; after that it is taken for one that answers nothing.
  const std::int64_t until = roundTripNs_ ? newest->sentNs + *roundTripNs_ + lateNs()
                                          : inFlight_.front().sentNs + kLongestExitWaitNs;
  return std::min(until, nowNs + kLongestExitWaitNs);
}

}  // namespace host::terminal
