#include "pc/focus_hint.h"

#include "pc/cp437.h"

namespace pc {

std::string spokenText(const FocusHint& hint) {
  std::string text = cp437::toUtf8(hint.prompt);
  switch (hint.kind) {
    case FocusHint::Kind::Field:
      text.append(": type up to ").append(std::to_string(hint.count));
      text.append(hint.count == 1 ? " character" : " characters");
      break;
    case FocusHint::Kind::PhoneNumber:
      text.append(": type the ten digits of the number");
      break;
    case FocusHint::Kind::CheckItem:
      text.append(", Space marks");
      [[fallthrough]];
    case FocusHint::Kind::MenuItem:
      text.append(", ").append(std::to_string(hint.place)).append(" of ").append(std::to_string(hint.count));
      text.append(": ").append(cp437::toUtf8(hint.item));
      break;
    case FocusHint::Kind::Notice:
      break;
    case FocusHint::Kind::AnyKey:
      text.append(text.empty() ? "Press any key" : ": press any key");
      break;
  }
  if (hint.kind == FocusHint::Kind::CheckItem) {
    text.append(hint.marked ? ", marked" : ", not marked");
    std::string marked;
    for (const FocusHint::ListItem& listItem : hint.items) {
      if (!listItem.marked) continue;
      if (!marked.empty()) marked.append(", ");
      marked.append(cp437::toUtf8(listItem.text));
    }
    text.append(marked.empty() ? ". None marked" : ". Marked: " + marked);
  }
  return text;
}

}  // namespace pc
