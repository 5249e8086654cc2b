#include "widgets/phone_entry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "key_list.h"
#include "program_fixture.h"
#include "widget_invariants.h"

namespace {

constexpr int kColumn = 20, kRow = 9;
// Screen columns of the ten positions.
constexpr int kPosition[11] = {0, 20, 21, 22, 24, 25, 26, 28, 29, 30, 31};

class PhoneEntryTest : public ProgramFixture {
 protected:
  PhoneEntryTest() {
    // Something in the dash columns, to see that they are never written.
    Console::MoveCursor(kColumn, kRow);
    Console::Write("abcdefghijkl");
    Console::SetForeground(15);
    Console::SetBackground(0);
    Console::MoveCursor(kColumn, kRow);
  }
  std::string run(const Keys& keys) {
    for (const pc::Key& k : keys) host_.key(k);
    std::string number = PhoneEntry('X').str();
    EXPECT_EQ(host_.keysLeft(), 0u);
    return number;
  }
};

struct PhoneCase {
  const char* name;
  Keys keys;
  std::string number;
  int position;  // of the cursor on return
};

TEST_F(PhoneEntryTest, KeyTable) {
  const Keys sixBack = T("\b\b\b\b\b\b");
  const PhoneCase cases[] = {
      {"ten digits and Enter", T("1234567890\r"), "123-456-7890", 10},
      {"Enter refused after nine digits", T("123456789\r\r0\r"), "123-456-7890", 10},
      {"a digit on the last position replaces it", T("12345678901\r"), "123-456-7891", 10},
      {"Backspace then a digit", T("1234567890") + sixBack + T("5\r"), "123-556-7890", 5},
      {"Backspace on the first position", T("\b\b1234567890\r"), "123-456-7890", 10},
      {"a blank refuses Enter until filled", T("1 34567890\r\b\b\b\b\b\b\b\b2\r"), "123-456-7890", 3},
      {"letters, Esc, arrows and function keys ignored",
       T("12a\x1B") +
           Keys{pc::Extended(pc::scan::kLeft), pc::Extended(pc::scan::kF1), pc::Extended(pc::scan::kUp)} +
           T("34567890\r"),
       "123-456-7890", 10},
      {"Alt+B types 0", Keys{pc::Extended(0x30)} + T("123456789\r"), "012-345-6789", 10},
      {"an extended key with the code of Backspace or Enter acts as it",
       T("1234567899") + Keys{pc::Extended(0x08), pc::Extended('0'), pc::Extended(0x0D)}, "123-456-7809", 10},
  };
  for (const PhoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Console::MoveCursor(kColumn, kRow);
    EXPECT_EQ(run(c.keys), c.number);
    EXPECT_EQ(screen().cursorColumn, kPosition[c.position]);
    EXPECT_EQ(screen().cursorRow, kRow);
    EXPECT_EQ(row(kRow, kColumn, kColumn + 11),
              c.number.substr(0, 3) + "d" + c.number.substr(4, 3) + "h" + c.number.substr(8));
  }
}

TEST_F(PhoneEntryTest, PlaceholdersAtEntryAndWhereABlankWasTyped) {
  run(T("1 \b\b1234567890\r"));
  const auto& frames = host_.frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(host::headless::rowText(frames[0].frame, kRow, kColumn, kColumn + 11), "XXXdXXXhXXXX");
  EXPECT_EQ(frames[0].frame.cursorColumn, kColumn);
  EXPECT_EQ(host::headless::rowText(frames[2].frame, kRow, kColumn, kColumn + 11), "1XXdXXXhXXXX");
  EXPECT_EQ(frames[2].frame.cursorColumn, kPosition[3]);
  for (int p = 1; p <= 10; ++p) EXPECT_EQ(frames[0].frame.attrAt(kPosition[p], kRow), 0x0F);
  EXPECT_EQ(frames[0].frame.attrAt(kColumn + 3, kRow), 0x07);
}

TEST_F(PhoneEntryTest, WritesInTheCurrentColoursAndLeavesThem) {
  Console::SetForeground(14);
  Console::SetBackground(1);
  run(T("1234567890\r"));
  EXPECT_EQ(attr(kColumn, kRow), 0x1E);
  EXPECT_EQ(attr(kColumn + 11, kRow), 0x1E);
  EXPECT_EQ(Console::TextAttr(), 0x1E);
}

struct PaddedCase {
  std::string text;
  int width;
  std::string shown;  // columns 1 to 14
  int cursorColumn;
};

class WritePaddedTest : public ProgramFixture {};

TEST_F(WritePaddedTest, FillsToTheWidthInWhiteOnBlack) {
  const PaddedCase cases[] = {
      {"abcd", 10, "abcd      ....", 11},
      {"123-456-7890", 10, "123-456-7890..", 13},
      {"", 3, "   ...........", 4},
      {"ab", 0, "ab............", 3},
  };
  for (const PaddedCase& c : cases) {
    SCOPED_TRACE(c.text);
    Console::SetTextAttr(0x1E);
    Console::MoveCursor(1, 1);
    Console::Write(std::string(14, '.'));
    Console::MoveCursor(1, 1);
    WritePadded(pc::CountedString<>(c.text), static_cast<std::int16_t>(c.width));
    EXPECT_EQ(row(1, 1, 14), c.shown);
    EXPECT_EQ(screen().cursorColumn, c.cursorColumn);
    for (int column = 1; column < c.cursorColumn; ++column) EXPECT_EQ(attr(column, 1), 0x0F) << column;
    EXPECT_EQ(attr(c.cursorColumn, 1), 0x1E);
    EXPECT_EQ(Console::TextAttr(), 0x0F);
  }
}

TEST(PhoneEntryRandomKeys, InvariantsHoldOverAHundredThousandKeys) {
  std::mt19937 rng(1995);
  Keys keys = widget_invariants::RandomKeys(rng, 100000, widget_invariants::PhoneEntryKeys());
  const std::string broken = widget_invariants::RunOver(keys, widget_invariants::PhoneEntryFinish(), 17,
                                                        widget_invariants::RunPhoneEntries);
  EXPECT_TRUE(broken.empty()) << broken;
}

}  // namespace
