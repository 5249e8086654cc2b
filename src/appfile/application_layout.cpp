#include "appfile/application_layout.h"

#include <algorithm>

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

constexpr SkillItem kAnsiItems[] = {
    {"Shading", " can shade."}, {"Cartoon", " can cartoon."}, {"Animation", " can animate."}};
constexpr SkillItem kVgaItems[] = {{"VGA", " can do VGA."}, {"RIP", " can do RIP."}};
constexpr SkillItem kCodingItems[] = {{"Pascal", " can use Pascal."},
                                      {"C/C++", " can use C/C++."},
                                      {"Assembler", " can use Assembler."},
                                      {"VGA Graphics", " can do VGA."},
                                      {"Sound", " can do sound."}};
constexpr SkillItem kMusicItems[] = {{"MOD", " MOD"}, {"S3M", " S3M"}, {"Digitizing", " Digitized"}};

// The role as the menu names it, without the blanks that set the bar's width.
constexpr std::string_view RoleName(std::uint8_t code) {
  std::string_view label = Roles::Find(code)->MenuLabel;
  label.remove_prefix(label.find_first_not_of(' '));
  return label.substr(0, label.find_last_not_of(' ') + 1);
}

using R = ApplicantRecord;
const RoleSection kRoleSections[] = {
    {.code = 1,
     .key = "ansi",
     .role = RoleName(1),
     .title = Roles::Find(1)->SectionTitle,
     .body = SectionBody::Skills,
     .aliasLead = true,
     .items = kAnsiItems,
     .flags = FlagsOf<&R::AnsiSkills>,
     .readFlags = ReadFlagsOf<&R::AnsiSkills>},
    {.code = 2,
     .key = "vga_rip",
     .role = RoleName(2),
     .title = Roles::Find(2)->SectionTitle,
     .body = SectionBody::Skills,
     .aliasLead = true,
     .items = kVgaItems,
     .flags = FlagsOf<&R::VgaSkills>,
     .readFlags = ReadFlagsOf<&R::VgaSkills>},
    {.code = 3,
     .key = "coding",
     .role = RoleName(3),
     .title = Roles::Find(3)->SectionTitle,
     .body = SectionBody::Skills,
     .aliasLead = true,
     .items = kCodingItems,
     .flags = FlagsOf<&R::CodingSkills>,
     .readFlags = ReadFlagsOf<&R::CodingSkills>},
    {.code = 4,
     .key = "music",
     .role = RoleName(4),
     .title = Roles::Find(4)->SectionTitle,
     .body = SectionBody::Skills,
     .aliasLead = false,
     .items = kMusicItems,
     .flags = FlagsOf<&R::MusicSkills>,
     .readFlags = ReadFlagsOf<&R::MusicSkills>},
    {.code = 5,
     .key = "writing",
     .role = RoleName(5),
     .title = Roles::Find(5)->SectionTitle,
     .body = SectionBody::Lines,
     .verb = " writes:",
     .lines = &R::WritingTypes,
     .width = FieldWidth::RoleLine},
    {.code = 6,
     .key = "area_codes",
     .role = RoleName(6),
     .title = Roles::Find(6)->SectionTitle,
     .body = SectionBody::Lines,
     .verb = " calls:",
     .lines = &R::AreaCodes,
     .width = FieldWidth::RoleLine},
    {.code = 7,
     .key = "board",
     .role = RoleName(7),
     .body = SectionBody::Board,
     .width = FieldWidth::RoleLine},
};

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
