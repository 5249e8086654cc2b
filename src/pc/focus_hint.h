// Where the user's attention is on the screen: the field being typed, or the
// item under a menu's or check list's bar. The program says so whenever it
// moves, so that a host can tell a screen reader (the web page's live
// region) or keep a hidden cursor on it. Texts are code page 437 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct FocusHint {
  enum class Kind { Field, PhoneNumber, MenuItem, CheckItem };
  Kind kind = Kind::Field;
  std::string_view prompt;                    // what is asked: "Real Name", "Modem speed"
  std::string_view item;                      // a list's item under the bar, blanks trimmed
  int place = 0;                              // the item's place in its list, from 1
  int count = 0;                              // a list's items; a field's width
  bool marked = false;                        // a check list's item under the bar is marked
  std::vector<std::string_view> markedItems;  // all marked items of a check list, trimmed
  int column = 1, row = 1;                    // the cell the focus is on

  static FocusHint at(Kind kind, std::string_view prompt, int column, int row) {
    FocusHint hint;
    hint.kind = kind;
    hint.prompt = prompt;
    hint.column = column;
    hint.row = row;
    return hint;
  }
};

// The hint as one sentence in UTF-8, as a screen reader should say it:
// "Modem speed, 2 of 6: 2400".
std::string spokenText(const FocusHint& hint);

// Text without its leading and trailing blanks (menu items carry blanks
// that set the bar's width).
std::string_view trimmedBlanks(std::string_view text);

}  // namespace pc
