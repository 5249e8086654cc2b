#include "flow/details_form.h"

#include <array>
#include <string_view>

#include "appfile/applicant_record.h"
#include "flow/answer_entry.h"
#include "flow/run_state.h"
#include "pc/colours.h"
#include "screen/console.h"
#include "screen/cursor_control.h"
#include "widgets/bar_menu.h"
#include "widgets/phone_entry.h"

namespace {

using namespace pc::colour;

// Each text field ends at column 75, inside the form's frame.
constexpr int kReferenceColumn = 43;
// The hardware menus: items at column 48 of the rows below row 11, light
// grey on black, the bar white on red.
constexpr std::uint8_t kHardwareMenuColumn = 48;
constexpr std::int16_t kHardwareMenuRow = 11;

struct HardwareQuestion {
  std::int16_t menu;
  std::string_view prompt;  // 35 characters, so each covers the one before
  pc::CountedString<> ApplicantRecord::*field;
};

const std::array<HardwareQuestion, 4> kHardware = {{
    {2, "Please choose your modem speed..   ", &ApplicantRecord::ModemSpeed},
    {3, "Please choose your computer type.. ", &ApplicantRecord::ComputerType},
    {4, "Please choose your graphics card.. ", &ApplicantRecord::GraphicsCard},
    {5, "Please choose your sound card..    ", &ApplicantRecord::SoundCard},
}};

pc::CountedString<> AskPhoneNumber(std::string_view prompt, int column, int row) {
  Console::MoveCursor(column, row);
  Console::Focus(pc::FocusHint::at(pc::FocusHint::Kind::PhoneNumber, prompt, column, row));
  Console::SetForeground(kWhite);
  Console::SetBackground(kBlack);
  pc::CountedString<> number = PhoneEntry('X');
  // Shown again whole, dashes included, once it is complete.
  Console::MoveCursor(column, row);
  WritePadded(number, 10);
  return number;
}

}  // namespace

void FillDetailsForm() {
  Applicant.Alias = AskLine("Alias", 47, 2, FieldWidth::Alias);
  Applicant.RealName = AskLine("Real Name", 51, 3, FieldWidth::RealName);
  Applicant.VoiceNumber = AskPhoneNumber("Voice Number", 54, 4);
  Applicant.DataNumber = AskPhoneNumber("Data Number", 53, 5);
  Applicant.Location = AskLine("Location", 50, 6, FieldWidth::Location);
  AskChainedLines(Applicant.UserRefs, "Personal reference", kReferenceColumn, 9, FieldWidth::Reference);
  AskChainedLines(Applicant.BoardRefs, "Board reference", kReferenceColumn, 14, FieldWidth::Reference);
  AskChainedLines(Applicant.Affiliations, "Affiliation", kReferenceColumn, 19, FieldWidth::Reference);

  // One variable for all four menus: each opens on the item number chosen
  // in the one before.
  std::int16_t choice = 1;
  HideCursor();
  WipeHardwarePanel();
  for (const HardwareQuestion& question : kHardware) {
    Console::MoveCursor(40, 6);
    Console::SetForeground(kWhite);
    Console::Write(question.prompt);
    Console::NewLine();
    std::int16_t chosen = BarMenu(choice, question.menu, kHardwareMenuColumn, kHardwareMenuRow, kLightGrey,
                                  kBlack, kWhite, kRed);
    Applicant.*question.field = MenuItemName(question.menu, chosen);
  }
  NormalCursor();
}

void WipeHardwarePanel() {
  Console::SetBackground(kBlack);
  for (int row = 2; row <= 22; ++row) {
    for (int column = 40; column <= 75; ++column) {
      Console::MoveCursor(column, row);
      Console::Write(" ");
      if (!Console::ReducedMotion()) Console::Pause(1);
    }
  }
  Console::SetForeground(kWhite);
  Console::SetBackground(kBlack);
  Console::MoveCursor(40, 4);
  Console::Write("Hardware Configuration");
  Console::NewLine();
}
