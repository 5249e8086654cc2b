// Every answer of one run. There is one instance, kept by the main flow for
// the whole run; the forms and questionnaires fill it and the application
// writer reads it.
//
// Texts are CP437 bytes as typed. Lists and flag sets are std::arrays with
// the first entry at index 0: entry k of a list is [k - 1]. The flag
// indexes below name the check-list items, in list order.
//
// Beside the record the main flow keeps the two values the writer needs:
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
constexpr std::size_t PhoneNumber = 12;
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
};

// The texts the four hardware menus give, item 1 at index 0.
constexpr std::array<std::string_view, 6> kModemSpeeds = {"2400", "4800", "9600", "14.4k", "19.2k", "28.8k"};
constexpr std::array<std::string_view, 6> kComputerTypes = {"8088",    "80286",   "80386sx",
                                                            "80386dx", "80486sx", "80486dx"};
constexpr std::array<std::string_view, 6> kGraphicsCards = {"Monochrome", "CGA", "EGA", "VGA", "SVGA", "XGA"};
constexpr std::array<std::string_view, 6> kSoundCards = {"PC Speaker",    "Disney Sound Card", "Adlib",
                                                         "Sound Blaster", "Sound Blaster PRO", "GUS"};
