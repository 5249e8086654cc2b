// How much may be on its way to a terminal that answers DA1. Frames are
// followed by a DA1 request (a large frame by one after each slice of it);
// its answer says that the terminal has read that far. While the bytes
// unanswered stay under a budget and the oldest unanswered request is no
// older than the round trip the link has shown, bytes keep going: a fade
// made of small frames flows at its own pace over a long round trip, and a
// key's echo is not held back behind a frame's answer. What is beyond the
// budget waits in the program, not in the link, so a slow link never queues
// stale frames and an exit waits for little.
//
// The budget is what the link carries in one round trip plus a short queue
// (its rate times the round trip and kQueueNs or a quarter round trip, both
// measured on the answers), at least kMinBudget and at most kMaxBudget;
// until the rate is known, that of a slow link (kUnmeasuredRate), at most
// kUnmeasuredBudget. The round trip is the shortest seen from a request to
// its answer. The rate is what was answered over the time it took: for a
// request sent onto an idle link, its own bytes over its answer's delay
// beyond the round trip; for one sent behind others,
// everything answered since the answer before it was sent, over the time
// since then (answers that come in bursts, as a terminal reads in chunks,
// then count over the whole interval), smoothed over the recent ones. A
// measurement taken while less than the budget was on its way may raise
// the rate (or the slow one assumed until then) but never lowers it: the
// link carried only what there was.
//
// No I/O: the host tells it what it queued, what went, what was answered
// and the time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace host::terminal {

class FramePacing {
 public:
  static constexpr std::uint64_t kMinBudget = 2 * 1024;
  static constexpr std::uint64_t kMaxBudget = 64 * 1024;
  // Until the answers show the rate, the link counts as one of this rate,
  // and the budget is at most this (also before the round trip is known):
  // enough for a new screen and the fade steps around it.
  static constexpr double kUnmeasuredRate = 200'000;
  static constexpr std::uint64_t kUnmeasuredBudget = 16 * 1024;
  // No frame waits longer than this for an answer; the next one waits again.
  static constexpr std::int64_t kAnswerWaitNs = 2'000'000'000;
  // After this many waits in a row that ran out with no answer at all, the
  // terminal is taken to answer no more, until an answer comes after all.
  static constexpr int kSilentWaits = 3;
  // How much later than the round trip the oldest answer may be before the
  // link counts as queueing: the larger of this and a quarter round trip.
  static constexpr std::int64_t kLateNs = 20'000'000;
  // What the budget lets queue in the link beyond a round trip, at the
  // least: enough to keep it busy between an answer and the bytes it lets
  // go, little enough that an exit waits only this long for the answers due.
  static constexpr std::int64_t kQueueNs = 10'000'000;
  // The longest an exit waits for answers still due.
  static constexpr std::int64_t kLongestExitWaitNs = 1'000'000'000;
  // How often frames ask: at least every this many nanoseconds, and
  // whenever the bytes since the last request reach this part of the
  // budget, so that what is unasked stays well inside it.
  static constexpr std::int64_t kRequestIntervalNs = 50'000'000;
  static constexpr std::uint64_t kRequestShare = 4;

  // Forgets everything: a new terminal, or the same one taken again.
  void reset() { *this = FramePacing{}; }

  // Bytes from stream position start were queued, followed by a request
  // that ends at end; wrote() says when they went.
  void queued(std::uint64_t start, std::uint64_t end);
  // Everything before stream position writtenEnd has gone, at nowNs.
  void wrote(std::int64_t nowNs, std::uint64_t writtenEnd);
  // Both at once: a frame that went out at nowNs.
  void sent(std::int64_t nowNs, std::uint64_t start, std::uint64_t end) {
    queued(start, end);
    wrote(nowNs, end);
  }
  // One answer came at nowNs.
  void answered(std::int64_t nowNs);
  // The bytes from stream position end on were never sent: the requests
  // among them will not be answered.
  void cut(std::uint64_t end);

