#include "flow/role_questionnaires.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "art/art.h"
#include "flow_fixture.h"
#include "screen/console.h"
#include "screen/screen_images.h"

namespace {

using host::headless::ScriptExhausted;

constexpr std::uint8_t kPanel = 0x70;  // black on light grey
const std::string kBlankPanelRow(23, ' ');

class RoleQuestionnaireTest : public FlowFixture {
 protected:
  RoleQuestionnaireTest() { ShowImage(art::RoleMenuImage); }

  void expectPanelBlank() {
    for (int r = 7; r <= 17; ++r) {
      EXPECT_EQ(row(r, 8, 30), kBlankPanelRow) << "row " << r;
      EXPECT_EQ(attr(8, r) & 0xF0, kPanel) << "row " << r;
    }
  }
};

TEST_F(RoleQuestionnaireTest, ClearRolePanelBlanksTheMenuAreaInGreyKeepingTheForeground) {
  Console::SetForeground(1);
  ClearRolePanel();
  expectPanelBlank();
  EXPECT_EQ(attr(8, 7), 0x71);
  EXPECT_EQ(attr(30, 17), 0x71);
  // Outside the panel's columns and rows the image stays.
  for (int r = 6; r <= 18; ++r) {
    EXPECT_EQ(ch(7, r), art::RoleMenuImage[pc::Frame::offset(7, r)]);
    EXPECT_EQ(ch(31, r), art::RoleMenuImage[pc::Frame::offset(31, r)]);
  }
  EXPECT_EQ(row(6, 1, 80), host::headless::rowText(pc::Frame{.cells = art::RoleMenuImage}, 6));
}

struct SkillCase {
  const char* name;
  std::function<void()> ask;
  std::vector<pc::Key> keys;
  std::function<std::vector<bool>()> flags;
  std::vector<bool> expected;
};

TEST_F(RoleQuestionnaireTest, SkillListsFillTheirFlagsInListOrderStartingCleared) {
  constexpr pc::Key kDown = pc::Extended(pc::scan::kDown), kSpace = pc::Char(' '), kEnter = pc::Char(0x0D),
                    kEsc = pc::Char(0x1B);
  const std::vector<SkillCase> cases = {
      {"ANSi, Cartoon only",
       AskAnsiSkills,
       {kDown, kSpace, kEnter},
       [] { return std::vector<bool>(Applicant.AnsiSkills.begin(), Applicant.AnsiSkills.end()); },
       {false, true, false}},
      {"VGA, both, ended with Esc",
       AskVgaSkills,
       {kSpace, kDown, kSpace, kEsc},
       [] { return std::vector<bool>(Applicant.VgaSkills.begin(), Applicant.VgaSkills.end()); },
       {true, true}},
      {"Music, Digitizing marked twice and once more",
       AskMusicSkills,
       {kDown, kDown, kSpace, kSpace, kSpace, kDown, kEnter},
       [] { return std::vector<bool>(Applicant.MusicSkills.begin(), Applicant.MusicSkills.end()); },
       {false, false, true}},
      {"Coding, Pascal and Assembler, then Sound only",
       AskCodingSkills,
       {kSpace, kDown, kDown, kSpace, kEnter, kDown, kSpace, kEnter},
       [] { return std::vector<bool>(Applicant.CodingSkills.begin(), Applicant.CodingSkills.end()); },
       {true, false, true, false, true}},
      {"ANSi again, nothing marked",
       AskAnsiSkills,
       {kEnter},
       [] { return std::vector<bool>(Applicant.AnsiSkills.begin(), Applicant.AnsiSkills.end()); },
       {false, false, false}},
  };
  for (const SkillCase& c : cases) {
    // Flags from an earlier visit never carry over.
    Applicant.AnsiSkills.fill(true);
    Applicant.VgaSkills.fill(false);
    Applicant.MusicSkills.fill(true);
    Applicant.CodingSkills.fill(true);
    for (pc::Key k : c.keys) host_.key(k);
    c.ask();
    EXPECT_EQ(host_.keysLeft(), 0u) << c.name;
    EXPECT_EQ(c.flags(), c.expected) << c.name;
    EXPECT_FALSE(screen().cursorHidden()) << c.name;
  }
}

TEST_F(RoleQuestionnaireTest, SkillListIsDrawnUnderItsPromptsAndStaysInThePanel) {
  down();
  space();
  host_.enter();
  AskAnsiSkills();
  EXPECT_EQ(row(8, 8, 30), "Hit Space Bar on what  ");
  EXPECT_EQ(row(9, 8, 30), "    you can you do:    ");
  EXPECT_EQ(attr(8, 8), kPanel);
  EXPECT_EQ(row(11, 8, 29), "( )      Shading      ");
  EXPECT_EQ(row(12, 8, 29), "(\xFE)      Cartoon      ");
  EXPECT_EQ(row(13, 8, 29), "( )      Animation    ");
  // No line is left highlighted.
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(attr(8, r), kPanel) << "row " << r;
  EXPECT_EQ(row(7, 8, 30), kBlankPanelRow);
  EXPECT_EQ(row(14, 8, 30), kBlankPanelRow);
  EXPECT_EQ(Console::TextAttr(), kPanel);
  EXPECT_EQ(SkillCheckList.Column, 8);
  EXPECT_EQ(SkillCheckList.Row, 11);
  EXPECT_EQ(SkillCheckList.Mark, 254);
}

TEST_F(RoleQuestionnaireTest, CodingAsksTwoListsInTheSamePanel) {
  host_.enter();
  space();
  EXPECT_THROW(AskCodingSkills(), ScriptExhausted);  // the second list is still open
  EXPECT_EQ(row(8, 8, 30), "Hit Space Bar on what  ");
  EXPECT_EQ(row(11, 8, 30), "(\xFE)      VGA Graphics  ");
  EXPECT_EQ(attr(8, 11), 0x4F);  // under the bar
  EXPECT_EQ(row(12, 8, 30), "( )        Sound       ");
  EXPECT_EQ(row(13, 8, 30), kBlankPanelRow);  // the first list's third line is gone
  EXPECT_EQ(SkillCheckList.Count, 2);
}

// The labels are made from the items' names, each at its place on a bar of
// its list's width: the screens show them as the original did.
TEST_F(RoleQuestionnaireTest, EveryCheckListShowsItsItemsAsTheOriginalDid) {
  struct ListCase {
    std::function<void()> ask;
    int lists;
    std::vector<std::string> labels;  // SkillCheckList's items, the last list's
  } cases[] = {
      {AskAnsiSkills, 1, {"     Shading      ", "     Cartoon      ", "     Animation    "}},
      {AskVgaSkills, 1, {"        VGA       ", "        RIP       "}},
      {AskMusicSkills, 1, {"        MOD       ", "        S3M       ", "     Digitizing   "}},
      {AskCodingSkills, 2, {"     VGA Graphics  ", "       Sound       "}},
  };
  for (const ListCase& c : cases) {
    for (int i = 0; i < c.lists; ++i) host_.enter();
    c.ask();
    std::vector<std::string> shown;
    for (std::size_t k = 0; k < SkillCheckList.Count; ++k) shown.push_back(SkillCheckList.Items[k].str());
    EXPECT_EQ(shown, c.labels);
  }
  // The Programmer's first list, on the screen.
  EXPECT_THROW(AskCodingSkills(), ScriptExhausted);
  EXPECT_EQ(row(11, 8, 30), "( )       Pascal       ");
  EXPECT_EQ(row(12, 8, 30), "( )       C/C++        ");
  EXPECT_EQ(row(13, 8, 30), "( )       Assembler    ");
}

struct LinesCase {
  const char* name;
  std::function<void()> ask;
  std::array<pc::CountedString<>, 3>* lines;
  const char* prompt1;
  const char* prompt2;
};

TEST_F(RoleQuestionnaireTest, LineQuestionnairesChainTheirLinesAndKeepUnaskedOnes) {
  const std::vector<LinesCase> cases = {
      {"Writer", AskWritingTypes, &Applicant.WritingTypes, "List three types of   ", "   writing you do:"},
      {"Courier", AskAreaCodes, &Applicant.AreaCodes, "List three area codes ", "   you call often:"},
  };
  for (const LinesCase& c : cases) {
    // The first visit's first line is empty: nothing more is asked.
    host_.enter();
    c.ask();
    EXPECT_EQ(host_.keysLeft(), 0u) << c.name;
    EXPECT_EQ((*c.lines)[0], "") << c.name;
    EXPECT_EQ((*c.lines)[1], "") << c.name;

    host_.type("one\rtwo\rthree\r");
    c.ask();
    EXPECT_EQ((*c.lines)[2], "three") << c.name;

    // Chosen again: a new first line, the second left empty, the third kept.
    host_.type("new\r\r");
    c.ask();
    EXPECT_EQ(host_.keysLeft(), 0u) << c.name;
    EXPECT_EQ((*c.lines)[0], "new") << c.name;
    EXPECT_EQ((*c.lines)[1], "") << c.name;
    EXPECT_EQ((*c.lines)[2], "three") << c.name;
    expectPanelBlank();

    // What the applicant sees while typing.
    host_.type("abc\r");
    EXPECT_THROW(c.ask(), ScriptExhausted) << c.name;
    EXPECT_EQ(row(8, 8, 29), c.prompt1) << c.name;
    EXPECT_EQ(row(9, 8, 25), c.prompt2) << c.name;
    EXPECT_EQ(attr(8, 8), kPanel) << c.name;
    EXPECT_EQ(row(11, 8, 29), "abc                   ") << c.name;
    EXPECT_EQ(row(12, 8, 29), std::string(22, ' ')) << c.name;
    EXPECT_EQ(attr(29, 12), 0x0F) << c.name;
    EXPECT_EQ(screen().cursorRow, 12) << c.name;
  }
}

TEST_F(RoleQuestionnaireTest, BoardInfoAsksAllThreeFieldsUnderTheirLabels) {
  host_.type("\r\r\r");
  AskBoardInfo();
  EXPECT_EQ(host_.keysLeft(), 0u);
  expectPanelBlank();

  host_.type("Dusty Attic\r555-0100\r");
  EXPECT_THROW(AskBoardInfo(), ScriptExhausted);
  EXPECT_EQ(row(9, 8, 12), "Name:");
  EXPECT_EQ(row(10, 8, 29), "Dusty Attic           ");
  EXPECT_EQ(row(11, 8, 14), "Number:");
  EXPECT_EQ(row(13, 8, 11), "NUP:");
  EXPECT_EQ(attr(8, 13), kPanel);
  EXPECT_EQ(screen().cursorRow, 14);
  EXPECT_EQ(Applicant.BoardName, "Dusty Attic");
  EXPECT_EQ(Applicant.BoardNumber, "555-0100");

  host_.type("Attic\r12\rSECRET\r");
  AskBoardInfo();
  EXPECT_EQ(Applicant.BoardName, "Attic");
  EXPECT_EQ(Applicant.BoardNumber, "12");
  EXPECT_EQ(Applicant.BoardNup, "SECRET");
}

TEST_F(RoleQuestionnaireTest, NotesEndAtTheFirstEmptyLineOrAfterTheFourth) {
  Applicant.Notes[2] = "kept";
  host_.type("Samples on request.\r\r");
  AskNotes();
  EXPECT_EQ(host_.keysLeft(), 0u);
  EXPECT_EQ(Applicant.Notes[0], "Samples on request.");
  EXPECT_EQ(Applicant.Notes[1], "");
  EXPECT_EQ(Applicant.Notes[2], "kept");
  // The notes screen, its labels and the line typed.
  EXPECT_EQ(row(12, 21, 22), "1:");
  EXPECT_EQ(row(15, 21, 22), "4:");
  EXPECT_EQ(attr(21, 12), 0x0F);
  EXPECT_EQ(row(12, 24, 60), "Samples on request.                  ");
  EXPECT_EQ(row(13, 24, 60), std::string(37, ' '));

  host_.type("a\rb\rc\rd\r");
  AskNotes();
  EXPECT_EQ(host_.keysLeft(), 0u);
  EXPECT_EQ(Applicant.Notes[3], "d");
  EXPECT_EQ(screen().cursorRow, 15);
}

}  // namespace
