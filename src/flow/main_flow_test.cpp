#include "flow/main_flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "appfile/application_writer.h"
#include "art/art.h"
#include "flow/run_state.h"
#include "flow_fixture.h"
#include "screen/console.h"
#include "screen/screen_writer.h"

namespace {

using host::headless::ScriptExhausted;

class MainFlowTest : public FlowFixture {
 protected:
  MainFlowTest() {
    // Something to come back to: a line of text and the cursor low on the screen.
    ScreenWriter::WriteAt(1, 23, 0x07, "user@host:~$ jixgen");
    Console::MoveCursor(1, 24);
    start_ = screen();
  }

  // The details form of the worked example, hardware menus included.
  void typeDetails() {
    host_.type("Nightjar\rPat Example\r5550100199\r5550100123\rSpringfield, ST\r");
    host_.type("Kestrel\r\r").type("Dusty Attic (555)\r\r").type("\r");
    down(3);
    host_.enter();  // 14.4k
    down(2);
    host_.enter();                            // 80486dx
    host_.extended(pc::scan::kUp).enter();    // SVGA
    host_.extended(pc::scan::kDown).enter();  // GUS
  }

  // A whole run of initials AB that takes Exit Generator first, with no notes.
  void typeExitFirstRun() {
    host_.key(pc::Char('x')).type("AB\r");
    typeDetails();
    down(7);
    host_.enter();  // Exit Generator first
    host_.enter();  // no notes
    host_.key(pc::Char('x'));
  }

  void expectStartingScreenBack() {
    EXPECT_EQ(screen().cells, start_.cells);
    EXPECT_EQ(screen().cursorColumn, 1);
    EXPECT_EQ(screen().cursorRow, 24);
    EXPECT_FALSE(screen().cursorHidden());
    EXPECT_FALSE(screen().cursorTall());
  }

  std::vector<std::string> filesHere() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  pc::Frame start_;
};

TEST_F(MainFlowTest, WorkedExampleRunsFromTitleToClosingAndWritesTheFile) {
  host_.key(pc::Char('x'));  // stops the marquee, then dropped
  host_.type("QX\r");
  typeDetails();
  host_.enter();  // ANSi Artist
  space();
  down(2);
  space();
  host_.enter();  // shading and animation
  down(3);
  host_.enter();  // Musician
  space();
  down(1);
  space();
  host_.enter();  // MOD and S3M
  down(4);
  host_.enter();  // Exit Generator
  host_.type("Samples on request.\r\r");
  host_.key(pc::Char('q'));  // leaves the closing screen
  MainFlow();
  EXPECT_EQ(host_.keysLeft(), 0u);
  EXPECT_FALSE(machine_.dosBreakCheck());
  expectStartingScreenBack();

  ASSERT_EQ(filesHere(), std::vector<std::string>{"QX-JIX.APP"});
  const std::string written = fileBytes("QX-JIX.APP");
  EXPECT_NE(
      written.find(
          "\r\n\r\nANSi Application to JiX\r\n\r\nNightjar can shade.\r\nNightjar can animate.\r\n\r\n"),
      std::string::npos);
  EXPECT_NE(written.find("Music Application to JiX\r\n\r\n MOD\r\n S3M\r\n\r\n"), std::string::npos);
  EXPECT_NE(written.find("Notes:\r\n\r\nSamples on request.\r\n\r\n\r\n\r\n\r\n"), std::string::npos);

  EXPECT_EQ(written, golden("worked_example.APP"));
  EXPECT_EQ(ClosingLine(), "jixgen: wrote QX-JIX.APP (97 lines) in " + folder_.path() + "\n");
}

// Each screen is put in place whole while the palette is black, in the order
// title, details, role menu, notes, closing, and the starting screen last.
TEST_F(MainFlowTest, ScreensFollowEachOtherUnderAFade) {
  typeExitFirstRun();
  MainFlow();

  const std::vector<std::pair<const char*, const pc::ScreenImage*>> images = {
      {"start", &start_.cells},           {"title", &art::TitleImage}, {"details", &art::DetailsImage},
      {"role menu", &art::RoleMenuImage}, {"notes", &art::NotesImage}, {"closing", &art::ClosingImage}};
  std::vector<std::string> shown;
  for (const auto& logged : host_.frames()) {
    for (const auto& [name, cells] : images) {
      if (logged.frame.cells != *cells || (!shown.empty() && shown.back() == name)) continue;
      shown.push_back(name);
      bool black = true;
      for (int i = 0; i < 64; ++i) black = black && logged.frame.dac[i] == pc::Rgb6{};
      // The first look at a new image is at the dark end of a fade.
      if (shown.size() > 1) {
        EXPECT_TRUE(black) << name;
      }
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"start", "title", "details", "role menu", "notes", "closing",
                                             "start"}));
  // Exit Generator first: header, the empty line of code 8, notes and footer.
  EXPECT_EQ(fileBytes("AB-JIX.APP"), golden("exit_first.APP"));
}

