// The roles an applicant can apply for, once: their codes, the role menu's
// items and the titles of their sections in the application file. The bar
// menu, the writer and the main flow read this table, so a role is added
// here (and given its questionnaire in the flow and its body in the writer).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Roles {

// A role's code is its place in the role menu; the writer's section code
// for a role is the same number.
constexpr std::uint8_t kAnsiArtist = 1, kVgaRipArtist = 2, kProgrammer = 3, kMusician = 4, kWriter = 5,
                       kCourier = 6, kDistributionSite = 7, kExitGenerator = 8;

struct Role {
  std::uint8_t Code;
  std::string_view MenuLabel;     // with the blanks that set the bar's width
  std::string_view SectionTitle;  // empty where the section has no title line
};

constexpr std::array<Role, 8> kRoles = {{
    {kAnsiArtist, "    ANSi Artist      ", "ANSi Application to JiX"},
    {kVgaRipArtist, "   VGA/RIP Artist    ", "VGA Application to JiX"},
    {kProgrammer, "     Programmer      ", "Coding Application to JiX"},
    {kMusician, "      Musician       ", "Music Application to JiX"},
    {kWriter, "       Writer        ", "Lit. Application to JiX"},
    {kCourier, "       Courier       ", "Courier Application to JiX"},
    {kDistributionSite, "  Distribution Site  ", ""},
    {kExitGenerator, "   Exit Generator    ", ""},  // writes no section
}};

constexpr bool CodesArePlaces() {
  for (std::size_t i = 0; i < kRoles.size(); ++i) {
    if (kRoles[i].Code != i + 1) return false;
  }
  return true;
}
static_assert(CodesArePlaces(), "a role's code is its place in the menu");

// The role of a code, or nullptr for a code no role has.
constexpr const Role* Find(std::uint8_t code) {
  return code >= 1 && code <= kRoles.size() ? &kRoles[code - 1] : nullptr;
}

}  // namespace Roles
