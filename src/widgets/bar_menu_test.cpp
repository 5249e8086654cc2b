#include "widgets/bar_menu.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "key_list.h"
#include "program_fixture.h"
#include "widget_invariants.h"

namespace {

// The role menu as the main flow calls it: column 8, row 7, 0 on 7, 15 on 4.
constexpr int kColumn = 8, kRow = 7;
constexpr std::uint8_t kNormal = 0x70, kHighlight = 0x4F;

class BarMenuTest : public ProgramFixture {
 protected:
  std::int16_t run(std::int16_t menu, std::int16_t choice, const Keys& keys) {
    for (const pc::Key& k : keys) host_.key(k);
    std::int16_t result = BarMenu(choice, menu, kColumn, kRow, 0, 7, 15, 4);
    EXPECT_EQ(choice, result);
    EXPECT_EQ(host_.keysLeft(), 0u);
    return result;
  }
  // The item whose cells carry the highlight, 0 for none, -1 for more than one.
  int highlightedItem(int count) {
    int found = 0;
    for (int item = 1; item <= count; ++item) {
      if (attr(kColumn, kRow + item) == kHighlight) found = found == 0 ? item : -1;
    }
    return found;
  }
};

TEST(BarMenuItems, EveryItemIsAsWideAsItsBar) {
  for (std::int16_t menu = 1; menu <= 5; ++menu) {
    LoadMenuItems(menu);
    ASSERT_EQ(MenuItemCount, menu == 1 ? 8 : 6);
    for (int k = 0; k < MenuItemCount; ++k)
      EXPECT_EQ(MenuItems[k].size(), menu == 1 ? 21u : 19u) << menu << "/" << k;
  }
  LoadMenuItems(1);
  EXPECT_EQ(MenuItems[6], "  Distribution Site  ");
  LoadMenuItems(2);
  EXPECT_EQ(MenuItems[5], "       28.8k       ");
  LoadMenuItems(5);
  EXPECT_EQ(MenuItems[1], " Disney Sound Card ");
}

TEST(BarMenuItems, AnItemsNameIsItsTextWithoutTheBlanks) {
  EXPECT_EQ(MenuItemName(1, 7), "Distribution Site");
  EXPECT_EQ(MenuItemName(2, 4), "14.4k");
  EXPECT_EQ(MenuItemName(3, 1), "8088");
  EXPECT_EQ(MenuItemName(4, 1), "Monochrome");
  EXPECT_EQ(MenuItemName(5, 2), "Disney Sound Card");
  EXPECT_EQ(MenuItemName(5, 5), "Sound Blaster PRO");
  for (auto [menu, item] : {std::pair{2, 7}, {2, 0}, {6, 1}, {0, 1}})
    EXPECT_EQ(MenuItemName(static_cast<std::int16_t>(menu), static_cast<std::int16_t>(item)), "");
}

TEST(BarMenuItems, SixItemMenusAndUnknownMenusLeaveTheRestAlone) {
  LoadMenuItems(1);
  LoadMenuItems(3);
  EXPECT_EQ(MenuItemCount, 6);
  EXPECT_EQ(MenuItems[5], "     80486dx       ");
  EXPECT_EQ(MenuItems[6], "  Distribution Site  ");
  EXPECT_EQ(MenuItems[7], "   Exit Generator    ");
  for (std::int16_t menu : {0, 6, -1}) {
    LoadMenuItems(menu);
    EXPECT_EQ(MenuItemCount, 6);
    EXPECT_EQ(MenuItems[0], "     8088          ");
  }
}

TEST_F(BarMenuTest, RoleMenuDrawsBelowItsRowWithTheChoiceHighlighted) {
  Console::MoveCursor(1, kRow);
  Console::Write(std::string(80, '.'));
  Console::MoveCursor(1, kRow + 9);
  Console::Write(std::string(80, '.'));
  run(1, 1, {pc::Char(0x0D)});
  EXPECT_EQ(row(kRow), std::string(80, '.'));
  EXPECT_EQ(row(kRow + 9), std::string(80, '.'));
  EXPECT_EQ(row(8, kColumn, kColumn + 20), "    ANSi Artist      ");
  EXPECT_EQ(row(15, kColumn, kColumn + 20), "   Exit Generator    ");
  EXPECT_EQ(highlightedItem(8), 1);
  for (int column = kColumn; column <= kColumn + 20; ++column) {
    EXPECT_EQ(attr(column, 8), kHighlight);
    EXPECT_EQ(attr(column, 9), kNormal);
  }
  EXPECT_EQ(attr(kColumn - 1, 8), 0x07);
  EXPECT_EQ(attr(kColumn + 21, 8), 0x07);
}

TEST_F(BarMenuTest, HardwareMenuOpensOnTheChoicePassedIn) {
  std::int16_t choice = 6;
  host_.enter();
  EXPECT_EQ(BarMenu(choice, 3, 48, 11, 7, 0, 15, 4), 6);
  EXPECT_EQ(row(17, 48, 66), "     80486dx       ");
  EXPECT_EQ(attr(48, 17), 0x4F);
  EXPECT_EQ(attr(48, 12), 0x07);
}

struct MoveCase {
  const char* name;
  std::int16_t menu, choice;
  Keys keys;
  std::int16_t result;
};

TEST_F(BarMenuTest, KeyTable) {
  using namespace pc::scan;
  const pc::Key up = pc::Extended(kUp), down = pc::Extended(kDown), left = pc::Extended(kLeft),
                right = pc::Extended(kRight), enter = pc::Char(0x0D);
  const MoveCase cases[] = {
      {"Enter at once", 1, 4, {enter}, 4},
      {"Up wraps to the last item", 1, 1, {up, enter}, 8},
      {"Down wraps to the first item", 1, 8, {down, enter}, 1},
      {"Down wraps in a six-item menu", 2, 6, {down, enter}, 1},
      {"Up wraps in a six-item menu", 4, 1, {up, enter}, 6},
      {"Right moves as Down", 1, 2, {right, right, enter}, 4},
      {"Left moves as Up", 1, 2, {left, enter}, 1},
      {"typed capitals move the bar",
       1,
       4,
       {pc::Char('P'), pc::Char('M'), pc::Char('H'), pc::Char('H'), pc::Char('K'), enter},
       3},
      {"lower case does nothing",
       1,
       4,
       {pc::Char('p'), pc::Char('m'), pc::Char('h'), pc::Char('k'), enter},
       4},
      {"other keys do nothing",
       1,
       4,
       {pc::Extended(kF1), pc::Extended(kHome), pc::Extended(kEnd), pc::Extended(kPgDn), pc::Char('a'),
        pc::Char(0x1B), pc::Char(' '), enter},
       4},
      {"the scan code of an extended key counts alone", 2, 3, {pc::Extended('P'), pc::Extended(0x0D)}, 4},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t result = run(c.menu, c.choice, c.keys);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(highlightedItem(MenuItemCount), c.result);
    EXPECT_EQ(screen().cursorRow, kRow + c.result);
    EXPECT_EQ(screen().cursorColumn, kColumn + static_cast<int>(MenuItems[0].size()));
    EXPECT_EQ(Console::TextAttr(), 0x0F);
  }
}

TEST_F(BarMenuTest, LeavesTheHighlightForegroundOnBlack) {
  std::int16_t choice = 2;
  host_.enter();
  BarMenu(choice, 2, 48, 11, 7, 0, 12, 4);
  EXPECT_EQ(Console::TextAttr(), 0x0C);
}

TEST(BarMenuRedraw, AMoveRedrawsOnlyTheTwoItemsConcernedAndEnterNone) {
  widget_invariants::Bench bench;
  bench.host.key(pc::Extended(pc::scan::kDown)).key(pc::Extended(pc::scan::kDown)).enter();
  int keysRead = 0;
  bench.host.beforeKey = [&] {
    // After the first draw, mark items 1, 4 and 8; before Enter, item 3 under the bar.
    std::vector<int> marked = keysRead == 0   ? std::vector<int>{1, 4, 8}
                              : keysRead == 2 ? std::vector<int>{3}
                                              : std::vector<int>{};
    ++keysRead;
    for (int item : marked) ScreenWriter::WriteAt(kColumn, static_cast<std::uint8_t>(kRow + item), 0x11, "#");
  };
  std::int16_t choice = 1;
  EXPECT_EQ(BarMenu(choice, 1, kColumn, kRow, 0, 7, 15, 4), 3);
  pc::Frame f = bench.machine.snapshot();
  EXPECT_EQ(f.charAt(kColumn, kRow + 1), ' ');  // item 1 lost the bar and was written again
  EXPECT_EQ(f.charAt(kColumn, kRow + 4), '#');
  EXPECT_EQ(f.charAt(kColumn, kRow + 8), '#');
  EXPECT_EQ(f.charAt(kColumn, kRow + 3), '#');
}

TEST(BarMenuRandomKeys, InvariantsHoldOverAHundredThousandKeys) {
  std::mt19937 rng(1993);
  Keys keys = widget_invariants::RandomKeys(rng, 100000, widget_invariants::BarMenuKeys());
  const std::string broken = widget_invariants::RunOver(keys, widget_invariants::BarMenuFinish(), 11,
                                                        widget_invariants::RunBarMenus);
  EXPECT_TRUE(broken.empty()) << broken;
}

}  // namespace

// Each place the bar rests on is named with its menu, place and item, the
// wrap at both ends included, so a screen reader follows the bar.
TEST_F(BarMenuTest, EachMoveOfTheBarIsAFocusHint) {
  run(2, 1, X(pc::scan::kUp) + X(pc::scan::kDown) + X(pc::scan::kRight) + T("\r"));
  EXPECT_EQ(host_.focusLog(),
            (std::vector<std::string>{"Modem speed, 1 of 6: 2400", "Modem speed, 6 of 6: 28.8k",
                                      "Modem speed, 1 of 6: 2400", "Modem speed, 2 of 6: 4800"}));
  run(1, 8, T("\r"));
  EXPECT_EQ(host_.focusLog().back(), "Apply to us as, 8 of 8: Exit Generator");
}
