#include "flow/answer_entry.h"

#include <cstdint>

#include "screen/console.h"
#include "widgets/line_editor.h"

pc::CountedString<> AskLine(std::string_view prompt, int column, int row, int width) {
  Console::MoveCursor(column, row);
  pc::FocusHint hint = pc::FocusHint::at(pc::FocusHint::Kind::Field, prompt, column, row);
  hint.count = width;
  Console::Focus(hint);
  pc::CountedString<> text;
  std::uint8_t caretColumn = 0;
  KeyString exitKey;
  LineEditor(text, caretColumn, static_cast<std::uint8_t>(Console::CursorColumn()),
             static_cast<std::uint8_t>(Console::CursorRow()), static_cast<std::uint8_t>(width), exitKey, 1);
  return text;
}

void TellNotice(std::string_view words, int column, int row) {
  Console::Focus(pc::FocusHint::at(pc::FocusHint::Kind::Notice, words, column, row));
}
