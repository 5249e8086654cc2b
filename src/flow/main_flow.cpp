#include "flow/main_flow.h"

#include <array>
#include <optional>
#include <string_view>

#include "appfile/application_layout.h"
#include "appfile/application_writer.h"
#include "art/art.h"
#include "flow/answer_entry.h"
#include "flow/details_form.h"
#include "flow/present_image.h"
#include "flow/role_questionnaires.h"
#include "flow/run_state.h"
#include "flow/title_effects.h"
#include "pc/colours.h"
#include "pc/focus_hint.h"
#include "pc/printable.h"
#include "pc/program_exit.h"
#include "pc/text.h"
#include "roles/roles.h"
#include "screen/console.h"
#include "screen/cursor_control.h"
#include "screen/io_error.h"
#include "screen/palette_fader.h"
#include "screen/screen_images.h"
#include "screen/screen_writer.h"
#include "screen/text_file.h"
#include "widgets/bar_menu.h"
#include "widgets/line_editor.h"

namespace {

using namespace pc::colour;

// The role menu on the role panel: its items at column 8 of rows 8-15 (the
// rows below kRoleMenuRow), black on grey, the bar white on red.
constexpr std::int16_t kRoleMenu = 1;
constexpr std::uint8_t kRoleMenuColumn = 8;
constexpr std::int16_t kRoleMenuRow = 7;

// The title's marquee runs in row 16 over columns 2-80 (its corner is at
// column 1, row 15), one step every 175 ms.
constexpr std::int16_t kMarqueeColumn = 1, kMarqueeRow = 15, kMarqueeWidth = 79, kMarqueeStepMs = 175;
constexpr std::string_view kMarqueeText = "Application Generator v2.0 / Coded by Vorlen / ANSi's by Orbanek ";
// The logo's letters, in words.
constexpr std::string_view kLogoWords = "JiX";
constexpr int kLogoColumn = 9, kLogoRow = 4;

// The initials: a field of three at column 10 of row 18, the prompt above it.
constexpr int kInitialsColumn = 10, kInitialsRow = 18, kInitialsWidth = 3;
constexpr std::string_view kInitialsPrompt = "Your initials, the name of the application file";
constexpr int kPromptRow = 16, kCreatedInRow = 20, kRefusedRow = 22;

// Back to the screen the program found, between a fade out and a fade in.
void RestoreStartingScreen() {
  HideCursor();
  FadeOut();
  RestoreScreen(1);
  FadeIn();
  NormalCursor();
}

// The questionnaire each role applied for runs before its section is
// written; Exit Generator runs none.
struct Questionnaire {
  std::uint8_t role;
  void (*ask)();
};
constexpr Questionnaire kQuestionnaires[] = {
    {Roles::kAnsiArtist, AskAnsiSkills},      {Roles::kVgaRipArtist, AskVgaSkills},
    {Roles::kProgrammer, AskCodingSkills},    {Roles::kMusician, AskMusicSkills},
    {Roles::kWriter, AskWritingTypes},        {Roles::kCourier, AskAreaCodes},
    {Roles::kDistributionSite, AskBoardInfo},
};
static_assert(
    [] {
      for (const Roles::Role& role : Roles::kRoles) {
        std::size_t asked = 0;
        for (const Questionnaire& q : kQuestionnaires) asked += q.role == role.Code ? 1 : 0;
        if (asked != (Roles::AppliedFor(role.Code) ? 1u : 0u)) return false;
      }
      for (const Questionnaire& q : kQuestionnaires) {
        if (Roles::Find(q.role) == nullptr) return false;
      }
      return true;
    }(),
    "every role applied for has one questionnaire, Exit Generator none");

void AskRole(std::int16_t role) {
  for (const Questionnaire& q : kQuestionnaires) {
    if (q.role == role) return q.ask();
  }
}

}  // namespace

