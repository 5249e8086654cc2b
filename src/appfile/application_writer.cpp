#include "appfile/application_writer.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "art/art.h"
#include "screen/io_error.h"
#include "screen/text_file.h"

namespace ApplicationWriter {
namespace {

using Text = ApplicantRecord::Text;

constexpr std::string_view kVersionLine = "                     Application Generator v2.0";
constexpr std::string_view kAuthorLine = "                          Written by Vorlen";

// A small square, 78 horizontal strokes, a small square.
constexpr std::array<char, 80> kRuleBytes = [] {
  std::array<char, 80> bytes{};
  bytes.fill('\xC4');
  bytes.front() = bytes.back() = '\xFE';
  return bytes;
}();
constexpr std::string_view kRuleLine(kRuleBytes.data(), kRuleBytes.size());

// One line: its parts, CR LF, and the check that follows every line. The
// check names the caller's line, so a report points at the line that failed.
void Line(TextFile::File& file, std::initializer_list<std::string_view> parts = {},
          IoError::Site where = IoError::Site::current()) {
  for (std::string_view part : parts) TextFile::Write(file, part);
  TextFile::NewLine(file);
  FailOnIoError(where);
}

void ReferenceBlock(TextFile::File& file, std::string_view title, const std::array<Text, 3>& entries) {
  static constexpr std::array<std::string_view, 3> kLabels = {
      "                  1:  ", "                  2:  ", "                  3:  "};
  Line(file, {title});
  Line(file);
  for (std::size_t i = 0; i < entries.size(); ++i) Line(file, {kLabels[i], entries[i].view()});
  Line(file);
}

void WriteHeader(TextFile::File& file, const ApplicantRecord& record, const UploadNotice& notice) {
  Line(file);
  Line(file);
  Line(file);
  for (int i = 1; i <= art::kHeaderLogoLines; ++i) Line(file, {art::HeaderLogoLine(i)});
  Line(file, {kVersionLine});
  Line(file, {kAuthorLine});
  Line(file);
  Line(file);
  Line(file);
  Line(file, {" Upload this Application to: "});
  Line(file);
  Line(file, {"           ", notice.BoardName.view(), " ", notice.BoardPhone.view()});
  Line(file);
  Line(file, {"                      Alias: ", notice.GuestAlias.view()});
  Line(file, {"                   Password: ", notice.GuestPassword.view(), "  "});
  Line(file);
  Line(file);
  Line(file, {" If you want your application to recieve any SERIOUS consideration,"});
  Line(file, {"    Include some of your work.. The more the better!"});
  Line(file);
  Line(file, {kRuleLine});
  Line(file);
  Line(file, {"              Alias:  ", record.Alias.view()});
  Line(file, {"          Real Name:  ", record.RealName.view()});
  Line(file, {"       Phone Number:  ", record.VoiceNumber.view()});
  Line(file, {"        Data Number:  ", record.DataNumber.view()});
  Line(file, {"        City, State:  ", record.Location.view()});
  Line(file);
  Line(file);
  // Not the order of the menus.
  Line(file, {"      Computer Type:  ", record.ComputerType.view()});
  Line(file, {"      Graphics Card:  ", record.GraphicsCard.view()});
  Line(file, {"         Sound Card:  ", record.SoundCard.view()});
  Line(file, {"        Modem Speed:  ", record.ModemSpeed.view()});
  Line(file);
  Line(file, {kRuleLine});
  Line(file);
  ReferenceBlock(file, "User References:", record.UserRefs);
  ReferenceBlock(file, "Board References:", record.BoardRefs);
  ReferenceBlock(file, "Affiliations:", record.Affiliations);
  Line(file, {kRuleLine});
  Line(file);
}

// The frame of the role sections 1 to 6 around their body lines.
void OpenRoleSection(TextFile::File& file, std::string_view title) {
  Line(file);
  Line(file, {title});
  Line(file);
}

void CloseRoleSection(TextFile::File& file) {
  Line(file);
  Line(file, {kRuleLine});
  Line(file);
}

// One line per ticked flag: the lead (the alias, or nothing) and the phrase.
template <std::size_t N>
void SkillSection(TextFile::File& file, std::string_view title, std::string_view lead,
                  const std::array<bool, N>& flags, const std::array<std::string_view, N>& phrases) {
  OpenRoleSection(file, title);
  for (std::size_t i = 0; i < N; ++i) {
    if (flags[i]) Line(file, {lead, phrases[i]});
  }
  CloseRoleSection(file);
}

void ListSection(TextFile::File& file, std::string_view title, const Text& alias, std::string_view verb,
                 const std::array<Text, 3>& entries) {
  OpenRoleSection(file, title);
  Line(file, {alias.view(), verb});
  for (const Text& entry : entries) Line(file, {entry.view()});
  CloseRoleSection(file);
}

void WriteBody(TextFile::File& file, const ApplicantRecord& record, std::uint8_t sectionCode) {
  std::string_view alias = record.Alias.view();
  const Roles::Role* role = Roles::Find(sectionCode);
  std::string_view title = role ? role->SectionTitle : std::string_view{};
  switch (sectionCode) {
    case kAnsiArtist:
      SkillSection<3>(file, title, alias, record.AnsiSkills,
                      {" can shade.", " can cartoon.", " can animate."});
      break;
    case kVgaRipArtist:
      SkillSection<2>(file, title, alias, record.VgaSkills, {" can do VGA.", " can do RIP."});
      break;
    case kProgrammer:
      SkillSection<5>(
          file, title, alias, record.CodingSkills,
          {" can use Pascal.", " can use C/C++.", " can use Assembler.", " can do VGA.", " can do sound."});
      break;
    case kMusician:
      SkillSection<3>(file, title, "", record.MusicSkills, {" MOD", " S3M", " Digitized"});
      break;
    case kWriter:
      ListSection(file, title, record.Alias, " writes:", record.WritingTypes);
      break;
    case kCourier:
      ListSection(file, title, record.Alias, " calls:", record.AreaCodes);
      break;
    case kDistributionSite:
      Line(file);
      Line(file, {alias, " runs a board called ", record.BoardName.view(), "."});
      Line(file, {"Board Number is ", record.BoardNumber.view(), " ", "and the NUP is ",
                  record.BoardNup.view(), "."});
      CloseRoleSection(file);
      break;
    case kNotesAndFooter:
      Line(file, {"Notes:"});
      Line(file);
      for (const Text& note : record.Notes) Line(file, {note.view()});
      Line(file);
      Line(file, {kRuleLine});
      Line(file);
      Line(file, {kVersionLine});
      Line(file, {kAuthorLine});
      break;
    default:  // Exit Generator, and any other code, write no section
      break;
  }
}

}  // namespace

void WriteSection(const ApplicantRecord& record, const UploadNotice& notice, std::uint8_t sectionCode,
                  bool& fileCreated, const pc::CountedString<>& applicationFileName) {
  const pc::CountedString<> name = applicationFileName;
  TextFile::File file;
  if (!fileCreated) {
    TextFile::Create(file, name);
    FailOnIoError();
    WriteHeader(file, record, notice);
    fileCreated = true;
    TextFile::Close(file);
    FailOnIoError();
  }
  TextFile::Append(file, name);
  FailOnIoError();
  WriteBody(file, record, sectionCode);
  Line(file);
  TextFile::Close(file);
  FailOnIoError();
}

}  // namespace ApplicationWriter
