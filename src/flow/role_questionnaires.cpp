#include "flow/role_questionnaires.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "appfile/applicant_record.h"
#include "appfile/application_layout.h"
#include "art/art.h"
#include "flow/answer_entry.h"
#include "flow/present_image.h"
#include "flow/run_state.h"
#include "pc/colours.h"
#include "roles/roles.h"
#include "screen/console.h"
#include "screen/cursor_control.h"
#include "screen/program_state.h"

CheckListRecord SkillCheckList;

namespace {
const ProgramState::Joined kJoined(ResetSkillCheckList);
}  // namespace

void ResetSkillCheckList() { SkillCheckList = CheckListRecord{}; }

namespace {

using namespace pc::colour;

constexpr int kPanelColumn = 8;
constexpr std::uint8_t kMarkSquare = 254;

void PanelColours() {
  Console::SetForeground(kBlack);
  Console::SetBackground(kLightGrey);
}

void WritePrompts(std::string_view first, std::string_view second) {
  Console::MoveCursor(kPanelColumn, 8);
  Console::Write(first);
  Console::NewLine();
  Console::MoveCursor(kPanelColumn, 9);
  Console::Write(second);
  Console::NewLine();
}

void WriteSkillPrompts() {
  PanelColours();
  WritePrompts("Hit Space Bar on what ", "    you can you do:");
}

// Items first to first + count of a skill section, as its check list shows
// them: each name after its indent, blanks after it to the bar's width.
void RunSkillList(const ApplicationLayout::RoleSection& section, std::size_t first, std::size_t count) {
  SkillCheckList.Column = kPanelColumn;
  SkillCheckList.Row = 11;
  SkillCheckList.NormalForeground = kBlack;
  SkillCheckList.NormalBackground = kLightGrey;
  SkillCheckList.HighlightForeground = kWhite;
  SkillCheckList.HighlightBackground = kRed;
  SkillCheckList.Mark = kMarkSquare;
  SkillCheckList.Prompt = "What you can do";
  SkillCheckList.Count = static_cast<std::uint8_t>(count);
  for (std::size_t k = 0; k < count; ++k) {
    const ApplicationLayout::SkillItem& item = section.items[first + k];
    pc::CountedString<>& label = SkillCheckList.Items[k];
    label = {};
    label.resize(item.indent);
    label.append(item.name);
    label.resize(section.barWidth);
    SkillCheckList.Toggles[k] = false;
  }
  CheckList(SkillCheckList);
}

// Asks the items first to first + count of a role's check list and keeps
// their marks in the record's flags.
void AskSkillList(const ApplicationLayout::RoleSection& section, std::size_t first, std::size_t count) {
  ClearRolePanel();
  WriteSkillPrompts();
  RunSkillList(section, first, count);
  std::span<bool> flags = section.flags(Applicant);
  for (std::size_t k = 0; k < count; ++k) flags[first + k] = SkillCheckList.Toggles[k];
}

// A role's skills: its whole check list, or split into lists of the sizes given.
void AskSkills(std::uint8_t role, std::initializer_list<std::size_t> lists = {}) {
  const ApplicationLayout::RoleSection& section = *ApplicationLayout::FindRoleSection(role);
  HideCursor();
  std::size_t first = 0;
  for (std::size_t count : lists) {
    AskSkillList(section, first, count);
    first += count;
  }
  if (first < section.items.size()) AskSkillList(section, first, section.items.size() - first);
  NormalCursor();
}

void AskRoleLines(std::string_view first, std::string_view second, std::string_view prompt,
                  std::array<pc::CountedString<>, 3>& lines) {
  ClearRolePanel();
  PanelColours();
  WritePrompts(first, second);
  PanelColours();
  AskChainedLines(lines, prompt, kPanelColumn, 11, FieldWidth::RoleLine);
  ClearRolePanel();
}

}  // namespace

void ClearRolePanel() {
  Console::SetBackground(kLightGrey);
  for (int row = 7; row <= 17; ++row) {
    Console::MoveCursor(kPanelColumn, row);
    Console::Write("                       ");
  }
}

void AskAnsiSkills() { AskSkills(Roles::kAnsiArtist); }

void AskVgaSkills() { AskSkills(Roles::kVgaRipArtist); }

// Two lists: the languages, then VGA Graphics and Sound.
void AskCodingSkills() { AskSkills(Roles::kProgrammer, {CodingSkill::VgaGraphics}); }

void AskMusicSkills() { AskSkills(Roles::kMusician); }

void AskWritingTypes() {
  AskRoleLines("List three types of   ", "   writing you do:", "Type of writing you do",
               Applicant.WritingTypes);
}

void AskAreaCodes() {
  AskRoleLines("List three area codes ", "   you call often:", "Area code you call often",
               Applicant.AreaCodes);
}

void AskBoardInfo() {
  struct Field {
    std::string_view label;
    std::string_view prompt;
    int row;
    pc::CountedString<>& answer;
  };
  ClearRolePanel();
  for (Field field : {Field{"Name:", "Board name", 9, Applicant.BoardName},
                      Field{"Number:", "Board number", 11, Applicant.BoardNumber},
                      Field{"NUP:", "Board NUP", 13, Applicant.BoardNup}}) {
    PanelColours();
    Console::MoveCursor(kPanelColumn, field.row);
    Console::Write(field.label);
    Console::NewLine();
    field.answer = AskLine(field.prompt, kPanelColumn, field.row + 1, FieldWidth::RoleLine);
  }
  ClearRolePanel();
}

void AskNotes() {
  PresentImage(art::NotesImage);
  AskChainedLines(Applicant.Notes, "Note", 24, 12, FieldWidth::Note);
}
