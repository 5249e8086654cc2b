// The space-bar check list: options with a "( )" box each, a bar moved with
// Up and Down, Space marking or unmarking the option under the bar.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

struct CheckListRecord {
  std::array<pc::CountedString<>, 20> Items;  // item k is Items[k - 1]
  std::uint8_t Column = 0, Row = 0;           // item 1 is on Row itself
  std::uint8_t NormalForeground = 0, NormalBackground = 0, HighlightForeground = 0, HighlightBackground = 0;
  std::uint8_t Mark = ' ';         // shown in the box of a marked item
  std::uint8_t Count = 0;          // items in use, 1 to 20
  std::array<bool, 20> Toggles{};  // Toggles[k - 1]: item k marked; read on entry, written back
  std::string_view Prompt;         // what the list asks, for the focus hint
};

// Runs the list until Enter or Esc; both keep the marks as the user left them.
void CheckList(CheckListRecord& record);
