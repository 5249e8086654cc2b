#include "screen/screen_images.h"

#include "program_fixture.h"
#include "screen/console.h"
#include "screen/palette_fader.h"

namespace {

using ScreenImagesTest = ProgramFixture;

pc::ScreenImage Patterned(std::uint8_t seed) {
  pc::ScreenImage image;
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return image;
}

TEST_F(ScreenImagesTest, ShowImageCopiesAllBytesAndLeavesTheCursor) {
  Console::MoveCursor(12, 9);
  pc::ScreenImage image = Patterned(3);
  ShowImage(image);
  pc::ScreenImage shown;
  machine_.copyOut(pc::kColourSegment, shown.data(), shown.size());
  EXPECT_EQ(shown, image);
  EXPECT_EQ(Console::CursorColumn(), 12);
  EXPECT_EQ(Console::CursorRow(), 9);
}

TEST_F(ScreenImagesTest, SaveImagesRestoreGivesTheScreenAndCursorBack) {
  Console::MoveCursor(3, 3);
  Console::Write("the user's screen");
  Console::MoveCursor(1, 24);
  pc::ScreenImage before;
  machine_.copyOut(pc::kColourSegment, before.data(), before.size());

  SaveScreen(1);
  ShowImage(Patterned(1));
  Console::MoveCursor(40, 2);
  SaveScreen(2);  // another slot does not disturb slot 1
  ShowImage(Patterned(2));
  RestoreScreen(1);

  pc::ScreenImage after;
  machine_.copyOut(pc::kColourSegment, after.data(), after.size());
  EXPECT_EQ(after, before);
  EXPECT_EQ(Console::CursorColumn(), 1);
  EXPECT_EQ(Console::CursorRow(), 24);
  RestoreScreen(2);
  EXPECT_EQ(Console::CursorColumn(), 40);
}

TEST_F(ScreenImagesTest, AnEmptySlotRestoresABlankScreenWithTheCursorHome) {
  Console::MoveCursor(30, 7);
  SaveScreen(3);
  ResetScreenSlots();
  ShowImage(Patterned(4));
  Console::MoveCursor(50, 20);
  RestoreScreen(3);
  pc::ScreenImage shown;
  machine_.copyOut(pc::kColourSegment, shown.data(), shown.size());
  EXPECT_EQ(shown, pc::ScreenImage{});
  EXPECT_EQ(Console::CursorColumn(), 1);
  EXPECT_EQ(Console::CursorRow(), 1);
}

}  // namespace

// The words of an image are its runs of text: two blanks or a cell of art
// end one, and a run without a letter (a list's "1:", a dot of the stars)
// is art too.
TEST(ImageWordsTest, RunsOfTextBetweenTheArt) {
  pc::ScreenImage image{};
  for (std::size_t i = 0; i < image.size(); i += 2) image[i] = ' ';
  auto put = [&](int column, int row, std::string_view text) {
    for (char c : text)
      image[static_cast<std::size_t>(pc::Frame::offset(column++, row))] = static_cast<std::uint8_t>(c);
  };
  put(3, 2, "\xDB\xDB Jesters in eXile  Greets: \xB1");
  put(1, 5, "1:   \xFA  ");
  put(68, 25, "Programmer: V");  // to the last cell
  std::vector<ImageWords> words = WordsOf(image);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, "Jesters in eXile");
  EXPECT_EQ(words[0].column, 6);
  EXPECT_EQ(words[0].row, 2);
  EXPECT_EQ(words[1].text, "Greets:");
  EXPECT_EQ(words[2].text, "Programmer: V");
  EXPECT_EQ(words[2].row, 25);
}
