#include "host/terminal/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>

namespace host::terminal {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A link of a given rate whose answers come back a round trip after the
// request has gone through, driven on a virtual clock in 1 ms steps. The
// program makes a new frame every interval (the newest wins while one
// waits), as a fade does.
struct Link {
  double bytesPerSecond;
  std::int64_t roundTripNs;

  struct Result {
    int framesSent = 0;
    // The longest a frame sent had to wait behind bytes still on the link.
    std::int64_t worstQueueNs = 0;
    std::int64_t lastShownNs = 0;  // when the last frame had gone through
    std::uint64_t bytes = 0;
  };

  Result run(FramePacing& pacing, int frames, std::uint64_t frameBytes, std::int64_t intervalNs,
             std::int64_t startNs = 0) const {
    Result r;
    std::uint64_t end = 0;
    std::int64_t linkFreeNs = startNs;  // when the link has carried everything so far
    std::deque<std::int64_t> answers;   // when each request's answer arrives
    // The question at the start: answered a round trip later.
    pacing.sent(startNs, 0, 100);
    end = 100;
    linkFreeNs = startNs + transitNs(100);
    answers.push_back(linkFreeNs + roundTripNs);
    int made = 0;
    bool pending = false;
    for (std::int64_t now = startNs; made < frames || pending || !answers.empty(); now += kMs) {
      while (!answers.empty() && answers.front() <= now) {
        pacing.answered(answers.front());
        answers.pop_front();
      }
      if (made < frames && now >= startNs + made * intervalNs) ++made, pending = true;
      if (pending && pacing.mayWrite(now, end)) {
        pending = false;
        r.worstQueueNs = std::max(r.worstQueueNs, linkFreeNs - now);
        const std::uint64_t start = end;
        end += frameBytes + 3;
        linkFreeNs = std::max(linkFreeNs, now) + transitNs(frameBytes + 3);
        if (pacing.asking(now)) {
          pacing.sent(now, start, end);
          answers.push_back(linkFreeNs + roundTripNs);
        }
        ++r.framesSent;
        r.lastShownNs = linkFreeNs;
        r.bytes += frameBytes;
      }
      if (now > startNs + 60'000 * kMs) break;
    }
    return r;
  }
  std::int64_t transitNs(std::uint64_t bytes) const {
    return static_cast<std::int64_t>(static_cast<double>(bytes) * 1e9 / bytesPerSecond);
  }
};

// A fade of 128 small frames (palette mode's), 17.5 ms apart: over any
// round trip every frame is shown and the last on time; over a link slower
// than the frames, no frame waits long behind older ones.
TEST(FramePacing, SmallFramesFlowOverAnyRoundTripAndLargeOnesGoOneAtATime) {
  struct Case {
    const char* name;
    double rate;
    std::int64_t roundTrip;
    std::uint64_t frameBytes;
    int atLeastShown;
    std::int64_t worstQueue;
  };
  const Case cases[] = {
      {"near", 1e6, 0, 150, 128, 2 * kMs},
      {"50 ms", 1e6, 50 * kMs, 150, 128, 2 * kMs},
      {"150 ms", 1e6, 150 * kMs, 150, 128, 2 * kMs},
      {"300 ms", 1e6, 300 * kMs, 150, 128, 2 * kMs},
      // 16 KB/s carries these frames, just: nothing piles up.
      {"16 KB/s", 16e3, 0, 150, 128, 12 * kMs},
      // Frames far larger than the link carries in their interval: one at a
      // time, once the first has shown the rate (one may queue behind it).
      {"64 KB/s, large frames", 64e3, 0, 12'000, 10, 12'000 * kMs / 64},
      {"1 MB/s 150 ms, large frames", 1e6, 150 * kMs, 12'000, 70, 70 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacing pacing;
    Link link{c.rate, c.roundTrip};
    Link::Result r = link.run(pacing, 128, c.frameBytes, 17'500'000);
    EXPECT_GE(r.framesSent, c.atLeastShown);
    EXPECT_LE(r.worstQueueNs, c.worstQueue);
    if (c.atLeastShown == 128) {
      // The last frame goes through as soon as it is made.
      EXPECT_LE(r.lastShownNs, std::int64_t{127} * 17'500'000 + 2 * kMs + link.transitNs(c.frameBytes));
    }
  }
}

TEST(FramePacing, TheBudgetIsWhatTheLinkCarriesInARoundTrip) {
  FramePacing pacing;
  EXPECT_EQ(pacing.budget(), FramePacing::kUnmeasuredBudget);  // nothing measured yet
  pacing.sent(0, 0, 100);
  pacing.answered(100 * kMs);
  EXPECT_EQ(pacing.roundTripNs(), 100 * kMs);
  // 20 KB on an idle link, answered 20 ms after the round trip: 1 MB/s.
  pacing.sent(200 * kMs, 100, 20'100);
  pacing.answered(320 * kMs);
  ASSERT_TRUE(pacing.rate());
  EXPECT_NEAR(*pacing.rate(), 1e6, 1e3);
  EXPECT_EQ(pacing.budget(), FramePacing::kMaxBudget);  // 1 MB/s x 125 ms, capped
  // A frame sent behind another counts with it from the answer before both:
  // 40 KB answered in the 80 ms after that, the link's rate again.
  pacing.sent(400 * kMs, 20'100, 40'100);
  pacing.sent(401 * kMs, 40'100, 60'100);
  pacing.answered(520 * kMs);  // idle link: 20 KB in 20 ms beyond the round trip
  pacing.answered(540 * kMs);
  EXPECT_NEAR(*pacing.rate(), 1e6, 1e3);
  // Bytes that went into a buffer at once tell nothing of the rate.
  pacing.sent(600 * kMs, 60'100, 70'100);
  pacing.answered(701 * kMs);
  EXPECT_NEAR(*pacing.rate(), 1e6, 1e3);
}

// A terminal on a slow link that reads in chunks: all it has been sent, up to
// 4 KB at a time, answered at once, then nothing for as long as the chunk
// takes on the link. The answers come in bursts; the rate measured is still
// the link's, so what is on its way stays a few milliseconds of it.
TEST(FramePacing, AnswersInBurstsStillShowTheLinksRate) {
  for (double rate : {16e3, 150e3, 1e6}) {
    SCOPED_TRACE(rate);
    FramePacing pacing;
    std::uint64_t written = 0, read = 0, worstAhead = 0;
    std::deque<std::uint64_t> fences;  // where each request ends
    std::int64_t nextRead = 0;
    pacing.sent(0, 0, 100);
    written = 100;
    fences.push_back(100);
    for (std::int64_t now = 0; now < 3000 * kMs; now += kMs / 4) {
      if (now >= nextRead && written > read) {
        const std::uint64_t chunk = std::min<std::uint64_t>(written - read, 4096);
        read += chunk;
        while (!fences.empty() && fences.front() <= read) pacing.answered(now), fences.pop_front();
        nextRead = now + static_cast<std::int64_t>(static_cast<double>(chunk) * 1e9 / rate);
      }
      // Always more to send, in slices, as far as the pacing lets it go.
      for (;;) {
        const std::uint64_t slice = std::max<std::uint64_t>(pacing.sliceBytes(), 1);
        const std::optional<std::uint64_t> limit = pacing.writeLimit(now);
        if (limit && written + slice > *limit && !fences.empty()) break;
        pacing.sent(now, written, written + slice);
        written += slice;
        fences.push_back(written);
        if (!limit) break;  // not answering yet: one at a time
      }
      if (now > 1500 * kMs) worstAhead = std::max(worstAhead, written - read);
    }
    ASSERT_TRUE(pacing.rate());
    EXPECT_GT(*pacing.rate(), rate * 0.6);
    EXPECT_LT(*pacing.rate(), rate * 1.6);
    // Once measured (the first 16 KB take a second at 16 KB/s), what waits
    // on the link is some 10 ms of it, however slow, so that an exit waits
    // about that long for the answers due.
    EXPECT_LE(worstAhead, std::max<double>(FramePacing::kMinBudget, rate * 0.02) + 64);
  }
}

// A terminal whose answer is late, or lost: the wait ends after 2 s and
// the next frame waits again, answered one for one as before; only waits
// that run out again and again with no answer at all stop the waiting,
// until an answer comes after all.
TEST(FramePacing, AnAnswerThatIsLateOrLostEndsOneWaitNotTheWaiting) {
  constexpr std::uint64_t kLarge = FramePacing::kMaxBudget + 1;  // whatever the link's rate
  FramePacing pacing;
  pacing.sent(0, 0, 100);
  EXPECT_TRUE(pacing.mayWrite(0, 100));  // no answer yet: the terminal may answer nothing
  EXPECT_FALSE(pacing.active());
  pacing.answered(kMs);
  ASSERT_TRUE(pacing.active());
  std::int64_t now = 10 * kMs;
  std::uint64_t end = 100;
  auto frame = [&](std::uint64_t bytes) {
    pacing.sent(now, end, end + bytes);
    end += bytes;
  };
  frame(kLarge);
  EXPECT_FALSE(pacing.mayWrite(now + kMs, end));
  EXPECT_EQ(pacing.waitEndsAt(), now + FramePacing::kAnswerWaitNs);
  now += FramePacing::kAnswerWaitNs;
  EXPECT_TRUE(pacing.mayWrite(now, end));  // the wait ran out: that answer is lost
  for (int i = 0; i < 3; ++i) {
    frame(kLarge);
    EXPECT_FALSE(pacing.mayWrite(now + kMs, end));  // the next frames wait again
    pacing.answered(now + 2 * kMs);
    EXPECT_TRUE(pacing.mayWrite(now + 3 * kMs, end));
    now += 10 * kMs;
  }

  for (int wait = 0; wait < FramePacing::kSilentWaits; ++wait) {
    EXPECT_TRUE(pacing.active());
    frame(kLarge);
    now += FramePacing::kAnswerWaitNs;
    EXPECT_TRUE(pacing.mayWrite(now, end));
  }
  EXPECT_FALSE(pacing.active());  // answers no more: frames go unasked
  EXPECT_FALSE(pacing.asking(now));
  pacing.answered(now);
  EXPECT_TRUE(pacing.active());  // until it answers after all
}

// Frames ask often enough, not each time: the first, then once the bytes
// since the last request reach a share of the budget or a while has passed
// since it went. A terminal that no longer answers is not asked.
TEST(FramePacing, FramesAskByBytesAndTimeSinceTheLastRequest) {
  FramePacing pacing;
  EXPECT_TRUE(pacing.requestDue(0, 100));
  pacing.sent(0, 0, 103);
  EXPECT_FALSE(pacing.requestDue(kMs, 200));
  pacing.answered(kMs);
  EXPECT_FALSE(pacing.requestDue(10 * kMs, 300));
  EXPECT_TRUE(pacing.requestDue(10 * kMs, 103 + pacing.budget() / FramePacing::kRequestShare));
  EXPECT_TRUE(pacing.requestDue(FramePacing::kRequestIntervalNs, 300));
  FramePacing silent;
  silent.sent(0, 0, 103);
  EXPECT_FALSE(silent.requestDue(FramePacing::kAnswerWaitNs, 100'000));
}

TEST(FramePacing, TheExitWaitsARoundTripForWhatIsDueAndNotForCutFrames) {
  FramePacing pacing;
  pacing.sent(0, 0, 100);
  // Nothing answered yet: up to the longest wait, counted from the question.
  EXPECT_EQ(pacing.exitWaitUntil(50 * kMs), FramePacing::kLongestExitWaitNs);
  EXPECT_EQ(pacing.exitWaitUntil(1500 * kMs), FramePacing::kLongestExitWaitNs);  // past: no wait
  pacing.sent(1400 * kMs, 100, 150);  // a frame of a terminal silent so far: no longer wait
  EXPECT_EQ(pacing.exitWaitUntil(1500 * kMs), FramePacing::kLongestExitWaitNs);
  pacing.cut(100);
  pacing.answered(80 * kMs);
  EXPECT_EQ(pacing.exitWaitUntil(100 * kMs), std::nullopt);
  pacing.sent(100 * kMs, 100, 300);
  pacing.sent(110 * kMs, 300, 500);
  EXPECT_EQ(pacing.exitWaitUntil(120 * kMs), (110 + 80 + 20) * kMs);
  // The newest frame was cut short at the exit: its request never went.
  pacing.cut(400);
  EXPECT_EQ(pacing.exitWaitUntil(120 * kMs), (100 + 80 + 20) * kMs);
  pacing.cut(100);
  EXPECT_EQ(pacing.exitWaitUntil(120 * kMs), std::nullopt);

  // A round trip longer than the longest wait is waited for no longer.
  FramePacing far;
  far.sent(0, 0, 100);
  far.answered(3000 * kMs);
  far.sent(4000 * kMs, 100, 200);
  EXPECT_EQ(far.exitWaitUntil(4000 * kMs), (4000 * kMs) + FramePacing::kLongestExitWaitNs);
}

}  // namespace
}  // namespace host::terminal