// The chained lists are the file's lists: the header's references, the
// lines of every role that writes lines, and the notes.
void ResetAnswers() {
  using namespace ApplicationLayout;
  for (const HeaderLine& line : HeaderLayout()) {
    if (line.kind == HeaderLineKind::Reference) (Applicant.*line.list)[line.index] = {};
  }
  for (const RoleSection& section : RoleSections()) {
    if (section.body == SectionBody::Lines) (Applicant.*section.lines).fill({});
  }
  Applicant.Notes.fill({});
}

void ShowTitle() {
  HideCursor();
  FadeOut();
  ShowImage(art::TitleImage);
  FadeIn();
  TellNotice(kLogoWords, kLogoColumn, kLogoRow);
  // Its parts one by one: a speech synthesizer reads the slashes as words.
  for (std::string_view rest = pc::trimmed(kMarqueeText, " "); !rest.empty();) {
    std::size_t slash = rest.find(" / ");
    TellNotice(rest.substr(0, slash), kMarqueeColumn + 1, kMarqueeRow + 1);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 3);
  }
  Marquee(kMarqueeColumn, kMarqueeRow, kMarqueeWidth, kMarqueeText, kMarqueeStepMs, /*bounce=*/true,
          /*frame=*/false);
  FlashText("Enter maximum three initials to go by (CR/Quits)", kInitialsColumn, kPromptRow,
            /*vanish=*/false);
  // The same rules in words: "CR/Quits" is read out as letters and a slash.
  TellNotice("Enter maximum three initials to go by (Enter alone quits)", kInitialsColumn, kPromptRow);
  NormalCursor();
}

void AskInitials(pc::CountedString<>& applicationFileName) {
  ShowTitle();
  // The key that stopped the marquee is dropped whole, so the field starts empty.
  if (Console::GetKey() == 0) Console::GetKey();

  Console::SetForeground(kLightGrey);
  Console::SetBackground(kBlack);
  Console::MoveCursor(kInitialsColumn + kInitialsWidth, kInitialsRow);
  Console::Write(kApplicationFileSuffix);
  Console::SetForeground(kWhite);
  Console::MoveCursor(kInitialsColumn, kCreatedInRow);
  constexpr std::string_view kCreatedIn = "File will be created in current directory.";
  Console::Write(kCreatedIn);
  TellNotice(kCreatedIn, kInitialsColumn, kCreatedInRow);

  pc::CountedString<> initials = AskLine(kInitialsPrompt, kInitialsColumn, kInitialsRow, kInitialsWidth);
  // The initials become a file name: a "/" would put the file elsewhere.
  while (initials.view().find('/') != std::string_view::npos) {
    Console::SetForeground(kWhite);
    Console::SetBackground(kBlack);
    Console::MoveCursor(kInitialsColumn, kRefusedRow);
    Console::Write(kInitialsRefusedNotice);
    TellNotice(kInitialsRefusedNotice, kInitialsColumn, kRefusedRow);
    initials = AskLine(kInitialsPrompt, kInitialsColumn, kInitialsRow, kInitialsWidth);
  }

  if (initials.empty()) {
    RestoreStartingScreen();
    Console::Quit(0);
  }
  applicationFileName = initials + kApplicationFileSuffix;
  // A directory that cannot take the file ends the run now, before any
  // answer is typed, with the report the writer's first call would give.
  TextFile::CheckCreatable(applicationFileName);
  FailOnIoError();
}

void ShowClosing() {
  PresentImage(art::ClosingImage);
  HideCursor();
  for (const ImageWords& words : WordsOf(art::ClosingImage)) TellNotice(words.text, words.column, words.row);
  Console::Focus(pc::FocusHint::at(pc::FocusHint::Kind::AnyKey, "", 1, pc::kRows));
  Console::GetKey();
  FadeOut();
  RestoreScreen(1);
  FadeIn();
  NormalCursor();
}