// Reduced motion changes what is seen between the screens, nothing else:
// not one frame of a fade, the same screens in the same order, the same file.
TEST_F(MainFlowTest, ReducedMotionShowsNoFadeAndWritesTheSameFile) {
  Console::SetReducedMotion(true);
  typeExitFirstRun();
  const pc::Frame first = screen();
  MainFlow();
  EXPECT_EQ(host_.keysLeft(), 0u);
  ASSERT_FALSE(host_.frames().empty());
  std::vector<const pc::ScreenImage*> shown;
  for (const auto& logged : host_.frames()) {
    ASSERT_EQ(logged.frame.dac, first.dac) << "a faded frame at " << logged.at;
    for (const auto* image :
         {&art::DetailsImage, &art::RoleMenuImage, &art::NotesImage, &art::ClosingImage}) {
      if (logged.frame.cells == *image && (shown.empty() || shown.back() != image)) shown.push_back(image);
    }
  }
  EXPECT_EQ(shown,
            (std::vector<const pc::ScreenImage*>{&art::DetailsImage, &art::NotesImage, &art::ClosingImage}));
  // The title's text stood still in row 16 while the applicant looked.
  EXPECT_EQ(host::headless::rowText(host_.frames().front().frame, 16, 9, 34), "Application Generator v2.0");
  expectStartingScreenBack();
  EXPECT_EQ(fileBytes("AB-JIX.APP"), golden("exit_first.APP"));
}

TEST_F(MainFlowTest, TitleScreenAsksTheInitialsBelowTheRisenPrompt) {
  // An arrow key stops the marquee a few steps in and is dropped whole.
  host_.keyAt(4000, pc::Extended(pc::scan::kLeft));
  EXPECT_THROW(MainFlow(), ScriptExhausted);
  EXPECT_EQ(row(16, 10, 57), "Enter maximum three initials to go by (CR/Quits)");
  EXPECT_EQ(attr(10, 16), 0x0F);
  EXPECT_EQ(row(18, 10, 20), "   -JIX.APP");
  EXPECT_EQ(attr(10, 18), 0x0F);
  EXPECT_EQ(attr(13, 18), 0x07);
  EXPECT_EQ(row(20, 10, 51), "File will be created in current directory.");
  EXPECT_EQ(attr(10, 20), 0x0F);
  EXPECT_EQ(screen().cursorColumn, 10);
  EXPECT_EQ(screen().cursorRow, 18);
  EXPECT_TRUE(screen().cursorTall());
  // The marquee's text came in at the right end of row 16.
  bool marqueeSeen = false;
  for (const auto& logged : host_.frames()) {
    marqueeSeen = marqueeSeen || host::headless::rowText(logged.frame, 16, 78, 80) == "App";
  }
  EXPECT_TRUE(marqueeSeen);
}

TEST_F(MainFlowTest, TheKeyAfterTheOneThatStoppedTheMarqueeIsTheFirstInitial) {
  host_.extended(pc::scan::kUp).type("jd\r");
  EXPECT_THROW(MainFlow(), ScriptExhausted);  // now in the details form
  EXPECT_EQ(ApplicationFileName, "jd-JIX.APP");
}