  // Whether the terminal has answered, so that frames wait for answers.
  bool active() const { return active_; }
  // Whether frames are followed by requests: from the first on, for as
  // long as the first answer may still come, and once the terminal answers.
  bool asking(std::int64_t nowNs) const;
  // Whether a frame that ends at stream position frameEnd is followed by a
  // request, while asking: the first, then one once the bytes since the
  // last request reach kRequestShare of the budget or kRequestIntervalNs
  // has passed since it went. The frames in between go unasked; their
  // bytes count in the next answer and against the budget all the same.
  bool requestDue(std::int64_t nowNs, std::uint64_t frameEnd) const;
  // Whether a new frame may go now; bytesEnd is the stream position after
  // everything written so far. A wait that ran out gives up on what is
  // unanswered (the next frame waits again); an answer that comes after all
  // counts for the oldest request still waited for.
  bool mayWrite(std::int64_t nowNs, std::uint64_t bytesEnd);
  // Whether a frame would wait now for an answer (and the wait has not run out).
  bool waiting(std::int64_t nowNs, std::uint64_t bytesEnd) const;
  // When the wait for the oldest answer runs out; none when nothing is waited for.
  std::optional<std::int64_t> waitEndsAt() const;
  // How far the queued bytes may go now (none: all of them): the budget
  // past what was answered, in whole requests, and at least the first one
  // queued when none is on its way. Nothing is held for a terminal that
  // does not answer, nor once the wait for the oldest answer has run out.
  std::optional<std::uint64_t> writeLimit(std::int64_t nowNs) const;
  // A frame larger than this is sent in slices of about this size, each
  // followed by a request, so that the budget holds within a frame too.
  std::uint64_t sliceBytes() const { return budget() / 2; }
  // Until when the exit waits for answers still due, so that none reaches
  // the shell: a round trip after the newest request; while nothing has
  // been answered, the longest exit wait from the first (a terminal silent
  // for longer answers nothing); none when nothing is due.
  std::optional<std::int64_t> exitWaitUntil(std::int64_t nowNs) const;
  // Whether an answer may still come: a request sent less than
  // kAnswerWaitNs ago is unanswered.
  bool answerDue(std::int64_t nowNs) const {
    return !inFlight_.empty() &&
           (!inFlight_.back().went() || nowNs - inFlight_.back().sentNs < kAnswerWaitNs);
  }

  std::optional<std::int64_t> roundTripNs() const { return roundTripNs_; }
  // Bytes a second, once measured.
  std::optional<double> rate() const { return rate_; }
  std::uint64_t budget() const;
  std::size_t unanswered() const { return inFlight_.size(); }

 private:
  struct Request {
    std::uint64_t start, end;  // the frame's bytes and the request itself
    std::int64_t sentNs = -1;  // -1 while queued
    // At the time it went: whether the link was idle (nothing else
    // unanswered), what had been answered, when the last answer came and
    // when the oldest request still unanswered went.
    bool ontoIdleLink = true;
    bool fewerThanBudget = true;  // what was on its way, this included, left room
    std::uint64_t answeredEndThen = 0;
    std::int64_t lastAnswerNsThen = 0;
    std::int64_t oldestSentNsThen = 0;
    bool went() const { return sentNs >= 0; }
  };
  std::int64_t lateNs() const;
  void takeRate(const Request& r, std::int64_t nowNs);

  std::deque<Request> inFlight_;
  std::uint64_t requestedEnd_ = 0;       // where the newest request ends
  std::optional<std::int64_t> askedNs_;  // when the newest request went
  std::uint64_t answeredEnd_ = 0;
  std::optional<std::int64_t> lastAnswerNs_;
  bool active_ = false;
  bool answeredOnce_ = false;
  int silentWaits_ = 0;
  std::optional<std::int64_t> roundTripNs_;
  std::optional<double> rate_;
};

}  // namespace host::terminal
