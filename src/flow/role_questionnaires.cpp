#include "flow/role_questionnaires.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "appfile/applicant_record.h"
#include "art/art.h"
#include "flow/answer_entry.h"
#include "flow/present_image.h"
#include "flow/run_state.h"
#include "pc/colours.h"
#include "screen/console.h"
#include "screen/cursor_control.h"

CheckListRecord SkillCheckList;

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

// Fills the shared record with this list's items, every box clear, and runs it.
void RunSkillList(std::initializer_list<std::string_view> items) {
  SkillCheckList.Column = kPanelColumn;
  SkillCheckList.Row = 11;
  SkillCheckList.NormalForeground = kBlack;
  SkillCheckList.NormalBackground = kLightGrey;
  SkillCheckList.HighlightForeground = kWhite;
  SkillCheckList.HighlightBackground = kRed;
  SkillCheckList.Mark = kMarkSquare;
  SkillCheckList.Prompt = "What you can do";
  SkillCheckList.Count = static_cast<std::uint8_t>(items.size());
  std::size_t k = 0;
  for (std::string_view item : items) {
    SkillCheckList.Items[k] = item;
    SkillCheckList.Toggles[k] = false;
    ++k;
  }
  CheckList(SkillCheckList);
}

template <std::size_t N>
void CopyToggles(std::array<bool, N>& flags, std::size_t first = 0) {
  for (std::size_t k = 0; k + first < N && k < SkillCheckList.Count; ++k)
    flags[first + k] = SkillCheckList.Toggles[k];
}

template <std::size_t N>
void AskSkills(std::initializer_list<std::string_view> items, std::array<bool, N>& flags) {
  HideCursor();
  ClearRolePanel();
  WriteSkillPrompts();
  RunSkillList(items);
  CopyToggles(flags);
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

void AskAnsiSkills() {
  AskSkills({"     Shading      ", "     Cartoon      ", "     Animation    "}, Applicant.AnsiSkills);
}

void AskVgaSkills() { AskSkills({"        VGA       ", "        RIP       "}, Applicant.VgaSkills); }

void AskCodingSkills() {
  HideCursor();
  ClearRolePanel();
  WriteSkillPrompts();
  RunSkillList({"      Pascal       ", "      C/C++        ", "      Assembler    "});
  CopyToggles(Applicant.CodingSkills);
  ClearRolePanel();
  WriteSkillPrompts();
  RunSkillList({"     VGA Graphics  ", "       Sound       "});
  CopyToggles(Applicant.CodingSkills, CodingSkill::VgaGraphics);
  NormalCursor();
}

void AskMusicSkills() {
  AskSkills({"        MOD       ", "        S3M       ", "     Digitizing   "}, Applicant.MusicSkills);
}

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
