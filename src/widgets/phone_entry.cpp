#include "widgets/phone_entry.h"

#include <array>

#include "pc/colours.h"
#include "pc/key_codes.h"
#include "screen/console.h"

namespace {

using namespace pc::colour;

constexpr std::uint8_t kEmpty = 0;
constexpr int kDigits = 10;
// Offset of each position from the start column: the columns of the two
// dashes are skipped and never written.
constexpr std::array<int, kDigits> kOffsets = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11};

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

pc::CountedString<> PhoneEntry(std::uint8_t placeholder) {
  std::array<std::uint8_t, kDigits> phoneDigits;
  phoneDigits.fill(kEmpty);
  bool redraw = true;
  bool numberComplete = false;
  std::uint8_t code = 0;
  std::int16_t digitIndex = 0;
  int startColumn = Console::CursorColumn();
  int startRow = Console::CursorRow();
  while (!(code == pc::ascii::kEnter && numberComplete)) {
    if (redraw) {
      for (int i = 0; i < kDigits; ++i) {
        Console::MoveCursor(startColumn + kOffsets[i], startRow);
        Console::WriteChar(IsDigit(phoneDigits[i]) ? phoneDigits[i] : placeholder);
      }
      redraw = false;
      Console::MoveCursor(startColumn + kOffsets[digitIndex], startRow);
    }
    if (!Console::KeyWaiting()) continue;
    // A scan code is taken as a code of its own: the 0 before it is ignored.
    code = Console::GetKey();
    redraw = true;
    if (code == pc::ascii::kBackspace) {
      if (digitIndex > 0) --digitIndex;
    } else if (IsDigit(code)) {
      phoneDigits[digitIndex] = code;
      if (digitIndex < kDigits - 1) ++digitIndex;
      numberComplete = true;
      for (std::uint8_t d : phoneDigits) numberComplete = numberComplete && IsDigit(d);
    } else if (code == pc::ascii::kSpace) {
      phoneDigits[digitIndex] = ' ';
      numberComplete = false;
      if (digitIndex < kDigits - 1) ++digitIndex;
    }
  }
  pc::CountedString<> number;
  for (int i = 0; i < kDigits; ++i) {
    if (i == 3 || i == 6) number.push_back('-');
    number.push_back(phoneDigits[i]);
  }
  return number;
}

void WritePadded(const pc::CountedString<>& text, std::int16_t width) {
  Console::SetForeground(kWhite);
  Console::SetBackground(kBlack);
  Console::Write(text);
  for (std::int16_t n = static_cast<std::int16_t>(text.size()); n < width; ++n) Console::WriteChar(' ');
}
