// The highlight-bar menu: a vertical list of fixed items, the bar moved with
// the arrow keys (wrapping at both ends) and an item chosen with Enter.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"
#include "roles/roles.h"

// Each hardware menu has six items; the role menu has one for each role.
constexpr std::size_t kHardwareMenuItems = 6;
constexpr std::size_t kMostMenuItems = std::max(Roles::kRoles.size(), kHardwareMenuItems);

// Items of the menu last loaded; item k is MenuItems[k - 1].
extern std::array<pc::CountedString<>, kMostMenuItems> MenuItems;
extern std::int16_t MenuItemCount;

// Menu 1 the roles, 2 modem speed, 3 computer type, 4 graphics card, 5 sound
// card. A hardware menu leaves the items after its six alone; another number
// changes nothing.
void LoadMenuItems(std::int16_t menu);
// Item k of a menu without the blanks that set the bar's width ("14.4k"):
// the answer it gives. Empty for an item the menu lacks.
std::string_view MenuItemName(std::int16_t menu, std::int16_t item);
// No menu loaded.
void ResetMenuItems();

// Draws the menu's items on the rows below row, highlights choice and
// returns the item chosen with Enter (also left in choice).
std::int16_t BarMenu(std::int16_t& choice, std::int16_t menu, std::uint8_t column, std::int16_t row,
                     std::uint8_t normalForeground, std::uint8_t normalBackground,
                     std::uint8_t highlightForeground, std::uint8_t highlightBackground);

// On the menu being run: item previous (unless 0) back in the normal
// colours, item current in the highlight colours.
void MoveHighlight(std::int16_t current, std::int16_t previous);
