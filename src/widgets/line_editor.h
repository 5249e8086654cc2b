// The one-line field editor behind every text answer: a field of fixed
// width on one row, drawn straight into the video buffer in white on black,
// with insert and overwrite typing, word moves and deletions.
#pragma once

#include <cstdint>

#include "pc/counted_string.h"

// One key: its character, or 0 and the scan code for an extended key.
using KeyString = pc::CountedString<2>;

// 1 insert, 0 overwrite. Kept across fields for the whole run; only Ins changes it.
extern std::uint8_t InsertMode;

// Start-up: the run begins in insert mode.
void StartLineEditor();

// Waits for a key; an extended key comes back as 0 followed by its scan code.
KeyString ReadKeyString();

// The state of one edit.
struct EditState {
  pc::CountedString<>& Text;  // the caller's text, edited in place
  std::uint8_t& CaretColumn;  // screen column of the cursor
  std::uint8_t FieldColumn;   // first column of the field (at most 78 once drawn)
  std::uint8_t FieldRow;
  std::uint8_t FieldWidth;
  KeyString& ExitKey;               // the key that ended the edit
  std::uint8_t UpDownEnds;          // non-zero: Up and Down end the edit
  pc::CountedString<> TextOnEntry;  // what Esc puts back
  KeyString LastKey;
  bool Done;
};

// Edits text in the field at (column, row) of the given width until a key
// ends the edit. On return text has no trailing blanks, exitKey holds the
// ending key (PgUp, PgDn and F10 as "I", "Q" and "D") and caretColumn the
// cursor's last column.
void LineEditor(pc::CountedString<>& text, std::uint8_t& caretColumn, std::uint8_t column, std::uint8_t row,
                std::uint8_t width, KeyString& exitKey, std::uint8_t upDownEnds);
