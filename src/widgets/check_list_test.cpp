#include "widgets/check_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "key_list.h"
#include "program_fixture.h"
#include "widget_invariants.h"

namespace {

// As the skill questionnaires fill it: column 8, row 11, 0 on 7, 15 on 4, mark 254.
constexpr int kColumn = 8, kRow = 11;
constexpr std::uint8_t kNormal = 0x70, kHighlight = 0x4F;

class CheckListTest : public ProgramFixture {
 protected:
  CheckListTest() {
    record_.Items[0] = "Assembler";
    record_.Items[1] = "Pascal";
    record_.Items[2] = "C";
    record_.Column = kColumn;
    record_.Row = kRow;
    record_.NormalForeground = 0;
    record_.NormalBackground = 7;
    record_.HighlightForeground = 15;
    record_.HighlightBackground = 4;
    record_.Mark = 254;
    record_.Count = 3;
  }
  // The marks of items 1 to 3 as "x" and "-".
  std::string run(const Keys& keys) {
    for (const pc::Key& k : keys) host_.key(k);
    CheckList(record_);
    EXPECT_EQ(host_.keysLeft(), 0u);
    std::string marks;
    for (int k = 0; k < 3; ++k) marks += record_.Toggles[k] ? 'x' : '-';
    return marks;
  }
  // The item under the bar as the user last saw it.
  int barItem() const {
    int found = 0;
    for (int k = 1; k <= record_.Count; ++k) {
      if (host_.lastFrame().attrAt(kColumn, kRow + k - 1) == kHighlight) found = found == 0 ? k : -1;
    }
    return found;
  }

  CheckListRecord record_;
};

struct ListCase {
  const char* name;
  Keys keys;
  std::string marks;
  int bar;  // the item under the bar before the last key
};

TEST_F(CheckListTest, KeyTable) {
  using namespace pc::scan;
  const pc::Key up = pc::Extended(kUp), down = pc::Extended(kDown), space = pc::Char(' '),
                enter = pc::Char(0x0D), esc = pc::Char(0x1B);
  const ListCase cases[] = {
      {"Enter at once", {enter}, "---", 1},
      {"Space marks the item under the bar", {space, enter}, "x--", 1},
      {"Space twice unmarks it", {space, space, enter}, "---", 1},
      {"Down stops at the last item", {down, down, down, space, enter}, "--x", 3},
      {"Up stops at the first item", {down, up, up, space, enter}, "x--", 1},
      {"Esc keeps the marks", {space, down, space, esc}, "xx-", 2},
      {"typed H and P do not move the bar",
       {pc::Char('P'), pc::Char('H'), pc::Char('p'), space, enter},
       "x--",
       1},
      {"other extended keys do nothing",
       {pc::Extended(kRight), pc::Extended(kEnd), pc::Extended(kF1), down, space, enter},
       "-x-",
       2},
      {"the scan code of an extended key never ends the list",
       {pc::Extended(0x0D), pc::Extended(0x1B), pc::Extended(0x20), space, enter},
       "x--",
       1},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    record_.Toggles = {};
    EXPECT_EQ(run(c.keys), c.marks);
    EXPECT_EQ(barItem(), c.bar);
    // The final redraw takes the bar away; the cursor stays behind that line.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(attr(kColumn, kRow + k - 1), kNormal) << k;
    EXPECT_EQ(screen().cursorRow, kRow + c.bar - 1);
    EXPECT_EQ(screen().cursorColumn, kColumn + 4 + static_cast<int>(record_.Items[c.bar - 1].size()));
    EXPECT_EQ(Console::TextAttr(), kNormal);
  }
}

TEST_F(CheckListTest, ItemLinesStartOnRowWithMarksAsPassedIn) {
  record_.Toggles[1] = true;
  Console::MoveCursor(1, kRow - 1);
  Console::Write(std::string(80, '.'));
  run({pc::Char(0x0D)});
  EXPECT_EQ(row(kRow - 1), std::string(80, '.'));
  EXPECT_EQ(row(kRow, kColumn, kColumn + 12), "( ) Assembler");
  EXPECT_EQ(row(kRow + 1, kColumn, kColumn + 9), "(\xFE) Pascal");
  EXPECT_EQ(row(kRow + 2, kColumn, kColumn + 4), "( ) C");
  for (int column = kColumn; column <= kColumn + 12; ++column) EXPECT_EQ(attr(column, kRow), kNormal);
  EXPECT_EQ(attr(kColumn + 13, kRow), 0x07);
  EXPECT_EQ(record_.Toggles[1], true);
}

TEST(CheckListRedraw, EveryCodeReadRedrawsTheWholeList) {
  widget_invariants::Bench bench;
  CheckListRecord record;
  record.Items[0] = "A";
  record.Items[1] = "B";
  record.Items[2] = "C";
  record.Column = kColumn;
  record.Row = kRow;
  record.HighlightForeground = 15;
  record.HighlightBackground = 4;
  record.Count = 3;
  bench.host.key(pc::Char('z')).key(pc::Extended(pc::scan::kF1)).enter();
  // Spoil the last line before each key: the ignored keys must bring it back.
  std::vector<std::string> lastLine;
  bench.host.beforeKey = [&] {
    lastLine.push_back(host::headless::rowText(bench.machine.snapshot(), kRow + 2, kColumn, kColumn + 4));
    ScreenWriter::WriteAt(kColumn, kRow + 2, 0x11, "#####");
  };
  CheckList(record);
  EXPECT_EQ(lastLine, (std::vector<std::string>{"( ) C", "( ) C", "( ) C"}));
}

TEST(CheckListRandomKeys, InvariantsHoldOverAHundredThousandKeys) {
  std::mt19937 rng(1994);
  Keys keys = widget_invariants::RandomKeys(rng, 100000, widget_invariants::CheckListKeys());
  const std::string broken = widget_invariants::RunOver(keys, widget_invariants::CheckListFinish(), 13,
                                                        widget_invariants::RunCheckLists);
  EXPECT_TRUE(broken.empty()) << broken;
}

}  // namespace

// The hint names the item under the bar, whether it is marked, and every
// mark of the list, after each key that changes them.
TEST_F(CheckListTest, EachMoveAndMarkIsAFocusHint) {
  record_.Prompt = "Skills";
  run(T(" ") + X(pc::scan::kDown) + X(pc::scan::kDown) + T(" \r"));
  EXPECT_EQ(host_.focusLog(), (std::vector<std::string>{
                                  "Skills, Space marks, 1 of 3: Assembler, not marked. None marked",
                                  "Skills, Space marks, 1 of 3: Assembler, marked. Marked: Assembler",
                                  "Skills, Space marks, 2 of 3: Pascal, not marked. Marked: Assembler",
                                  "Skills, Space marks, 3 of 3: C, not marked. Marked: Assembler",
                                  "Skills, Space marks, 3 of 3: C, marked. Marked: Assembler, C",
                              }));
}
