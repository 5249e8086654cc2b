// How many frames may be on their way to a terminal that answers DA1.
// Each frame is followed by a DA1 request; its answer says that the
// terminal has shown the frame. While the bytes unanswered stay under a
// budget and the oldest unanswered frame is no older than the round trip
// the link has shown, frames keep going: a fade made of small frames flows
// at its own pace over a long round trip, and a key's echo is not held back
// behind a frame's answer. A frame larger than the budget fills it alone, so
// large frames go one at a time and a slow link never queues stale ones.
//
// The budget is what the link carries in one round trip (its rate times the
// round trip, both measured on the answers), at least kMinBudget and at most
// kMaxBudget; kUnmeasuredBudget until the rate is known. The round trip is
// the shortest seen from a request to its answer; a frame's answer comes a
// round trip plus the frame's own time on the link later, which gives the
// rate (lower for a frame that queued behind others: the highest recent one
// counts).
//
// No I/O: the host tells it what it sent, what was answered and the time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace host::terminal {

class FramePacing {
 public:
  static constexpr std::uint64_t kMinBudget = 4 * 1024;
  static constexpr std::uint64_t kMaxBudget = 64 * 1024;
  // Until a frame shows the rate: enough for a new screen and the fade
  // steps around it, while the round trip bounds what may queue.
  static constexpr std::uint64_t kUnmeasuredBudget = 16 * 1024;
  // No frame waits longer than this for an answer; the next one waits again.
  static constexpr std::int64_t kAnswerWaitNs = 2'000'000'000;
  // After this many waits in a row that ran out with no answer at all, the
  // terminal is taken to answer no more, until an answer comes after all.
  static constexpr int kSilentWaits = 3;
  // How much later than the round trip the oldest answer may be before the
  // link counts as queueing: the larger of this and a quarter round trip.
  static constexpr std::int64_t kLateNs = 20'000'000;
  // The longest an exit waits for answers still due.
  static constexpr std::int64_t kLongestExitWaitNs = 1'000'000'000;

  // Forgets everything: a new terminal, or the same one taken again.
  void reset() { *this = FramePacing{}; }

  // A frame from stream position start went out at nowNs, followed by a
  // request that ends at end.
  void sent(std::int64_t nowNs, std::uint64_t start, std::uint64_t end);
  // One answer came at nowNs.
  void answered(std::int64_t nowNs);
  // The bytes from stream position end on were never sent: the requests
  // among them will not be answered.
  void cut(std::uint64_t end);

  // Whether the terminal has answered, so that frames wait for answers.
  bool active() const { return active_; }
  // Whether frames are followed by requests: once the terminal answers,
  // and while the first answer may still come.
  bool asking(std::int64_t nowNs) const;
  // Whether a new frame may go now; bytesEnd is the stream position after
  // everything written so far. A wait that ran out gives up on what is
  // unanswered (the next frame waits again); an answer that comes after all
  // counts for the oldest request still waited for.
  bool mayWrite(std::int64_t nowNs, std::uint64_t bytesEnd);
  // Whether a frame would wait now for an answer (and the wait has not run out).
  bool waiting(std::int64_t nowNs, std::uint64_t bytesEnd) const;
  // When the wait for the oldest answer runs out; none when nothing is waited for.
  std::optional<std::int64_t> waitEndsAt() const;
  // Until when the exit waits for answers still due, so that none reaches
  // the shell: a round trip after the newest request; while nothing has
  // been answered, the longest exit wait from the first (a terminal silent
  // for longer answers nothing); none when nothing is due.
  std::optional<std::int64_t> exitWaitUntil(std::int64_t nowNs) const;
  // Whether an answer may still come: a request sent less than
  // kAnswerWaitNs ago is unanswered.
  bool answerDue(std::int64_t nowNs) const {
    return !inFlight_.empty() && nowNs - inFlight_.back().sentNs < kAnswerWaitNs;
  }

  std::optional<std::int64_t> roundTripNs() const { return roundTripNs_; }
  // Bytes a second, once measured.
  std::optional<double> rate() const { return rate_; }
  std::uint64_t budget() const;
  std::size_t unanswered() const { return inFlight_.size(); }

 private:
  struct Request {
    std::int64_t sentNs;
    std::uint64_t start, end;  // the frame's bytes and the request itself
  };
  std::int64_t lateNs() const;

  std::deque<Request> inFlight_;
  std::uint64_t answeredEnd_ = 0;
  bool active_ = false;
  bool answeredOnce_ = false;
  int silentWaits_ = 0;
  std::optional<std::int64_t> roundTripNs_;
  std::optional<double> rate_;
};

}  // namespace host::terminal