TEST_F(MainFlowTest, EmptyInitialsPutTheStartingScreenBackAndEndWithZero) {
  host_.key(pc::Char('x')).enter();
  try {
    MainFlow();
    FAIL() << "the run should have ended";
  } catch (const pc::ProgramExit& end) {
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(end.kind, pc::ExitKind::Normal);
  }
  expectStartingScreenBack();
  EXPECT_TRUE(filesHere().empty());
  EXPECT_EQ(ClosingLine(), "");
}

TEST_F(MainFlowTest, InitialsWithASlashAreRefusedAndAskedAgain) {
  host_.key(pc::Char('x')).type("a/b\r");
  EXPECT_THROW(MainFlow(), ScriptExhausted);
  EXPECT_EQ(row(22, 10, 9 + static_cast<int>(kInitialsRefusedNotice.size())), kInitialsRefusedNotice);
  EXPECT_EQ(row(18, 10, 12), "   ");  // the field starts empty again
  EXPECT_EQ(screen().cursorColumn, 10);
  EXPECT_EQ(screen().cursorRow, 18);
  EXPECT_TRUE(ApplicationFileName.empty());

  host_.key(pc::Char('x')).type("/\rab\r");
  EXPECT_THROW(MainFlow(), ScriptExhausted);
  EXPECT_EQ(ApplicationFileName, "ab-JIX.APP");
  EXPECT_TRUE(filesHere().empty());  // nothing is made before the first role choice
}

TEST_F(MainFlowTest, ADirectoryThatCannotTakeTheFileEndsTheRunAtTheInitials) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> prepare;
    bool asOrdinaryUser;
  };
  const std::vector<Case> cases = {
      {"a directory of that name",
       [](const std::string& f) { std::filesystem::create_directory(f + "/QX-JIX.APP"); }, false},
      {"a read-only file of that name in a folder the user may write",
       [](const std::string& f) {
         file_test::WriteBytes(f + "/QX-JIX.APP", "earlier");
         ::chmod((f + "/QX-JIX.APP").c_str(), 0444);
         file_test::HandFolderToOrdinaryUser(f);
       },
       true},
      {"a folder the user may enter but not write", [](const std::string& f) { ::chmod(f.c_str(), 0555); },
       true},
      // The writer reads the last block of an existing file too.
      {"a write-only file of that name",
       [](const std::string& f) {
         file_test::WriteBytes(f + "/QX-JIX.APP", "earlier");
         ::chmod((f + "/QX-JIX.APP").c_str(), 0222);
         file_test::HandFolderToOrdinaryUser(f);
         ::chown((f + "/QX-JIX.APP").c_str(), file_test::kNobody, file_test::kNobody);
       },
       true},
      {"a FIFO of that name", [](const std::string& f) { ::mkfifo((f + "/QX-JIX.APP").c_str(), 0666); },
       false},
      {"a symbolic link to another file",
       [](const std::string& f) {
         file_test::WriteBytes(f + "/elsewhere", "earlier");
         std::filesystem::create_symlink("elsewhere", f + "/QX-JIX.APP");
       },
       false},
      {"a dangling symbolic link",
       [](const std::string& f) { std::filesystem::create_symlink("nowhere", f + "/QX-JIX.APP"); }, false},
  };
  for (const Case& c : cases) {
    file_test::ScratchFolder folder;
    c.prepare(folder.path());
    host_.key(pc::Char('x')).type("QX\r");
    auto run = [] { MainFlow(); };
    std::optional<pc::ProgramExit> end;
    if (c.asOrdinaryUser) {
      end = file_test::RunInChild([&] {
              file_test::BecomeOrdinaryUser();
              run();
              return std::string("the run went on");
            }).exit;
    } else {
      try {
        run();
      } catch (const pc::ProgramExit& e) {
        end = e;
      }
    }
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ(end->code, 5) << c.name;
    EXPECT_EQ(end->kind, pc::ExitKind::RuntimeError) << c.name;
    EXPECT_TRUE(end->stdoutText.starts_with("Runtime error 005 at ")) << c.name << ": " << end->stdoutText;
    for (const char* name : {"/QX-JIX.APP", "/elsewhere"}) {
      if (std::filesystem::is_regular_file(folder.path() + name) &&
          ::access((folder.path() + name).c_str(), R_OK) == 0) {
        EXPECT_EQ(file_test::ReadBytes(folder.path() + name), "earlier") << c.name;
      }
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/nowhere")) << c.name;
    host_.flushKeys();
  }
}

