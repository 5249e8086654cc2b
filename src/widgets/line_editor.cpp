#include "widgets/line_editor.h"

#include "pc/key_codes.h"
#include "screen/console.h"
#include "screen/cursor_control.h"
#include "screen/program_state.h"
#include "screen/screen_writer.h"

std::uint8_t InsertMode = 1;

namespace {
const ProgramState::Joined kJoined(StartLineEditor);
}  // namespace

void StartLineEditor() { InsertMode = 1; }

KeyString ReadKeyString() {
  KeyString key;
  key.push_back(Console::GetKey());
  if (key[0] == 0) key.push_back(Console::GetKey());
  return key;
}

namespace {

constexpr std::uint8_t kBlank = ' ';
// The last column a field may start on; a field further right is moved here.
constexpr std::uint8_t kLastFieldColumn = 78;

// The position under the cursor, 1 for the field's first column.
std::size_t Position(const EditState& s) {
  return static_cast<std::size_t>(s.CaretColumn - s.FieldColumn + 1);
}

bool BlankAt(const EditState& s, std::size_t position) { return s.Text.at1(position) == kBlank; }

void EndMove(EditState& s) {
  std::size_t last = s.Text.size();
  while (last >= 1 && BlankAt(s, last)) --last;
  // Byte arithmetic as the caret is a byte; the clamp before the next key
  // brings a column past the field back onto its last position.
  s.CaretColumn = static_cast<std::uint8_t>(s.FieldColumn + last);
}

void DeleteAtCursor(EditState& s) {
  s.Text.erase1(Position(s));
  s.Text.push_back(kBlank);
}

void Backspace(EditState& s) {
  std::size_t p = Position(s);
  if (p == 1) return;
  s.Text.erase1(p - 1);
  s.Text.push_back(kBlank);
  --s.CaretColumn;
}

void DeleteToEnd(EditState& s) {
  std::size_t p = Position(s);
  if (p <= s.FieldWidth) s.Text.erase1(p, s.FieldWidth - p + 1);
  while (s.Text.size() < s.FieldWidth) s.Text.push_back(kBlank);
}

// Every deletion appends a blank, so a blank reaches the cursor in the end.
void DeleteWord(EditState& s) {
  do {
    DeleteAtCursor(s);
  } while (!BlankAt(s, Position(s)));
  DeleteAtCursor(s);
}

void WordRight(EditState& s) {
  std::size_t p = Position(s);
  if (p == s.FieldWidth) return;
  if (BlankAt(s, p)) {
    ++s.CaretColumn;
    return;
  }
  // The last position is left out of the search on purpose: a blank there
  // does not start a word.
  for (std::size_t q = p + 1; q + 1 <= s.FieldWidth; ++q) {
    if (BlankAt(s, q)) {
      s.CaretColumn = static_cast<std::uint8_t>(s.FieldColumn + q);
      return;
    }
  }
}

void WordLeft(EditState& s) {
  std::size_t i = Position(s);
  while (i >= 1 && !BlankAt(s, i)) --i;
  while (i >= 1 && BlankAt(s, i)) --i;
  while (i >= 1 && !BlankAt(s, i)) --i;
  s.CaretColumn = static_cast<std::uint8_t>(s.FieldColumn + i);
}

void ToggleInsertMode() {
  if (InsertMode == 1) {
    InsertMode = 0;
    NormalCursor();
  } else {
    InsertMode = 1;
    BlockCursor();
  }
}

void Type(EditState& s, std::uint8_t c) {
  std::size_t p = Position(s);
  if (InsertMode == 1) {
    s.Text.erase1(s.FieldWidth);  // the last position's character is lost
    s.Text.insert1(p, c);
  } else {
    s.Text.at1(p) = c;
  }
  ++s.CaretColumn;
}

void ExtendedKey(EditState& s) {
  switch (s.LastKey[1]) {
    case pc::scan::kHome:
      s.CaretColumn = s.FieldColumn;
      break;
    case pc::scan::kEnd:
      EndMove(s);
      break;
    case pc::scan::kLeft:
      --s.CaretColumn;
      break;
    case pc::scan::kRight:
      ++s.CaretColumn;
      break;
    case pc::scan::kCtrlLeft:
      WordLeft(s);
      break;
    case pc::scan::kCtrlRight:
      WordRight(s);
      break;
    case pc::scan::kDel:
      DeleteAtCursor(s);
      break;
    case pc::scan::kIns:
      ToggleInsertMode();
      break;
    case pc::scan::kUp:
    case pc::scan::kDown:
      if (s.UpDownEnds != 0) s.Done = true;
      break;
    case pc::scan::kPgUp:
      s.LastKey = "I";
      s.Done = true;
      break;
    case pc::scan::kPgDn:
      s.LastKey = "Q";
      s.Done = true;
      break;
    case pc::scan::kF10:
      s.LastKey = "D";
      s.Done = true;
      break;
    default:
      s.Done = true;
      break;
  }
}

void Redraw(EditState& s) {
  HideCursor();
  if (s.FieldColumn > kLastFieldColumn) s.FieldColumn = kLastFieldColumn;
  Console::MoveCursor(s.FieldColumn, s.FieldRow);
  ScreenWriter::WriteAtCursor(s.Text);
}

void PlaceCursor(EditState& s) {
  int last = s.FieldColumn + s.FieldWidth - 1;
  if (s.CaretColumn < s.FieldColumn) s.CaretColumn = s.FieldColumn;
  if (s.CaretColumn > last) s.CaretColumn = static_cast<std::uint8_t>(last);
  Console::MoveCursor(s.CaretColumn, s.FieldRow);
  if (InsertMode == 1) {
    BlockCursor();
  } else {
    NormalCursor();
  }
}

// The field shows what the caller gets back, not what was typed and undone.
void RedrawUndone(EditState& s) {
  while (s.Text.size() < s.FieldWidth) s.Text.push_back(kBlank);
  Redraw(s);
  PlaceCursor(s);
}

void ControlKey(EditState& s) {
  switch (s.LastKey[0]) {
    case pc::ascii::kBackspace:
      Backspace(s);
      break;
    case 0x05:  // Ctrl+E
      DeleteToEnd(s);
      break;
    case 0x17:  // Ctrl+W
      DeleteWord(s);
      break;
    case pc::ascii::kEsc:
      s.Text = s.TextOnEntry;
      s.Done = true;
      RedrawUndone(s);
      break;
    default:
      s.Done = true;
      break;
  }
}

void Dispatch(EditState& s) {
  if (s.LastKey.size() == 2) {
    ExtendedKey(s);
  } else if (s.LastKey[0] <= 0x1F) {
    ControlKey(s);
  } else if (s.LastKey[0] != 0xFF) {
    Type(s, s.LastKey[0]);
  }
}

void TrimTrailingBlanks(pc::CountedString<>& text) {
  std::size_t length = text.size();
  while (length >= 1 && text.at1(length) == kBlank) --length;
  text.resize(length);
}

}  // namespace

void LineEditor(pc::CountedString<>& text, std::uint8_t& caretColumn, std::uint8_t column, std::uint8_t row,
                std::uint8_t width, KeyString& exitKey, std::uint8_t upDownEnds) {
  EditState s{text, caretColumn, column, row, width, exitKey, upDownEnds, text, KeyString{}, false};
  s.CaretColumn = 0;
  while (s.Text.size() < s.FieldWidth) s.Text.push_back(kBlank);
  EndMove(s);
  while (!s.Done) {
    Redraw(s);
    PlaceCursor(s);
    s.LastKey = ReadKeyString();
    Dispatch(s);
  }
  TrimTrailingBlanks(s.Text);
  s.ExitKey = s.LastKey;
}
