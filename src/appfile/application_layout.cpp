#include "appfile/application_layout.h"

#include <algorithm>
#include <tuple>
#include <type_traits>

#include "art/art.h"
#include "roles/roles.h"

namespace ApplicationLayout {
namespace {

template <auto Member>
std::span<bool> FlagsOf(ApplicantRecord& record) {
  return record.*Member;
}
template <auto Member>
std::span<const bool> ReadFlagsOf(const ApplicantRecord& record) {
  return record.*Member;
}

// The header, line by line, built once at compile time.
class HeaderBuilder {
 public:
  constexpr void empty(int count = 1) {
    for (int i = 0; i < count; ++i) add({});
  }
  constexpr void fixed(std::string_view text) { add({.kind = HeaderLineKind::Fixed, .text = text}); }
  constexpr void rule() { add({.kind = HeaderLineKind::Rule}); }
  constexpr void logo(int line) { add({.kind = HeaderLineKind::Logo, .logoLine = line}); }
  constexpr void notice(std::string_view label, NoticeValue value, std::string_view suffix = {}) {
    add({.kind = HeaderLineKind::Notice, .text = label, .suffix = suffix, .notice = value});
  }
  constexpr void detail(std::string_view label, Text ApplicantRecord::*field, std::size_t width,
                        std::string_view key) {
    add({.kind = HeaderLineKind::Detail, .text = label, .field = field, .width = width, .key = key});
  }
  constexpr void references(std::string_view title, std::array<Text, 3> ApplicantRecord::*list,
                            std::string_view key) {
    constexpr std::array<std::string_view, 3> kLabels = {
        "                  1:  ", "                  2:  ", "                  3:  "};
    fixed(title);
    empty();
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
      add({.kind = HeaderLineKind::Reference,
           .text = kLabels[i],
           .list = list,
           .index = i,
           .width = FieldWidth::Reference,
           .key = key});
    }
    empty();
  }
  constexpr std::size_t count() const { return count_; }
  constexpr const std::array<HeaderLine, kHeaderLineCount>& lines() const { return lines_; }

 private:
  constexpr void add(HeaderLine line) {
    if (count_ < lines_.size()) lines_[count_] = line;
    ++count_;
  }
  std::array<HeaderLine, kHeaderLineCount> lines_{};
  std::size_t count_ = 0;
};

// Phone numbers are ###-###-####; a hardware answer is a menu item without
// its blanks, at most the bar's 19 characters.
constexpr std::size_t kPhoneWidth = 12;
constexpr std::size_t kHardwareWidth = 19;

constexpr HeaderBuilder BuildHeader() {
  using R = ApplicantRecord;
  HeaderBuilder h;
  h.empty(3);
  for (int i = 1; i <= art::kHeaderLogoLines; ++i) h.logo(i);
  h.fixed(kVersionLine);
  h.fixed(kAuthorLine);
  h.empty(3);
  h.fixed(" Upload this Application to: ");
  h.empty();
  h.notice(kBoardLineIndent, NoticeValue::BoardLine);
  h.empty();
  h.notice("                      Alias: ", NoticeValue::GuestAlias);
  h.notice("                   Password: ", NoticeValue::GuestPassword, "  ");
  h.empty(2);
  h.fixed(" If you want your application to recieve any SERIOUS consideration,");
  h.fixed("    Include some of your work.. The more the better!");
  h.empty();
  h.rule();
  h.empty();
  h.detail("              Alias:  ", &R::Alias, FieldWidth::Alias, "alias");
  h.detail("          Real Name:  ", &R::RealName, FieldWidth::RealName, "real_name");
  h.detail("       Phone Number:  ", &R::VoiceNumber, kPhoneWidth, "voice_number");
  h.detail("        Data Number:  ", &R::DataNumber, kPhoneWidth, "data_number");
  h.detail("        City, State:  ", &R::Location, FieldWidth::Location, "location");
  h.empty(2);
  // Not the order of the menus.
  h.detail("      Computer Type:  ", &R::ComputerType, kHardwareWidth, "computer_type");
  h.detail("      Graphics Card:  ", &R::GraphicsCard, kHardwareWidth, "graphics_card");
  h.detail("         Sound Card:  ", &R::SoundCard, kHardwareWidth, "sound_card");
  h.detail("        Modem Speed:  ", &R::ModemSpeed, kHardwareWidth, "modem_speed");
  h.empty();
  h.rule();
  h.empty();
  h.references("User References:", &R::UserRefs, "user_references");
  h.references("Board References:", &R::BoardRefs, "board_references");
  h.references("Affiliations:", &R::Affiliations, "affiliations");
  h.rule();
  h.empty();
  return h;
}

constexpr HeaderBuilder kHeader = BuildHeader();
static_assert(kHeader.count() == kHeaderLineCount, "the header has 66 lines");

// The check lists' items: each name at its place on the bar, and its phrase.
// The questionnaire's bars are 18 wide, the Programmer's 19.
constexpr SkillItem kAnsiItems[] = {
    {"Shading", 5, " can shade."}, {"Cartoon", 5, " can cartoon."}, {"Animation", 5, " can animate."}};
constexpr SkillItem kVgaItems[] = {{"VGA", 8, " can do VGA."}, {"RIP", 8, " can do RIP."}};
constexpr SkillItem kCodingItems[] = {{"Pascal", 6, " can use Pascal."},
                                      {"C/C++", 6, " can use C/C++."},
                                      {"Assembler", 6, " can use Assembler."},
                                      {"VGA Graphics", 5, " can do VGA."},
                                      {"Sound", 7, " can do sound."}};
constexpr SkillItem kMusicItems[] = {{"MOD", 8, " MOD"}, {"S3M", 8, " S3M"}, {"Digitizing", 5, " Digitized"}};

using R = ApplicantRecord;

// A section's row: its role's code, whose menu item and section title it
// takes from roles/roles, and how its body is made.
constexpr RoleSection OfRole(std::uint8_t code, std::string_view key, RoleSection body) {
  body.code = code;
  body.key = key;
  body.role = Roles::Name(*Roles::Find(code));
  body.title = Roles::Find(code)->SectionTitle;
  return body;
}

// One line per ticked flag of the record's `Flags`, one flag per item.
template <auto Flags, std::size_t N>
constexpr RoleSection Skills(const SkillItem (&items)[N], std::size_t barWidth, bool aliasLead) {
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(R{}.*Flags)>> == N, "one flag per item");
  return {.body = SectionBody::Skills,
          .aliasLead = aliasLead,
          .items = items,
          .barWidth = barWidth,
          .flags = FlagsOf<Flags>,
          .readFlags = ReadFlagsOf<Flags>};
}

