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

#include "application_runs.h"
#include "file_test_support.h"
#include "pc/cp437.h"
#include "screen/io_error.h"

namespace {

using namespace ApplicationWriter;
using application_runs::ExampleRun;
using application_runs::FinishRun;
using application_runs::WriterRun;
using file_test::ReadBytes;
using file_test::WriteBytes;

std::size_t CountLines(const std::string& bytes) {
  std::size_t lines = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  return lines;
}

using ApplicationWriterTest = file_test::FileFixture;

// Each case runs the writer as a run of the program would and compares the
// file with tests/golden/NAME.APP. JIXGEN_UPDATE_GOLDEN=1 rewrites them.
TEST_F(ApplicationWriterTest, GoldenFiles) {
  const bool update = std::getenv("JIXGEN_UPDATE_GOLDEN") != nullptr;
  for (const application_runs::GoldenRun& c : application_runs::GoldenRuns()) {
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
