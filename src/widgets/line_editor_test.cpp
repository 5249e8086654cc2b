#include "widgets/line_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "key_list.h"
#include "program_fixture.h"
#include "widget_invariants.h"

namespace {

using namespace std::literals;

const Keys kHome = X(pc::scan::kHome), kEnd = X(pc::scan::kEnd), kLeft = X(pc::scan::kLeft),
           kRight = X(pc::scan::kRight), kWordLeft = X(pc::scan::kCtrlLeft),
           kWordRight = X(pc::scan::kCtrlRight), kDel = X(pc::scan::kDel), kUp = X(pc::scan::kUp),
           kEnter = T("\r"), kEsc = T("\x1B"), kBackspace = T("\b"), kCtrlE = T("\x05"), kCtrlW = T("\x17");

constexpr int kColumn = 5, kRow = 3;

class LineEditorTest : public ProgramFixture {
 protected:
  LineEditorTest() { StartLineEditor(); }

  struct Result {
    std::string text;
    int position = 0;  // of the cursor, 1 for the field's first column
    KeyString exitKey;
  };

  Result edit(std::string_view entry, int width, const Keys& keys, int column = kColumn,
              std::uint8_t upDownEnds = 1) {
    for (const pc::Key& k : keys) host_.key(k);
    pc::CountedString<> text = entry;
    std::uint8_t caret = 0;
    KeyString exitKey;
    Console::MoveCursor(column, kRow);
    LineEditor(text, caret, static_cast<std::uint8_t>(column), kRow, static_cast<std::uint8_t>(width),
               exitKey, upDownEnds);
    int start = column > 78 ? 78 : column;
    return {text.str(), caret - start + 1, exitKey};
  }
};

struct EditCase {
  const char* name;
  std::string_view entry;
  int width;
  std::uint8_t insert;
  Keys keys;
  std::string_view text;   // returned
  int position;            // cursor when the last key was read
  std::string_view exit;   // ExitKey
  std::string_view shown;  // the field's cells on return
};

TEST_F(LineEditorTest, KeyTable) {
  const EditCase cases[] = {
      {"empty field, Enter at once", "", 3, 1, kEnter, "", 1, "\r", "   "},
      {"insert drops the last position", "", 3, 1, T("abc") + kHome + T("x") + kEnter, "xab", 2, "\r", "xab"},
      {"overwrite keeps the rest", "", 3, 0, T("abc") + kHome + T("x") + kEnter, "xbc", 2, "\r", "xbc"},
      {"insert on the last position", "", 3, 1, T("abcde") + kEnter, "abe", 3, "\r", "abe"},
      {"overwrite on the last position", "", 3, 0, T("abcde") + kEnter, "abe", 3, "\r", "abe"},
      {"insert in the middle shifts right", "abc", 5, 1, kHome + kRight + T("x") + kEnter, "axbc", 3, "\r",
       "axbc "},
      {"start after the last non-blank", " a b ", 6, 1, T("x") + kEnter, " a bx", 6, "\r", " a bx "},
      {"Left on the first position", "", 3, 1, kLeft + kLeft + kEnter, "", 1, "\r", "   "},
      {"Right on the last position", "abc", 3, 1, kRight + kRight + kEnter, "abc", 3, "\r", "abc"},
      {"End after a short text", "ab", 4, 1, kHome + kEnd + kEnter, "ab", 3, "\r", "ab  "},
      {"End on a full field", "abcd", 4, 1, kHome + kEnd + kEnter, "abcd", 4, "\r", "abcd"},
      {"word right to the next word", "ab cd", 5, 1, kHome + kWordRight + kEnter, "ab cd", 4, "\r", "ab cd"},
      {"word right on the last word", "ab cd", 5, 1, kHome + kWordRight + kWordRight + kEnter, "ab cd", 4,
       "\r", "ab cd"},
      {"word right from a blank", "ab cd", 5, 1, kHome + kRight + kRight + kWordRight + kEnter, "ab cd", 4,
       "\r", "ab cd"},
      {"word right ignores a blank on the last position", "abcd", 5, 1, kHome + kWordRight + kEnter, "abcd",
       1, "\r", "abcd "},
      {"word left goes to the word before", "ab cd", 5, 1, kWordLeft + kEnter, "ab cd", 1, "\r", "ab cd"},
      {"word left lands on the first letter", " ab cd", 6, 1, kHome + Times(4, kRight) + kWordLeft + kEnter,
       " ab cd", 2, "\r", " ab cd"},
      {"Ctrl+W inside a word", "ab cd", 5, 1, kHome + kRight + kCtrlW + kEnter, "acd", 2, "\r", "acd  "},
      {"Ctrl+W on a blank", "ab cd", 5, 1, kHome + Times(2, kRight) + kCtrlW + kEnter, "ab", 3, "\r",
       "ab   "},
      {"Ctrl+E", "abcde", 5, 1, kHome + Times(2, kRight) + kCtrlE + kEnter, "ab", 3, "\r", "ab   "},
      {"Backspace", "abcde", 5, 1, kHome + Times(2, kRight) + kBackspace + kEnter, "acde", 2, "\r", "acde "},
      {"Backspace on the first position", "abc", 5, 1, kHome + kBackspace + kEnter, "abc", 1, "\r", "abc  "},
      {"Del", "abcde", 5, 1, kHome + Times(2, kRight) + kDel + kEnter, "abde", 3, "\r", "abde "},
      {"Esc gives back the text on entry", "", 5, 1, T("abc") + kEsc, "", 4, "\x1B", "     "},
      {"Esc keeps a non-empty entry", "hi", 5, 1, kBackspace + T("xyz") + kEsc, "hi", 5, "\x1B", "hi   "},
      {"PgUp", "", 5, 1, T("abc") + X(pc::scan::kPgUp), "abc", 4, "I", "abc  "},
      {"PgDn", "", 5, 1, T("abc") + X(pc::scan::kPgDn), "abc", 4, "Q", "abc  "},
      {"F10", "", 5, 1, T("abc") + X(pc::scan::kF10), "abc", 4, "D", "abc  "},
      {"another extended key", "", 5, 1, T("a") + X(pc::scan::kF1), "a", 2, "\0\x3B"sv, "a    "},
      {"Up ends the edit", "", 5, 1, T("a") + kUp, "a", 2, "\0\x48"sv, "a    "},
      {"Down ends the edit", "", 5, 1, T("a") + X(pc::scan::kDown), "a", 2, "\0\x50"sv, "a    "},
      {"Tab ends the edit", "", 5, 1, T("a\t"), "a", 2, "\t", "a    "},
      {"FFh ignored, 7Fh typed", "", 5, 1, T("a\xFF\x7F") + kEnter, "a\x7F", 3, "\r", "a\x7F   "},
      {"typed letters are not PgUp", "", 5, 1, T("IQD") + kEnter, "IQD", 4, "\r", "IQD  "},
      {"only trailing blanks trimmed", "  a b  ", 7, 1, kEnter, "  a b", 6, "\r", "  a b  "},
      {"all blanks become empty", "   ", 3, 1, kEnter, "", 1, "\r", "   "},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    InsertMode = c.insert;
    Result r = edit(c.entry, c.width, c.keys);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.position, c.position);
    EXPECT_EQ(r.exitKey.view(), c.exit);
    EXPECT_EQ(row(kRow, kColumn, kColumn + c.width - 1), c.shown);
    EXPECT_EQ(screen().cursorColumn, kColumn + c.position - 1);
    EXPECT_EQ(host_.keysLeft(), 0u);
  }
}