constexpr RoleSection Lines(std::string_view verb, std::array<Text, 3> ApplicantRecord::*lines) {
  return {.body = SectionBody::Lines, .verb = verb, .lines = lines, .width = FieldWidth::RoleLine};
}

constexpr RoleSection kRoleSections[] = {
    OfRole(Roles::kAnsiArtist, "ansi", Skills<&R::AnsiSkills>(kAnsiItems, 18, /*aliasLead=*/true)),
    OfRole(Roles::kVgaRipArtist, "vga_rip", Skills<&R::VgaSkills>(kVgaItems, 18, /*aliasLead=*/true)),
    OfRole(Roles::kProgrammer, "coding", Skills<&R::CodingSkills>(kCodingItems, 19, /*aliasLead=*/true)),
    OfRole(Roles::kMusician, "music", Skills<&R::MusicSkills>(kMusicItems, 18, /*aliasLead=*/false)),
    OfRole(Roles::kWriter, "writing", Lines(" writes:", &R::WritingTypes)),
    OfRole(Roles::kCourier, "area_codes", Lines(" calls:", &R::AreaCodes)),
    OfRole(Roles::kDistributionSite, "board", {.body = SectionBody::Board, .width = FieldWidth::RoleLine}),
};

// Every role applied for has one section, in the menu's order, and every
// name fits its bar.
constexpr bool EveryRoleHasItsSection() {
  std::size_t next = 0;
  for (const Roles::Role& role : Roles::kRoles) {
    if (!Roles::AppliedFor(role.Code)) continue;
    if (next == std::size(kRoleSections) || kRoleSections[next++].code != role.Code) return false;
  }
  return next == std::size(kRoleSections);
}
static_assert(EveryRoleHasItsSection(), "one section for every role applied for, in the menu's order");

constexpr bool EveryItemFitsItsBar() {
  for (const RoleSection& section : kRoleSections) {
    for (const SkillItem& item : section.items) {
      if (item.indent + item.name.size() > section.barWidth) return false;
    }
  }
  return true;
}
static_assert(EveryItemFitsItsBar(), "a check list's item fits its bar");

}  // namespace

const std::array<HeaderLine, kHeaderLineCount>& HeaderLayout() { return kHeader.lines(); }

std::span<const RoleSection> RoleSections() { return kRoleSections; }

void CopySectionFields(const RoleSection& section, const ApplicantRecord& from, ApplicantRecord& to) {
  switch (section.body) {
    case SectionBody::Skills: {
      std::span<const bool> flags = section.readFlags(from);
      std::copy(flags.begin(), flags.end(), section.flags(to).begin());
      break;
    }
    case SectionBody::Lines:
      to.*section.lines = from.*section.lines;
      break;
    case SectionBody::Board:
      to.BoardName = from.BoardName;
      to.BoardNumber = from.BoardNumber;
      to.BoardNup = from.BoardNup;
      break;
  }
}

const RoleSection* FindRoleSection(std::uint8_t code) {
  for (const RoleSection& section : kRoleSections) {
    if (section.code == code) return &section;
  }
  return nullptr;
}

}  // namespace ApplicationLayout
