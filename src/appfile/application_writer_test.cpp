#include "appfile/application_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "file_test_support.h"
#include "pc/cp437.h"
#include "screen/io_error.h"

namespace {

using namespace ApplicationWriter;
using file_test::ReadBytes;
using file_test::WriteBytes;

// One run of the program as the writer sees it: the record, the notice and
// the two values the main flow keeps.
struct WriterRun {
  ApplicantRecord record;
  UploadNotice notice;
  bool fileCreated = false;
  pc::CountedString<> fileName = "QX-JIX.APP";

  void call(std::uint8_t code) { WriteSection(record, notice, code, fileCreated, fileName); }
};

// The details of the worked example, before the role menu.
WriterRun ExampleRun() {
  WriterRun run;
  ApplicantRecord& r = run.record;
  r.Alias = "Nightjar";
  r.RealName = "Pat Example";
  r.VoiceNumber = "555-010-0199";
  r.DataNumber = "555-010-0123";
  r.Location = "Springfield, ST";
  r.ModemSpeed = "14.4k";
  r.ComputerType = "80486dx";
  r.GraphicsCard = "SVGA";
  r.SoundCard = "GUS";
  r.UserRefs[0] = "Kestrel";
  r.BoardRefs[0] = "Dusty Attic (555)";
  run.notice.BoardName = "The Ember Vault";
  run.notice.BoardPhone = "+1 555-010-0142";
  run.notice.GuestPassword = "WYV";
  return run;
}

void FinishRun(WriterRun& run) {
  run.call(kExitGenerator);
  run.call(kNotesAndFooter);
}

std::size_t CountLines(const std::string& bytes) {
  std::size_t lines = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  return lines;
}

using ApplicationWriterTest = file_test::FileFixture;

// Each case runs the writer as a run of the program would and compares the
// file with tests/golden/NAME.APP. JIXGEN_UPDATE_GOLDEN=1 rewrites them.
TEST_F(ApplicationWriterTest, GoldenFiles) {
  struct Case {
    const char* name;
    std::size_t lines;
    std::function<void(WriterRun&)> answer;
  } cases[] = {
      {"worked_example", 97,
       [](WriterRun& run) {
         run.record.AnsiSkills = {true, false, true};
         run.call(kAnsiArtist);
         run.record.MusicSkills = {true, true, false};
         run.call(kMusician);
         run.call(kExitGenerator);
         run.record.Notes[0] = "Samples on request.";
         run.call(kNotesAndFooter);
       }},
      {"exit_first", 79, FinishRun},
      {"empty_check_list", 86,
       [](WriterRun& run) {
         run.call(kAnsiArtist);
         FinishRun(run);
       }},
      {"distribution_site_empty", 86,
       [](WriterRun& run) {
         run.call(kDistributionSite);
         FinishRun(run);
       }},
      {"writer_twice", 101,
       [](WriterRun& run) {
         run.record.WritingTypes = {"Poetry", "Short stories", "Reviews"};
         run.call(kWriter);
         run.record.WritingTypes[0] = "";  // the first line came back empty; 2 and 3 were not asked
         run.call(kWriter);
         FinishRun(run);
       }},
      {"empty_alias", 133,
       [](WriterRun& run) {
         run.record.Alias = "";
         run.record.AnsiSkills = {true, false, false};
         run.call(kAnsiArtist);
         run.record.VgaSkills = {true, false};
         run.call(kVgaRipArtist);
         run.record.CodingSkills = {true, false, false, false, true};
         run.call(kProgrammer);
         run.record.WritingTypes[0] = "Lyrics";
         run.call(kWriter);
         run.record.AreaCodes[0] = "555";
         run.call(kCourier);
         run.record.BoardName = "Nowhere";
         run.call(kDistributionSite);
         FinishRun(run);
       }},
      {"cp437_values", 111,
       [](WriterRun& run) {
         // Bytes above 7Fh as typed on a PC keyboard: N-tilde, a-umlaut, u-umlaut,
         // o-umlaut, a-ring, sharp s, guillemets.
         run.record.Alias = "\xA5ightj\x84r";
         run.record.RealName = "J\x81rgen M\x81ller";
         run.record.Location = "Malm\x94, Sk\x86ne";
         run.notice.BoardName = "\xAE D\x84mmerung \xAF";
         run.record.VgaSkills = {true, true};
         run.call(kVgaRipArtist);
         run.record.CodingSkills = {true, true, true, true, true};
         run.call(kProgrammer);
         run.record.AreaCodes = {"040 Malm\x94", "", "08 G\x94teborg"};
         run.call(kCourier);
         run.record.Notes = {"Gr\x81\xE1 dich!", "", "", ""};
         FinishRun(run);
       }},
  };
  const bool update = std::getenv("JIXGEN_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterRun run = ExampleRun();
    c.answer(run);
    std::string bytes = ReadBytes("QX-JIX.APP");
    std::filesystem::remove("QX-JIX.APP");

    EXPECT_EQ(CountLines(bytes), c.lines);
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    EXPECT_EQ(bytes.find('\x1A'), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));

    std::string golden = std::string(JIXGEN_SOURCE_DIR) + "/tests/golden/" + c.name + ".APP";
    if (update) {
      WriteBytes(golden, bytes);
      continue;
    }
    std::string expected = ReadBytes(golden);
    if (bytes == expected) continue;
    // Name the first line that differs, in readable form.
    std::size_t at =
        std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end()).first - bytes.begin();
    std::size_t start = bytes.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    ADD_FAILURE() << golden << " differs at line " << CountLines(bytes.substr(0, start)) + 1
                  << ":\n  written:  "
                  << pc::cp437::toUtf8(bytes.substr(start, bytes.find('\r', start) - start))
                  << "\n  expected: "
                  << pc::cp437::toUtf8(expected.substr(start, expected.find('\r', start) - start));
  }
}

