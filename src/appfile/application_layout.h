// The application file's layout, stated once: the writer writes by these
// tables and the reader reads by them, so the two cannot drift apart. The
// header is a table of its 66 lines; each role section is a row saying its
// title and how its body is made (a skill section's items are the role's
// check list too, which shows their names); the fixed texts of the distribution-site
// lines, the notes and the footer stand beside them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "appfile/applicant_record.h"
#include "roles/roles.h"

namespace ApplicationLayout {

// The writer's section code for the notes and the footer, its last call:
// the code after the roles' (9). A role's section code is the role's code.
constexpr std::uint8_t kNotesAndFooter = Roles::kRoles.size() + 1;
static_assert(Roles::Find(kNotesAndFooter) == nullptr, "the notes' code is no role's");

using Text = ApplicantRecord::Text;

constexpr std::string_view kVersionLine = "                     Application Generator v2.0";
constexpr std::string_view kAuthorLine = "                          Written by Vorlen";

// A small square, 78 horizontal strokes, a small square.
inline constexpr std::array<char, 80> kRuleBytes = [] {
  std::array<char, 80> bytes{};
  bytes.fill('\xC4');
  bytes.front() = bytes.back() = '\xFE';
  return bytes;
}();
constexpr std::string_view kRuleLine(kRuleBytes.data(), kRuleBytes.size());

// The three values of the upload notice that stand in the header.
enum class NoticeValue : std::uint8_t { BoardLine, GuestAlias, GuestPassword };

enum class HeaderLineKind : std::uint8_t {
  Empty,
  Fixed,  // text
  Logo,   // header logo line `logoLine`
  Rule,
  Notice,     // text, the notice's value, suffix
  Detail,     // text (the label), the record's `field`
  Reference,  // text (the numbered label), entry `index` of the record's `list`
};

struct HeaderLine {
  HeaderLineKind kind = HeaderLineKind::Empty;
  std::string_view text{};
  std::string_view suffix{};
  int logoLine = 0;
  NoticeValue notice = NoticeValue::BoardLine;
  Text ApplicantRecord::*field = nullptr;
  std::array<Text, 3> ApplicantRecord::*list = nullptr;
  std::size_t index = 0;
  std::size_t width = 0;   // Detail, Reference: the longest value the inputs give
  std::string_view key{};  // Detail, Reference: the field's name outside the file
};

constexpr std::size_t kHeaderLineCount = 66;
// The upload line: 11 spaces, the board's name, one space, its telephone number.
constexpr std::string_view kBoardLineIndent = "           ";
const std::array<HeaderLine, kHeaderLineCount>& HeaderLayout();

// How the body of a role section is made.
enum class SectionBody : std::uint8_t {
  Skills,  // one line per ticked flag: the lead (the alias, or nothing) and the item's phrase
  Lines,   // the alias and the verb, then the three entries of the list, one a line
  Board,   // the distribution site's two lines (no title)
};

struct SkillItem {
  std::string_view name{};    // the item's name, which the check list shows
  std::size_t indent = 0;     // the blanks before the name on the check list's bar
  std::string_view phrase{};  // what the file says
};

struct RoleSection {
  std::uint8_t code = 0;
  std::string_view key{};    // the role's name outside the file
  std::string_view role{};   // the role as the menu names it (roles/roles)
  std::string_view title{};  // the role's section title; empty for the distribution site
  SectionBody body = SectionBody::Skills;
  bool aliasLead = false;                                // Skills: the lines begin with the alias
  std::span<const SkillItem> items{};                    // Skills
  std::size_t barWidth = 0;                              // Skills: the check list's bar, blanks included
  std::span<bool> (*flags)(ApplicantRecord&) = nullptr;  // Skills
  std::span<const bool> (*readFlags)(const ApplicantRecord&) = nullptr;  // Skills
  std::string_view verb{};                                               // Lines
  std::array<Text, 3> ApplicantRecord::*lines = nullptr;                 // Lines
  std::size_t width = 0;                                                 // Lines, Board: the longest entry
};

// Copies the fields a role section shows (its flags, its three lines or
// the board's texts) from one record into another.
void CopySectionFields(const RoleSection& section, const ApplicantRecord& from, ApplicantRecord& to);

// The role sections, one for every role applied for, in the menu's order.
std::span<const RoleSection> RoleSections();
// The row of a section code; null for Exit Generator, the notes and codes
// that write no role section.
const RoleSection* FindRoleSection(std::uint8_t code);

// The distribution site's lines:
//   ALIAS runs a board called NAME.
//   Board Number is NUMBER and the NUP is NUP.
constexpr std::string_view kBoardNameLead = " runs a board called ";
constexpr std::string_view kBoardNumberLead = "Board Number is ";
constexpr std::string_view kBoardNupLead = " and the NUP is ";
constexpr std::string_view kBoardLineEnd = ".";

constexpr std::string_view kNotesTitle = "Notes:";

}  // namespace ApplicationLayout
