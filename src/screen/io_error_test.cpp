#include "screen/io_error.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "file_test_support.h"
#include "pc/program_exit.h"

namespace {

using IoErrorTest = file_test::FileFixture;

TEST_F(IoErrorTest, ReportGivesThreeDigitsThePlaceAndTheSystemsReason) {
  struct Case {
    int code;
    const char* digits;
  };
  for (Case c : {Case{2, "002"}, Case{5, "005"}, Case{101, "101"}, Case{162, "162"}}) {
    IoError::Set(c.code, "QX-JIX.APP", "No such file or directory");
    std::uint_least32_t line = __LINE__ + 2;
    try {
      FailOnIoError();
      ADD_FAILURE() << "no report for code " << c.code;
    } catch (const pc::ProgramExit& end) {
      EXPECT_EQ(end.code, c.code);
      EXPECT_EQ(end.kind, pc::ExitKind::RuntimeError);
      EXPECT_EQ(end.stdoutText,
                std::string("Runtime error ") + c.digits + " at " + IoError::Place(__FILE__, line) + ".\r\n");
      EXPECT_EQ(end.stderrText, "jixgen: QX-JIX.APP in " + std::filesystem::current_path().string() +
                                    ": No such file or directory\n");
    }
    // Reading the result cleared it.
    EXPECT_EQ(IoError::Pending(), 0);
    EXPECT_NO_THROW(FailOnIoError());
  }
}

TEST_F(IoErrorTest, FirstFailureCounts) {
  IoError::Set(2, "a", "first");
  IoError::SetFromErrno(EACCES, "b");
  try {
    FailOnIoError();
    FAIL();
  } catch (const pc::ProgramExit& end) {
    EXPECT_EQ(end.code, 2);
    EXPECT_EQ(end.stderrText, "jixgen: a in " + std::filesystem::current_path().string() + ": first\n");
  }
}

// The reason line shows control characters in the name and the folder
// escaped, and the folder whole however long, so that it names one that can
// be found; only the reason, whatever the system said, is cut short.
TEST_F(IoErrorTest, TheReasonLineQuotesNamesEscapedAndTheFolderWhole) {
  const std::string folder = "/tmp/\x1b]0;PWNED\x07" + std::string(70, 'f');
  IoError::Set(5, folder + "/\x1b[2J-JIX.APP", "Permission denied" + std::string(70, '!'));
  try {
    FailOnIoError();
    FAIL();
  } catch (const pc::ProgramExit& end) {
    EXPECT_EQ(end.stderrText, "jixgen: \\x1b[2J-JIX.APP in /tmp/\\x1b]0;PWNED\\x07" + std::string(70, 'f') +
                                  ": Permission denied" + std::string(40, '!') + "...\n");
  }
}

TEST_F(IoErrorTest, LocateGivesTheNameAndItsAbsoluteFolder) {
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    const char* path;
    std::string name, directory;
  } cases[] = {
      {"QX-JIX.APP", "QX-JIX.APP", here},
      {"inbox/QX-JIX.APP", "QX-JIX.APP", here + "/inbox"},
      {"/srv/bbs/QX-JIX.APP", "QX-JIX.APP", "/srv/bbs"},
      {"/QX-JIX.APP", "QX-JIX.APP", "/"},
  };
  for (const Case& c : cases) {
    IoError::FileLocation location = IoError::Locate(c.path);
    EXPECT_EQ(location.name, c.name) << c.path;
    EXPECT_EQ(location.directory, c.directory) << c.path;
  }
}

// A folder deleted during the run is named as it was at the start, not ".".
TEST_F(IoErrorTest, LocateNamesARememberedFolderAfterItIsGone) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = before / "gone-during-the-run";
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  IoError::RememberWorkingDirectory();
  std::filesystem::remove(folder);
  const IoError::FileLocation location = IoError::Locate("QX-JIX.APP");
  const IoError::FileLocation inside = IoError::Locate("inbox/QX-JIX.APP");
  std::filesystem::current_path(before);
  IoError::ForgetWorkingDirectory();
  EXPECT_EQ(location.directory, folder.string());
  EXPECT_EQ(inside.directory, (folder / "inbox").string());
  EXPECT_EQ(IoError::Locate("QX-JIX.APP").directory, before.string());
}

TEST_F(IoErrorTest, PlaceNamesFileAndLineWhateverTheBuildFolder) {
  EXPECT_EQ(IoError::Place("/home/a/src/screen/text_file.cpp", 300),
            IoError::Place("/tmp/b/src/screen/text_file.cpp", 300));
  EXPECT_NE(IoError::Place("text_file.cpp", 300), IoError::Place("application_writer.cpp", 300));
  std::string place = IoError::Place("text_file.cpp", 300);
  ASSERT_EQ(place.size(), 9u);
  EXPECT_EQ(place.substr(4), ":012C");
  EXPECT_EQ(place.find_first_not_of("0123456789ABCDEF"), 4u);
}

}  // namespace
