#include "flow/title_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_fixture.h"
#include "screen/console.h"

namespace {

class MarqueeTest : public ProgramFixture {
 protected:
  // Starts the marquee in a window at (2, 1) of the given width and lets it
  // run for steps steps: the key comes during the pause of the last one.
  void run(std::string_view text, int width, int steps, int delay = 10) {
    host_.keyAt(static_cast<std::uint64_t>(steps * delay - 1), pc::Char('k'));
    Marquee(1, 0, static_cast<std::int16_t>(width), pc::CountedString<>(text),
            static_cast<std::int16_t>(delay), true, false);
  }

  // One frame is shown per step (at its pause), then four by the vanishing
  // text; for each step, the column where the text's first character stands
  // (0 when it is not in the window).
  std::vector<int> firstColumns(char first, int width) const {
    std::vector<int> columns;
    const auto& frames = host_.frames();
    for (std::size_t i = 0; i + 4 < frames.size(); ++i) {
      int found = 0;
      for (int c = 2; c <= width + 1 && found == 0; ++c) {
        if (frames[i].frame.charAt(c, 1) == first) found = c;
      }
      columns.push_back(found);
    }
    return columns;
  }
};

// The position (the index in the padded text of the first character shown)
// is where the text's first character is drawn: column = width + 3 - position.
std::vector<int> Columns(std::vector<int> positions, int width) {
  for (int& p : positions) p = p > width + 1 ? 0 : (p == 1 ? 0 : width + 3 - p);
  return positions;
}

TEST_F(MarqueeTest, ThreeCharactersInFiveSwingBetweenTheLeftEdgeAndOneCharacterOut) {
  run("abc", 5, 14);
  EXPECT_EQ(firstColumns('a', 5), Columns({1, 2, 3, 4, 5, 6, 5, 4, 3, 4, 5, 6, 5, 4}, 5));
  // Position 3: three blanks, then the first two characters.
  EXPECT_EQ(host_.frames()[2].frame.charAt(5, 1), 'a');
  EXPECT_EQ(host_.frames()[2].frame.charAt(6, 1), 'b');
}

TEST_F(MarqueeTest, EightCharactersInFiveSwingBetweenBlankAndTheLeftEdge) {
  run("abcdefgh", 5, 16);
  EXPECT_EQ(firstColumns('a', 5), Columns({1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6}, 5));
  for (const auto& logged : host_.frames()) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_TRUE(logged.frame.charAt(c, 1) < 'f' || logged.frame.charAt(c, 1) > 'h') << "column " << c;
    }
  }
}

TEST_F(MarqueeTest, EmptyTextLeavesTheWindowBlank) {
  run("", 4, 12);
  for (const auto& logged : host_.frames()) EXPECT_EQ(host::headless::rowText(logged.frame, 1, 2, 5), "    ");
}

TEST_F(MarqueeTest, WithoutBounceTheTextPassesThroughAndStartsAgain) {
  host_.keyAt(9 * 10 - 1, pc::Char('k'));
  Marquee(1, 0, 3, "ab", 10, false, false);
  // Padded "   ab": positions 1 to 5, then 1 again (at 5 only the "b" is left).
  EXPECT_EQ(firstColumns('a', 3), std::vector<int>({0, 4, 3, 2, 0, 0, 4, 3, 2}));
}

TEST_F(MarqueeTest, FrameIsDrawnAroundTheWindow) {
  Console::SetForeground(7);
  host_.keyAt(5, pc::Char('k'));
  Marquee(3, 2, 4, "xy", 10, true, true);
  EXPECT_EQ(row(2, 3, 8), "\xFE\xC4\xC4\xC4\xC4\xFE");
  EXPECT_EQ(ch(3, 3), 0xB3);
  EXPECT_EQ(ch(8, 3), 0xB3);
  EXPECT_EQ(row(4, 3, 8), "\xFE\xC4\xC4\xC4\xC4\xFE");
  EXPECT_EQ(attr(3, 2), 0x07);
}