void MainFlow() {
  Console::SwitchOffBreakCheck();
  ResetAnswers();
  SaveScreen(1);
  AskInitials(ApplicationFileName);
  PresentImage(art::DetailsImage);
  FillDetailsForm();

  FileCreated = false;
  FinishedSections = 0;
  std::int16_t role = Roles::kRoles.front().Code;  // the bar starts on the first role
  PresentImage(art::RoleMenuImage);
  while (role != Roles::kExitGenerator) {
    HideCursor();
    role = BarMenu(role, kRoleMenu, kRoleMenuColumn, kRoleMenuRow, kBlack, kLightGrey, kWhite, kRed);
    NormalCursor();
    AskRole(role);
    ApplicationWriter::WriteSection(Applicant, Notice, static_cast<std::uint8_t>(role), FileCreated,
                                    ApplicationFileName);
    if (role != Roles::kExitGenerator) ++FinishedSections;
  }

  AskNotes();
  ApplicationWriter::WriteSection(Applicant, Notice, ApplicationWriter::kNotesAndFooter, FileCreated,
                                  ApplicationFileName);
  ++FinishedSections;
  ShowClosing();
}

void RunProgram() {
  Console::Init();
  ScreenWriter::Init();
  StartLineEditor();
  MainFlow();
  Console::Quit(0);
}

namespace {

// The stopped-run line, the file named so: "QX-JIX.APP in DIR" or
// "QX-JIX.APP (reference REF)". Empty when there is nothing to tell of.
std::string StoppedLineNaming(const pc::ProgramExit& end, std::string_view file) {
  if (FinishedSections == 0) {
    // A break before the first section leaves no file: the applicant is
    // told so, as the server's log is. A fault with the file says its own.
    if (end.kind != pc::ExitKind::Break || FileCreated) return {};
    return std::string(pc::kMessagePrefix) + "stopped; nothing was written\n";
  }
  // A file that is gone, or is no longer a file, holds nothing to tell of.
  std::optional<std::size_t> lines = TextFile::CountLines(ApplicationFileName);
  if (!lines) return {};
  std::string line(pc::kMessagePrefix);
  line.append("stopped; ").append(file).append(" holds the header and ");
  line.append(std::to_string(FinishedSections))
      .append(FinishedSections == 1 ? " finished section" : " finished sections");
  line.append(" (").append(std::to_string(*lines)).append(*lines == 1 ? " line)\n" : " lines)\n");
  return line;
}

}  // namespace

std::string ShownFileName() {
  return pc::printableLocation(IoError::Locate(TextFile::SystemName(ApplicationFileName)).name);
}

std::string StoppedLine(const pc::ProgramExit& end) {
  IoError::FileLocation location = IoError::Locate(TextFile::SystemName(ApplicationFileName));
  return StoppedLineNaming(
      end, pc::printableLocation(location.name) + " in " + pc::printableLocation(location.directory));
}

std::string StoppedReceipt(const pc::ProgramExit& end, std::string_view reference) {
  return StoppedLineNaming(end, ShownFileName() + " (reference " + pc::printableLocation(reference) + ")");
}

std::string FileErrorReceipt(const pc::ProgramExit& end, std::string_view reference) {
  std::string line(pc::kMessagePrefix);
  line.append(end.errorFile).append(" (reference ").append(pc::printableLocation(reference)).append("): ");
  return line.append(end.errorReason).append("\n");
}

std::string ClosingLine() {
  if (!FileCreated) return {};
  IoError::FileLocation location = IoError::Locate(TextFile::SystemName(ApplicationFileName));
  std::string line(pc::kMessagePrefix);
  line.append("wrote ").append(pc::printableLocation(location.name));
  if (std::optional<std::size_t> lines = TextFile::CountLines(ApplicationFileName)) {
    line.append(" (").append(std::to_string(*lines)).append(*lines == 1 ? " line)" : " lines)");
  }
  line.append(" in ").append(pc::printableLocation(location.directory)).append("\n");
  return line;
}
