// The roles of the role menu, once: their codes, the menu's items and the
// titles of their sections in the application file. The bar menu shows this
// table; the application layout gives every role but Exit Generator its
// section and the main flow gives each of those its questionnaire. A role is
// added here, with the record's fields for its answers
// (appfile/applicant_record.h), its section's row (appfile/application_layout.cpp)
// and its questionnaire (flow/role_questionnaires, listed in flow/main_flow.cpp);
// a role left without its section or its questionnaire fails to compile.
#pragma once

#include <array>
#include <cstddef>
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

constexpr auto kRoles = std::to_array<Role>({
    {kAnsiArtist, "    ANSi Artist      ", "ANSi Application to JiX"},
    {kVgaRipArtist, "   VGA/RIP Artist    ", "VGA Application to JiX"},
    {kProgrammer, "     Programmer      ", "Coding Application to JiX"},
    {kMusician, "      Musician       ", "Music Application to JiX"},
    {kWriter, "       Writer        ", "Lit. Application to JiX"},
    {kCourier, "       Courier       ", "Courier Application to JiX"},
    {kDistributionSite, "  Distribution Site  ", ""},
    {kExitGenerator, "   Exit Generator    ", ""},  // ends the menu
});

// Every role is applied for but Exit Generator, which ends the role menu:
// the others ask their questionnaire and write their section.
constexpr bool AppliedFor(std::uint8_t code) { return code != kExitGenerator; }

constexpr bool CodesAreUniquePlaces() {
  for (std::size_t i = 0; i < kRoles.size(); ++i) {
    if (kRoles[i].Code != i + 1) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kRoles[j].Code == kRoles[i].Code) return false;
    }
  }
  return true;
}
static_assert(CodesAreUniquePlaces(), "a role's code is its place in the menu, and no two roles share one");

// The role of a code, or nullptr for a code no role has.
constexpr const Role* Find(std::uint8_t code) {
  return code >= 1 && code <= kRoles.size() ? &kRoles[code - 1] : nullptr;
}
static_assert(kExitGenerator >= 1 && kExitGenerator <= kRoles.size(), "Exit Generator is in the menu");

// The menu's item without the blanks that set the bar's width.
constexpr std::string_view Name(const Role& role) {
  std::string_view label = role.MenuLabel;
  label.remove_prefix(label.find_first_not_of(' '));
  return label.substr(0, label.find_last_not_of(' ') + 1);
}

}  // namespace Roles
