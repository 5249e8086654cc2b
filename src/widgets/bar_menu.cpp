#include "widgets/bar_menu.h"

#include <string_view>

#include "pc/colours.h"
#include "pc/key_codes.h"
#include "pc/text.h"
#include "roles/roles.h"
#include "screen/console.h"
#include "screen/program_state.h"

std::array<pc::CountedString<>, kMostMenuItems> MenuItems;
std::int16_t MenuItemCount = 0;

namespace {

using namespace pc::colour;

// The blanks are part of the items: they set the width of the bar. Menu 1
// is the roles' table.
constexpr std::string_view kHardwareMenus[4][kHardwareMenuItems] = {
    {"       2400        ", "       4800        ", "       9600        ", "       14.4k       ",
     "       19.2k       ", "       28.8k       "},
    {"     8088          ", "     80286         ", "     80386sx       ", "     80386dx       ",
     "     80486sx       ", "     80486dx       "},
    {"    Monochrome     ", "       CGA         ", "       EGA         ", "       VGA         ",
     "      SVGA         ", "       XGA         "},
    {"    PC Speaker     ", " Disney Sound Card ", "      Adlib        ", "   Sound Blaster   ",
     " Sound Blaster PRO ", "       GUS         "},
};

// What each menu asks, for the focus hint.
constexpr std::string_view kMenuNames[5] = {"Apply to us as", "Modem speed", "Computer type", "Graphics card",
                                            "Sound card"};

// The place and colours of the menu being run, for MoveHighlight.
struct RunningMenu {
  std::uint8_t column = 1;
  std::int16_t row = 0;
  std::uint8_t normalForeground = kLightGrey, normalBackground = kBlack;
  std::uint8_t highlightForeground = kWhite, highlightBackground = kBlack;
};
RunningMenu running;
const ProgramState::Joined kJoined(ResetMenuItems);

constexpr std::uint8_t kEnter = pc::ascii::kEnter, kUp = pc::scan::kUp, kLeft = pc::scan::kLeft,
                       kRight = pc::scan::kRight, kDown = pc::scan::kDown;

void WriteItem(std::int16_t item) {
  // Items outside the table are the caller's error; nothing is written for them.
  if (item >= 1 && item <= static_cast<std::int16_t>(MenuItems.size())) Console::Write(MenuItems[item - 1]);
}

void MoveToItem(std::int16_t item) { Console::MoveCursor(running.column, running.row + item); }

void SetColours(std::uint8_t foreground, std::uint8_t background) {
  Console::SetForeground(foreground);
  Console::SetBackground(background);
}

// The menu acts on these codes alone, whether typed or the scan code of an
// extended key; the 0 before a scan code is dropped like any other code.
std::uint8_t ReadMenuCode() {
  for (;;) {
    std::uint8_t code = Console::GetKey();
    if (code == kEnter || code == kUp || code == kLeft || code == kRight || code == kDown) return code;
  }
}

}  // namespace

std::string_view MenuItemName(std::int16_t menu, std::int16_t item) {
  std::string_view text;
  if (menu == 1 && item >= 1 && item <= static_cast<std::int16_t>(Roles::kRoles.size()))
    text = Roles::kRoles[item - 1].MenuLabel;
  if (menu >= 2 && menu <= 5 && item >= 1 && item <= static_cast<std::int16_t>(kHardwareMenuItems))
    text = kHardwareMenus[menu - 2][item - 1];
  return pc::trimmed(text, " ");
}

void ResetMenuItems() {
  MenuItems = {};
  MenuItemCount = 0;
  running = RunningMenu{};
}

void LoadMenuItems(std::int16_t menu) {
  if (menu == 1) {
    for (std::size_t i = 0; i < Roles::kRoles.size(); ++i) MenuItems[i] = Roles::kRoles[i].MenuLabel;
    MenuItemCount = static_cast<std::int16_t>(Roles::kRoles.size());
  } else if (menu >= 2 && menu <= 5) {
    for (std::size_t i = 0; i < kHardwareMenuItems; ++i) MenuItems[i] = kHardwareMenus[menu - 2][i];
    MenuItemCount = static_cast<std::int16_t>(kHardwareMenuItems);
  }
}

void MoveHighlight(std::int16_t current, std::int16_t previous) {
  if (previous != 0) {
    MoveToItem(previous);
    SetColours(running.normalForeground, running.normalBackground);
    WriteItem(previous);
  }
  MoveToItem(current);
  SetColours(running.highlightForeground, running.highlightBackground);
  WriteItem(current);
  Console::SetBackground(kBlack);
}

std::int16_t BarMenu(std::int16_t& choice, std::int16_t menu, std::uint8_t column, std::int16_t row,
                     std::uint8_t normalForeground, std::uint8_t normalBackground,
                     std::uint8_t highlightForeground, std::uint8_t highlightBackground) {
  running = {column, row, normalForeground, normalBackground, highlightForeground, highlightBackground};
  LoadMenuItems(menu);
  for (std::int16_t i = 1; i <= MenuItemCount; ++i) {
    SetColours(normalForeground, normalBackground);
    MoveToItem(i);
    WriteItem(i);
    Console::NewLine();
  }
  std::int16_t current = choice;
  std::int16_t previous = 0;
  for (;;) {
    MoveHighlight(current, previous);
    if (menu >= 1 && menu <= 5 && current >= 1 && current <= MenuItemCount) {
      pc::FocusHint hint =
          pc::FocusHint::at(pc::FocusHint::Kind::MenuItem, kMenuNames[menu - 1], column, row + current);
      hint.item = pc::trimmed(MenuItems[current - 1].view(), " ");
      hint.place = current;
      hint.count = MenuItemCount;
      for (std::int16_t k = 1; k <= MenuItemCount; ++k)
        hint.items.push_back({pc::trimmed(MenuItems[k - 1].view(), " ")});
      Console::Focus(hint);
    }
    std::uint8_t code = ReadMenuCode();
    if (code == kEnter) break;
    if (code == kUp || code == kLeft) {
      previous = current;
      current = current == 1 ? MenuItemCount : static_cast<std::int16_t>(current - 1);
    } else {
      previous = current;
      current = current == MenuItemCount ? 1 : static_cast<std::int16_t>(current + 1);
    }
  }
  choice = current;
  Console::SetBackground(kBlack);
  return current;
}