TEST_F(MainFlowTest, RoleMenuOpensOnTheRoleJustAnsweredAndARoleChosenTwiceIsWrittenTwice) {
  host_.key(pc::Char('x')).type("QX\r");
  typeDetails();
  EXPECT_THROW(MainFlow(), ScriptExhausted);  // the first role menu
  EXPECT_EQ(row(6, 11, 25), "Apply to us as:");
  EXPECT_EQ(row(8, 8, 28), "    ANSi Artist      ");
  EXPECT_EQ(attr(8, 8), 0x4F);
  EXPECT_EQ(attr(8, 9), 0x70);
  EXPECT_EQ(row(15, 8, 28), "   Exit Generator    ");
  EXPECT_TRUE(screen().cursorHidden());

  host_.flushKeys();
  host_.key(pc::Char('x')).type("QX\r");
  typeDetails();
  down(4);
  host_.enter();  // Writer
  host_.type("Poetry\rShort stories\rReviews\r");
  EXPECT_THROW(MainFlow(), ScriptExhausted);  // the menu again
  EXPECT_EQ(row(12, 8, 28), "       Writer        ");
  EXPECT_EQ(attr(8, 12), 0x4F);
  EXPECT_EQ(attr(8, 8), 0x70);

  // Writer twice, the second time with an empty first line: the later lines stay.
  host_.flushKeys();
  host_.key(pc::Char('x')).type("QX\r");
  typeDetails();
  down(4);
  host_.enter();
  host_.type("Poetry\rShort stories\rReviews\r");
  host_.enter();  // Writer again, the menu opened on it
  host_.enter();
  down(3);
  host_.enter();  // Exit Generator
  host_.enter();
  host_.key(pc::Char('x'));
  MainFlow();
  EXPECT_EQ(fileBytes("QX-JIX.APP"), golden("writer_twice.APP"));
}

TEST_F(MainFlowTest, ClosingScreenStaysUntilAKey) {
  host_.key(pc::Char('x')).type("QX\r");
  typeDetails();
  down(7);
  host_.enter();
  host_.enter();
  EXPECT_THROW(MainFlow(), ScriptExhausted);  // waiting on the closing screen
  EXPECT_EQ(row(14, 47, 76), "JIX Application Generator v2.0");
  EXPECT_TRUE(screen().cursorHidden());
  // The notes and footer are on disk before the closing screen.
  EXPECT_EQ(fileBytes("QX-JIX.APP"), golden("exit_first.APP"));
}

// Every line a chained list may leave unasked is emptied, and nothing else.
TEST_F(MainFlowTest, ResetAnswersEmptiesTheChainedListsAlone) {
  for (auto* list : {&Applicant.UserRefs, &Applicant.BoardRefs, &Applicant.Affiliations,
                     &Applicant.WritingTypes, &Applicant.AreaCodes}) {
    list->fill("kept?");
  }
  Applicant.Notes.fill("kept?");
  Applicant.Alias = "Nightjar";
  Applicant.BoardName = "Dusty Attic";
  Applicant.AnsiSkills.fill(true);
  ApplicantRecord expected;
  expected.Alias = Applicant.Alias;
  expected.BoardName = Applicant.BoardName;
  expected.AnsiSkills = Applicant.AnsiSkills;
  ResetAnswers();
  EXPECT_EQ(Applicant, expected);
}

}  // namespace