TEST_F(MarqueeTest, TitleTextEntersFromTheRightAndSwingsFifteenSteps) {
  const pc::CountedString<> title = "Application Generator v2.0 / Coded by Vorlen / ANSi's by Orbanek ";
  ASSERT_EQ(title.length(), 65u);
  const int steps = 79 + 15 + 15 + 3;
  host_.keyAt(steps * 175 - 1, pc::Char('k'));
  Marquee(1, 15, 79, title, 175, true, false);

  std::vector<int> expected;
  for (int p = 1; p <= 80; ++p) expected.push_back(p);   // enters until it starts in column 2
  for (int p = 79; p >= 65; --p) expected.push_back(p);  // back until it starts in column 17
  for (int p = 66; p <= 80; ++p) expected.push_back(p);  // and forth again
  for (int p = 79; p >= 78; --p) expected.push_back(p);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(steps));

  const auto& frames = host_.frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(steps + 4));
  for (int step = 0; step < steps; ++step) {
    int first = 0;
    for (int c = 2; c <= 80 && first == 0; ++c) {
      if (frames[step].frame.charAt(c, 16) == 'A') first = c;
    }
    ASSERT_EQ(first, expected[step] == 1 ? 0 : 82 - expected[step]) << "step " << step;
    EXPECT_EQ(frames[step].at, static_cast<std::uint64_t>(step) * 175);
  }
  // At the right-hand turn the last visible letter stands in column 80.
  const pc::Frame& turn = frames[80 + 14].frame;
  EXPECT_EQ(turn.charAt(17, 16), 'A');
  EXPECT_EQ(turn.charAt(80, 16), 'k');
  // No leftovers: what stands right of the text is blank.
  EXPECT_EQ(host::headless::rowText(frames[79].frame, 16, 67, 80), std::string(14, ' '));
}

TEST_F(MarqueeTest, KeyDuringAPauseEndsAfterItAndTheTextSinksAwayWithTheKeyStillWaiting) {
  host_.keyAt(25, pc::Extended(pc::scan::kUp));
  Marquee(1, 0, 5, "abc", 10, true, false);
  // Steps at 0, 10, 20; the key at 25 is seen after the pause ending at 30.
  const auto& frames = host_.frames();
  ASSERT_EQ(frames.size(), 3u + 4u);
  const std::uint8_t ramp[] = {0x0F, 0x07, 0x08, 0x00};
  for (int i = 0; i < 4; ++i) {
    const pc::Frame& f = frames[3 + i].frame;
    EXPECT_EQ(frames[3 + i].at, 30u + 100u * i);
    EXPECT_EQ(host::headless::rowText(f, 1, 2, 6), "   ab");
    EXPECT_EQ(f.attrAt(5, 1), ramp[i]) << "write " << i;
  }
  EXPECT_EQ(host_.now(), 430u);
  EXPECT_TRUE(Console::KeyWaiting());
  EXPECT_EQ(Console::GetKey(), 0);
  EXPECT_EQ(Console::GetKey(), pc::scan::kUp);
}

TEST_F(MarqueeTest, FlashTextRisesOutOfTheBlack) {
  Console::SetBackground(0);
  host_.key(pc::Char('x'));
  FlashText("Hello", 10, 16, false);
  const auto& frames = host_.frames();
  ASSERT_EQ(frames.size(), 4u);
  const std::uint8_t ramp[] = {0x00, 0x08, 0x07, 0x0F};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(host::headless::rowText(frames[i].frame, 16, 10, 14), "Hello");
    EXPECT_EQ(frames[i].frame.attrAt(10, 16), ramp[i]);
    EXPECT_EQ(frames[i].at, 100u * i);
  }
  EXPECT_EQ(host_.now(), 400u);
}

// Reduced motion: the title's whole text stands still, centred in the
// window, until the key comes; then it is gone at once, the key still there.
TEST_F(MarqueeTest, ReducedMotionShowsTheWholeTextStillAndCentred) {
  Console::SetReducedMotion(true);
  const std::string text = "Application Generator v2.0 / Coded by Vorlen / ANSi's by Orbanek ";
  host_.keyAt(175 * 20 - 1, pc::Char('k'));
  Marquee(1, 15, 79, pc::CountedString<>(text), 175, true, false);
  // 64 characters without the last blank, in the 79 from column 2: 7 blanks before.
  const std::string centred = std::string(7, ' ') + text.substr(0, 64) + std::string(8, ' ');
  ASSERT_FALSE(host_.frames().empty());
  for (const auto& logged : host_.frames()) {
    EXPECT_EQ(host::headless::rowText(logged.frame, 16, 2, 80), centred) << logged.at;
    EXPECT_EQ(logged.frame.attrAt(9, 16), 0x0F);
  }
  EXPECT_EQ(host_.now(), 175u * 20);  // the steps' pauses, as with the moving text
  EXPECT_EQ(host_.keysLeft(), 1u);
  EXPECT_EQ(row(16, 2, 80), centred);
  for (int c = 9; c <= 72; ++c) EXPECT_EQ(attr(c, 16), 0x00) << c;  // sunk into the black at once
}

TEST_F(MarqueeTest, ReducedMotionFlashesNothing) {
  Console::SetReducedMotion(true);
  for (bool vanish : {false, true}) {
    const std::uint64_t start = host_.now();
    FlashText("Enter", 10, 16, vanish);
    EXPECT_EQ(host_.now(), start);
    EXPECT_EQ(row(16, 10, 14), "Enter");
    EXPECT_EQ(attr(10, 16), vanish ? 0x00 : 0x0F);
  }
  EXPECT_TRUE(host_.frames().empty());
}

}  // namespace
