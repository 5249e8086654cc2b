#include "screen/cursor_control.h"

#include "program_fixture.h"

namespace {

using CursorControlTest = ProgramFixture;

TEST_F(CursorControlTest, ShapesAreTheBiosScanLinePairs) {
  struct {
    void (*set)();
    std::uint8_t start, end;
  } cases[] = {{HideCursor, 0x20, 0x20}, {NormalCursor, 6, 7}, {BlockCursor, 3, 7}, {NormalCursor, 6, 7}};
  Console::MoveCursor(4, 4);
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(machine_.cursorStart(), c.start);
    EXPECT_EQ(machine_.cursorEnd(), c.end);
  }
  EXPECT_EQ(Console::CursorColumn(), 4);
  HideCursor();
  EXPECT_TRUE(screen().cursorHidden());
  BlockCursor();
  EXPECT_TRUE(screen().cursorTall());
}

}  // namespace
