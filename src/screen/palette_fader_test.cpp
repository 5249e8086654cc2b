#include "screen/palette_fader.h"

#include "program_fixture.h"

namespace {

using PaletteFaderTest = ProgramFixture;
using PaletteFader::DacColour;

std::array<pc::Rgb6, 256> Dac(const pc::Machine& m) {
  std::array<pc::Rgb6, 256> entries;
  for (int i = 0; i < 256; ++i) entries[i] = m.dacEntry(i);
  return entries;
}

TEST_F(PaletteFaderTest, LevelArithmeticDropsTheRemainder) {
  struct {
    std::uint8_t saved;
    int level;
    std::uint8_t shown;
  } cases[] = {{42, 31, 20}, {63, 32, 32}, {1, 62, 0}, {63, 1, 1}, {63, 63, 63}, {63, 0, 0}};
  for (const auto& c : cases) {
    PaletteFader::SavedPalette[5] = {c.saved, c.saved, c.saved};
    PaletteFader::SetFadeLevel(c.level);
    EXPECT_EQ(PaletteFader::ReadDacEntry(5), (DacColour{c.shown, c.shown, c.shown}))
        << int(c.saved) << " at level " << c.level;
  }
}

TEST_F(PaletteFaderTest, ReadAndWriteGoThroughThePorts) {
  PaletteFader::WriteDacEntry(200, 1, 2, 3);
  EXPECT_EQ(machine_.dacEntry(200), (pc::Rgb6{1, 2, 3}));
  EXPECT_EQ(PaletteFader::ReadDacEntry(200), (DacColour{1, 2, 3}));
}

TEST_F(PaletteFaderTest, FadeOutThenInRestoresEntriesAndTakesItsTime) {
  PaletteFader::WriteDacEntry(100, 9, 9, 9);
  auto before = Dac(machine_);
  FadeOut();
  EXPECT_EQ(host_.now(), 64u * 15);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(machine_.dacEntry(i), (pc::Rgb6{0, 0, 0})) << i;
  EXPECT_EQ(machine_.dacEntry(100), (pc::Rgb6{9, 9, 9}));  // above 63 nothing is touched
  FadeIn();
  EXPECT_EQ(host_.now(), 64u * 15 + 64u * 20);
  EXPECT_EQ(Dac(machine_), before);
}

TEST_F(PaletteFaderTest, EveryStepIsShownAtItsTime) {
  FadeOut();
  FadeIn();
  // One frame per level step, each shown before its pause.
  ASSERT_EQ(host_.frames().size(), 128u);
  const auto& black = host_.frames()[63];
  EXPECT_EQ(black.at, 63u * 15);
  EXPECT_EQ(black.frame.colour(15), (pc::Rgb6{0, 0, 0}));
  const auto& half = host_.frames()[64 + 32];
  EXPECT_EQ(half.at, 64u * 15 + 32 * 20);
  EXPECT_EQ(half.frame.colour(15), (pc::Rgb6{32, 32, 32}));
}

TEST_F(PaletteFaderTest, FadeInUsesThePaletteOfTheLastFadeOut) {
  FadeOut();
  PaletteFader::WriteDacEntry(7, 1, 1, 1);  // changed in between: not read back
  FadeIn();
  EXPECT_EQ(machine_.dacEntry(7), (pc::Rgb6{42, 42, 42}));
  PaletteFader::WriteDacEntry(7, 10, 20, 30);
  FadeOut();
  FadeIn();
  EXPECT_EQ(machine_.dacEntry(7), (pc::Rgb6{10, 20, 30}));
}

// Reduced motion and a terminal without colour: each fade is a switch,
// black at once, then the saved colours at once, with no frame between.
TEST_F(PaletteFaderTest, InstantFadesSwitchWithoutStepsOrPauses) {
  for (bool reduced : {true, false}) {
    SCOPED_TRACE(reduced);
    Console::SetReducedMotion(reduced);
    PaletteFader::SetInstant(!reduced);
    PaletteFader::WriteDacEntry(7, 10, 20, 30);
    auto before = Dac(machine_);
    const std::uint64_t start = host_.now();
    const std::size_t shown = host_.frames().size();
    FadeOut();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(machine_.dacEntry(i), (pc::Rgb6{0, 0, 0})) << i;
    FadeIn();
    EXPECT_EQ(Dac(machine_), before);
    EXPECT_EQ(host_.now(), start);
    EXPECT_EQ(host_.frames().size(), shown);
  }
}

}  // namespace
