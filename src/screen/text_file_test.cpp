#include "screen/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_test_support.h"
#include "screen/io_error.h"

namespace {

using file_test::ReadBytes;
using file_test::WriteBytes;

// The code the I/O result holds now (0 for none), read as the program reads it.
int Outcome(std::string* stderrText = nullptr) {
  try {
    FailOnIoError();
  } catch (const pc::ProgramExit& end) {
    if (stderrText) *stderrText = end.stderrText;
    return end.code;
  }
  return 0;
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { IoError::Clear(); }
  void TearDown() override { IoError::Clear(); }
  file_test::ScratchFolder folder_;
};

TEST_F(TextFileTest, OutputReachesTheFileSystemABlockAtATime) {
  WriteBytes("out.txt", "an older, longer file of that name");
  TextFile::File file;
  TextFile::Create(file, "out.txt");
  EXPECT_EQ(std::filesystem::file_size("out.txt"), 0u);

  TextFile::Write(file, std::string(127, 'a'));
  EXPECT_EQ(std::filesystem::file_size("out.txt"), 0u);
  TextFile::Write(file, "b");
  EXPECT_EQ(std::filesystem::file_size("out.txt"), 128u);
  TextFile::NewLine(file);
  EXPECT_EQ(std::filesystem::file_size("out.txt"), 128u);
  TextFile::Close(file);
  EXPECT_EQ(Outcome(), 0);
  EXPECT_EQ(ReadBytes("out.txt"), std::string(127, 'a') + "b\r\n");
}

TEST_F(TextFileTest, AppendCutsAtTheFirstCtrlZOfTheLastBlock) {
  std::string early = "x\x1A" + std::string(200, 'y');  // the mark lies before the last 128 bytes
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "+"},
      {"abc", "abc+"},
      {"\x1A", "+"},
      {"ab\x1A"
       "cd\x1A"
       "ef",
       "ab+"},
      {early, early + "+"},
      {early + "z\x1A\x1A", early + "z+"},
  };
  for (const Case& c : cases) {
    WriteBytes("log.txt", c.before);
    TextFile::File file;
    TextFile::Append(file, "log.txt");
    TextFile::Write(file, "+");
    TextFile::Close(file);
    EXPECT_EQ(Outcome(), 0);
    EXPECT_EQ(ReadBytes("log.txt"), c.after) << "file held " << c.before.size() << " bytes";
  }
}

TEST_F(TextFileTest, NamesAreCutTo79AndGivenAsUtf8) {
  std::string name = "\x84" + std::string(90, 'x');  // 84h is a-umlaut
  TextFile::File file;
  TextFile::Create(file, pc::CountedString<>(name));
  TextFile::Close(file);
  EXPECT_EQ(Outcome(), 0);
  EXPECT_TRUE(std::filesystem::exists("\u00E4" + std::string(78, 'x')));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
            1);
}

TEST_F(TextFileTest, NothingHappensWhileAFailureIsPending) {
  TextFile::File missing, other;
  TextFile::Append(missing, "missing.txt");
  TextFile::Create(other, "other.txt");
  TextFile::Write(other, "text");
  TextFile::Close(other);
  std::string reason;
  EXPECT_EQ(Outcome(&reason), 2);
  EXPECT_EQ(reason, "jixgen: missing.txt in " + std::filesystem::current_path().string() +
                        ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists("other.txt"));
}

TEST_F(TextFileTest, FullDiskShowsAtTheWriteOfABlock) {
  std::filesystem::create_symlink("/dev/full", "full.txt");
  TextFile::File file;
  TextFile::Create(file, "full.txt");
  TextFile::Write(file, "fits in the buffer");
  EXPECT_EQ(Outcome(), 0);
  TextFile::Close(file);
  std::string reason;
  EXPECT_EQ(Outcome(&reason), 101);
  EXPECT_EQ(reason, "jixgen: full.txt in " + std::filesystem::current_path().string() +
                        ": No space left on device\n");
}

// Create and CheckCreatable must agree, and the check must leave things as
// they were.
TEST_F(TextFileTest, CheckCreatableForeseesWhatCreateWillMeet) {
  std::filesystem::create_directory("folder");
  WriteBytes("plain", "a file");
  std::filesystem::create_symlink("loop", "loop");
  struct Case {
    const char* name;
    int code;
    const char* reason;
  } cases[] = {
      {"new.txt", 0, ""},
      {"kept.txt", 0, ""},
      {"folder", 5, "Is a directory"},
      {"plain/new.txt", 3, "Not a directory"},
      {"loop", 3, "Too many levels of symbolic links"},
      {"nowhere/new.txt", 2, "No such file or directory"},
      {"", 2, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("kept.txt", "kept");
    std::string reason;
    TextFile::CheckCreatable(c.name);
    EXPECT_EQ(Outcome(&reason), c.code);
    if (c.code != 0) {
      // The reason line names the file and the folder it would be in.
      std::filesystem::path path = std::filesystem::current_path() / c.name;
      const bool empty = std::string_view(c.name).empty();
      std::string name = empty ? "" : path.filename().string();
      std::string folder = empty ? std::filesystem::current_path().string() : path.parent_path().string();
      EXPECT_EQ(reason, "jixgen: " + name + " in " + folder + ": " + c.reason + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists("new.txt"));
    EXPECT_EQ(ReadBytes("kept.txt"), "kept");

    TextFile::File file;
    TextFile::Create(file, c.name);
    TextFile::Close(file);
    EXPECT_EQ(Outcome(), c.code);
    std::filesystem::remove("new.txt");
  }
}

// Root ignores permissions, so these run as an ordinary user.
TEST_F(TextFileTest, ReadOnlyFileAndFolderRefuseAccess) {
  file_test::HandFolderToOrdinaryUser(folder_.path());
  file_test::ChildResult child = file_test::RunInChild([] {
    file_test::BecomeOrdinaryUser();
    WriteBytes("locked.txt", "locked");
    ::chmod("locked.txt", 0444);
    std::string results;
    for (auto step : {+[] { TextFile::CheckCreatable("locked.txt"); },
                      +[] {
                        TextFile::File file;
                        TextFile::Create(file, "locked.txt");
                      },
                      +[] {
                        TextFile::File file;
                        TextFile::Append(file, "locked.txt");
                      },
                      +[] {
                        ::chmod(".", 0555);
                        TextFile::CheckCreatable("new.txt");
                      },
                      +[] {
                        TextFile::File file;
                        TextFile::Create(file, "new.txt");
                      }}) {
      step();
      std::string reason;
      results += std::to_string(Outcome(&reason)) + " " + reason;
    }
    ::chmod(".", 0755);
    return results + "locked.txt holds: " + ReadBytes("locked.txt");
  });
  const std::string in = " in " + folder_.path() + ": Permission denied\n";
  EXPECT_EQ(child.text, "5 jixgen: locked.txt" + in + "5 jixgen: locked.txt" + in + "5 jixgen: locked.txt" +
                            in + "5 jixgen: new.txt" + in + "5 jixgen: new.txt" + in +
                            "locked.txt holds: locked");
}

}  // namespace
