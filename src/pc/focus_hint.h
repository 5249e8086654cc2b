// Where the user's attention is on the screen: the field being typed, or the
// item under a menu's or check list's bar; and the words a screen shows
// that ask nothing (a title, a notice). The program says so whenever it
// moves, so that a host can tell a screen reader (the web page's live
// region, the plain lines of accessible mode) or keep a hidden cursor on it.
// Texts are code page 437 bytes, valid during the call that hands them over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct FocusHint {
  // Notice: words shown, nothing asked. AnyKey: the screen waits for any key.
  enum class Kind { Field, PhoneNumber, MenuItem, CheckItem, Notice, AnyKey };
  struct ListItem {
    std::string_view text;  // blanks trimmed
    bool marked = false;    // a check list's mark
  };
  Kind kind = Kind::Field;
  std::string_view prompt;      // what is asked: "Real Name", "Modem speed"; a notice's words
  std::string_view item;        // a list's item under the bar, blanks trimmed
  int place = 0;                // the item's place in its list, from 1
  int count = 0;                // a list's items; a field's width
  bool marked = false;          // a check list's item under the bar is marked
  std::vector<ListItem> items;  // all of a list's items, in order
  int column = 1, row = 1;      // the cell the focus is on

  // A field or a list's item: a cell a hidden cursor may wait on.
  bool onItem() const { return kind != Kind::Notice && kind != Kind::AnyKey; }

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

}  // namespace pc
