// Every answer of one run. The run keeps its own in flow/run_state
// (`Applicant`) from start to end: the forms and questionnaires fill it and
// the application writer reads it. The application reader fills one for the
// header and the notes of a file it reads back, and one for each role
// section, holding only what that section shows.
//
// Texts are CP437 bytes as typed. Lists and flag sets are std::arrays with
// the first entry at index 0: entry k of a list is [k - 1]. The flag
// indexes below name the check-list items, in list order.
//
// Beside the record the run keeps the two values the writer needs (flow/run_state):
//   pc::CountedString<> ApplicationFileName;  // initials + kApplicationFileSuffix
//   bool FileCreated;                          // false until the header is written
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "pc/counted_string.h"

// The longest answer each field can get from its input.
namespace FieldWidth {
constexpr std::size_t Alias = 29;
constexpr std::size_t RealName = 25;
constexpr std::size_t Location = 26;
constexpr std::size_t Reference = 33;  // UserRefs, Affiliations, BoardRefs
constexpr std::size_t Note = 37;
constexpr std::size_t RoleLine = 22;  // AreaCodes, WritingTypes, BoardName, BoardNumber, BoardNup
}  // namespace FieldWidth

constexpr std::string_view kApplicationFileSuffix = "-JIX.APP";

namespace AnsiSkill {
constexpr std::size_t Shading = 0, Cartoon = 1, Animation = 2;
}
namespace VgaSkill {
constexpr std::size_t Vga = 0, Rip = 1;
}
namespace CodingSkill {
constexpr std::size_t Pascal = 0, Cpp = 1, Assembler = 2, VgaGraphics = 3, Sound = 4;
}
namespace MusicSkill {
constexpr std::size_t Mod = 0, S3m = 1, Digitizing = 2;
}

struct ApplicantRecord {
  using Text = pc::CountedString<255>;

  Text Alias;
  Text RealName;
  Text VoiceNumber;  // ###-###-####
  Text DataNumber;   // ###-###-####
  Text Location;
  Text ModemSpeed;
  Text ComputerType;
  Text GraphicsCard;
  Text SoundCard;
  std::array<Text, 3> UserRefs;
  std::array<Text, 3> Affiliations;
  std::array<Text, 3> BoardRefs;
  std::array<Text, 4> Notes;
  std::array<bool, 5> CodingSkills{};
  std::array<Text, 3> AreaCodes;
  std::array<bool, 3> AnsiSkills{};
  std::array<bool, 2> VgaSkills{};
  std::array<bool, 3> MusicSkills{};
  std::array<Text, 3> WritingTypes;
  Text BoardName;
  Text BoardNumber;
  Text BoardNup;

  bool operator==(const ApplicantRecord&) const = default;
};
