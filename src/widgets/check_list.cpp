#include "widgets/check_list.h"

#include "pc/key_codes.h"
#include "pc/text.h"
#include "screen/console.h"

namespace {

void WriteLine(const CheckListRecord& record, int item, bool highlighted) {
  if (highlighted) {
    Console::SetForeground(record.HighlightForeground);
    Console::SetBackground(record.HighlightBackground);
  } else {
    Console::SetForeground(record.NormalForeground);
    Console::SetBackground(record.NormalBackground);
  }
  Console::MoveCursor(record.Column, record.Row + item - 1);
  Console::WriteChar('(');
  Console::WriteChar(record.Toggles[item - 1] ? record.Mark : ' ');
  Console::Write(") ");
  Console::Write(record.Items[item - 1]);
}

void SayFocus(const CheckListRecord& record, int current) {
  pc::FocusHint hint = pc::FocusHint::at(pc::FocusHint::Kind::CheckItem, record.Prompt, record.Column + 1,
                                         record.Row + current - 1);
  hint.item = pc::trimmed(record.Items[current - 1].view(), " ");
  hint.place = current;
  hint.count = record.Count;
  hint.marked = record.Toggles[current - 1];
  for (int k = 1; k <= record.Count; ++k)
    hint.items.push_back({pc::trimmed(record.Items[k - 1].view(), " "), record.Toggles[k - 1]});
  Console::Focus(hint);
}

}  // namespace

void CheckList(CheckListRecord& record) {
  int current = 1;
  std::uint8_t code = 0;
  bool redraw = true;
  while (code != pc::ascii::kEnter && code != pc::ascii::kEsc) {
    if (redraw) {
      for (int k = 1; k <= record.Count; ++k) WriteLine(record, k, k == current);
      SayFocus(record, current);
      redraw = false;
    }
    // The list polls rather than blocks.
    if (!Console::KeyWaiting()) continue;
    redraw = true;
    code = Console::GetKey();
    if (code == pc::ascii::kSpace) {
      record.Toggles[current - 1] = !record.Toggles[current - 1];
    } else if (code == 0) {
      // Only a real extended key moves the bar; its scan code never ends the list.
      std::uint8_t scan = Console::GetKey();
      if (scan == pc::scan::kUp && current > 1) --current;
      if (scan == pc::scan::kDown && current < record.Count) ++current;
    }
  }
  WriteLine(record, current, false);
}