TEST_F(LineEditorTest, UpAndDownIgnoredWhenTheyDoNotEnd) {
  Result r = edit("", 5, T("a") + kUp + X(pc::scan::kDown) + T("b") + kEnter, kColumn, 0);
  EXPECT_EQ(r.text, "ab");
  EXPECT_EQ(r.exitKey, "\r");
}

TEST_F(LineEditorTest, FieldIsWhiteOnBlackAndTouchesNothingElse) {
  Console::MoveCursor(1, kRow);
  Console::SetTextAttr(0x1E);
  Console::Write(std::string(20, '.'));
  edit("ab", 6, T("c") + kEnter);
  EXPECT_EQ(row(kRow, 1, 14), "....abc   ....");
  for (int column = kColumn; column < kColumn + 6; ++column) EXPECT_EQ(attr(column, kRow), 0x0F) << column;
  EXPECT_EQ(attr(kColumn - 1, kRow), 0x1E);
  EXPECT_EQ(attr(kColumn + 6, kRow), 0x1E);
  EXPECT_EQ(Console::TextAttr(), 0x1E);
}

TEST_F(LineEditorTest, ColumnsPastSeventyEightStartAtSeventyEight) {
  // The End move at entry still counts from the column passed in: on an
  // empty field the caret starts where that column falls in the moved field.
  for (int column : {79, 80}) {
    SCOPED_TRACE(column);
    std::size_t first = host_.frames().size();
    Result r = edit("", 3, kHome + T("xy") + kEnter, column);
    EXPECT_EQ(r.text, "xy");
    EXPECT_EQ(r.position, 3);
    EXPECT_EQ(row(kRow, 78, 80), "xy ");
    EXPECT_EQ(host_.frames()[first].frame.cursorColumn, column);
  }
}

TEST_F(LineEditorTest, EachFrameShowsTheFieldWithTheCursorBeforeTheKey) {
  edit("", 4, T("ab") + kHome + kEnter);
  const auto& frames = host_.frames();
  ASSERT_EQ(frames.size(), 4u);
  const int columns[] = {5, 6, 7, 5};
  const std::string_view shown[] = {"    ", "a   ", "ab  ", "ab  "};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(host::headless::rowText(frames[i].frame, kRow, kColumn, kColumn + 3), shown[i]) << i;
    EXPECT_EQ(frames[i].frame.cursorColumn, columns[i]) << i;
    EXPECT_TRUE(frames[i].frame.cursorTall()) << i;
  }
}

TEST_F(LineEditorTest, InsModeCarriesOverToTheNextField) {
  EXPECT_EQ(InsertMode, 1);
  edit("", 5, X(pc::scan::kIns) + kEnter);
  EXPECT_EQ(InsertMode, 0);
  EXPECT_FALSE(screen().cursorTall());
  EXPECT_FALSE(screen().cursorHidden());
  Result r = edit("abc", 5, kHome + T("x") + kEnter);
  EXPECT_EQ(r.text, "xbc");
  EXPECT_EQ(screen().cursorStart, 6);
  r = edit("abc", 5, X(pc::scan::kIns) + kHome + T("x") + kEnter);
  EXPECT_EQ(r.text, "xabc");
  EXPECT_EQ(InsertMode, 1);
  EXPECT_EQ(screen().cursorStart, 3);
  StartLineEditor();
  EXPECT_EQ(InsertMode, 1);
}

TEST(LineEditorRandomKeys, InvariantsHoldOverAHundredThousandKeys) {
  std::mt19937 rng(20240611);
  Keys keys = widget_invariants::RandomKeys(rng, 100000, widget_invariants::LineEditorKeys());
  const std::string broken = widget_invariants::RunOver(keys, widget_invariants::LineEditorFinish(), 7,
                                                        widget_invariants::RunLineEditors);
  EXPECT_TRUE(broken.empty()) << broken;
}

}  // namespace