TEST_F(ApplicationWriterTest, HeaderOnceARunAndANewRunReplacesTheFile) {
  WriteBytes("QX-JIX.APP", std::string(5000, 'x'));
  WriterRun first = ExampleRun();
  first.call(kExitGenerator);
  first.call(kExitGenerator);
  first.call(kNotesAndFooter);
  std::string bytes = ReadBytes("QX-JIX.APP");
  EXPECT_EQ(CountLines(bytes), 80u);
  EXPECT_EQ(bytes.find("xxx"), std::string::npos);
  EXPECT_EQ(bytes.find("Upload this Application"), bytes.rfind("Upload this Application"));

  WriterRun second = ExampleRun();
  FinishRun(second);
  EXPECT_EQ(CountLines(ReadBytes("QX-JIX.APP")), 79u);
}

// A fault ends the run with the report: the exit code, "Runtime error NNN
// at XXXX:YYYY." and the plain line on standard error.
void ExpectReport(const std::optional<pc::ProgramExit>& end, int code, const std::string& reason) {
  ASSERT_TRUE(end.has_value()) << "the run did not end";
  EXPECT_EQ(end->code, code);
  EXPECT_EQ(end->kind, pc::ExitKind::RuntimeError);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", code);
  EXPECT_TRUE(std::regex_match(end->stdoutText, std::regex(std::string("Runtime error ") + digits +
                                                           " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << end->stdoutText;
  EXPECT_EQ(end->stderrText,
            "jixgen: QX-JIX.APP in " + std::filesystem::current_path().string() + ": " + reason + "\n");
}

std::optional<pc::ProgramExit> Ending(const std::function<void()>& calls) {
  try {
    calls();
  } catch (const pc::ProgramExit& end) {
    return end;
  }
  return std::nullopt;
}

TEST_F(ApplicationWriterTest, FileRemovedBetweenTwoCalls) {
  WriterRun run = ExampleRun();
  run.call(kAnsiArtist);
  std::filesystem::remove("QX-JIX.APP");
  ExpectReport(Ending([&] { run.call(kMusician); }), 2, "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists("QX-JIX.APP"));
}

TEST_F(ApplicationWriterTest, NameRefusedAtTheFirstCall) {
  std::filesystem::create_directory("QX-JIX.APP");
  WriterRun run = ExampleRun();
  ExpectReport(Ending([&] { run.call(kAnsiArtist); }), 5, "Is a directory");
  EXPECT_FALSE(run.fileCreated);
}

// Root ignores permissions, so this runs as an ordinary user.
TEST_F(ApplicationWriterTest, FileMadeReadOnlyBetweenTwoCalls) {
  file_test::HandFolderToOrdinaryUser(folder_.path());
  file_test::ChildResult child = file_test::RunInChild([] {
    file_test::BecomeOrdinaryUser();
    WriterRun run = ExampleRun();
    run.call(kAnsiArtist);
    WriteBytes("first-call.bin", ReadBytes("QX-JIX.APP"));
    ::chmod("QX-JIX.APP", 0444);
    run.call(kMusician);
    return std::string("the second call went through");
  });
  ExpectReport(child.exit, 5, "Permission denied");
  EXPECT_EQ(ReadBytes("QX-JIX.APP"), ReadBytes("first-call.bin"));
}

// The file size limit stands in for a disk that fills up during a call:
// the kernel takes what fits and then refuses, as a full disk does.
TEST_F(ApplicationWriterTest, DiskFullDuringACall) {
  file_test::ChildResult child = file_test::RunInChild([] {
    WriterRun run = ExampleRun();
    run.call(kAnsiArtist);
    WriteBytes("first-call.bin", ReadBytes("QX-JIX.APP"));
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = std::filesystem::file_size("QX-JIX.APP") + 50;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    run.record.CodingSkills = {true, true, true, true, true};
    run.call(kProgrammer);
    return std::string("the second call went through");
  });
  ExpectReport(child.exit, 101, "File too large");
  std::string before = ReadBytes("first-call.bin");
  std::string after = ReadBytes("QX-JIX.APP");
  EXPECT_EQ(after.size(), before.size() + 50);
  EXPECT_TRUE(after.starts_with(before));
}

}  // namespace
