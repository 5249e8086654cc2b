#include "screen/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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

using TextFileTest = file_test::FileFixture;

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

// A file that cannot grow (here past a size limit, as on a full disk)
// shows when a block goes out, not before.
TEST_F(TextFileTest, FullDiskShowsAtTheWriteOfABlock) {
  const std::string folder = folder_.path();
  file_test::ChildResult child = file_test::RunInChild([] {
    struct rlimit limit {
      8, 8
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    TextFile::File file;
    TextFile::Create(file, "full.txt");
    TextFile::Write(file, "more than eight bytes, in the buffer");
    std::string results = std::to_string(Outcome()) + " ";
    TextFile::Close(file);
    std::string reason;
    return results + std::to_string(Outcome(&reason)) + " " + reason;
  });
  EXPECT_EQ(child.text, "0 101 jixgen: full.txt in " + folder + ": File too large\n");
}

// Create and CheckCreatable must agree, and the check must leave things as
// they were.
TEST_F(TextFileTest, CheckCreatableForeseesWhatCreateWillMeet) {
  std::filesystem::create_directory("folder");
  WriteBytes("plain", "a file");
  std::filesystem::create_symlink("loop", "loop");
  std::filesystem::create_symlink("plain", "link");
  std::filesystem::create_symlink("gone", "dangling");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* name;
    int code;
    const char* reason;
  } cases[] = {
      {"new.txt", 0, ""},
      {"kept.txt", 0, ""},
      {"folder", 5, "Is a directory"},
      {"plain/new.txt", 3, "Not a directory"},
      {"loop", 5, "Is a symbolic link"},
      {"link", 5, "Is a symbolic link"},
      {"dangling", 5, "Is a symbolic link"},
      {"socket", 5, "Not a regular file"},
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
    // Neither the check nor Create goes through a link.
    EXPECT_EQ(ReadBytes("plain"), "a file");
    EXPECT_FALSE(std::filesystem::exists("gone"));
  }
  ::close(listener);
}

// A FIFO at the name would hold an open until someone reads it.
TEST_F(TextFileTest, AFifoIsRefusedWithoutWaitingForAReader) {
  file_test::FifoWatchdog watchdog("pipe");
  std::string results;
  for (auto step : {+[] { TextFile::CheckCreatable("pipe"); },
                    +[] {
                      TextFile::File file;
                      TextFile::Create(file, "pipe");
                    },
                    +[] {
                      TextFile::File file;
                      TextFile::Append(file, "pipe");
                    }}) {
    step();
    std::string reason;
    results += std::to_string(Outcome(&reason)) + " " + reason;
  }
  EXPECT_FALSE(watchdog.rescued());
  const std::string refused = "5 jixgen: pipe in " + folder_.path() + ": Not a regular file\n";
  EXPECT_EQ(results, refused + refused + refused);
}

// In a folder like /tmp another user's file at the name may be a trap; the
// folder owner's file and the user's own are not. Root makes the files,
// an ordinary user runs.
TEST_F(TextFileTest, AnotherUsersFileInASharedStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file takes root";
  constexpr uid_t kSomeoneElse = 4321;
  ::chmod(".", 01777);
  WriteBytes("planted.txt", "planted");
  WriteBytes("folder-owners.txt", "the folder owner's");
  for (const char* name : {"planted.txt", "folder-owners.txt"}) ::chmod(name, 0666);
  ASSERT_EQ(::chown("planted.txt", kSomeoneElse, kSomeoneElse), 0);
  file_test::ChildResult child = file_test::RunInChild([] {
    file_test::BecomeOrdinaryUser();
    std::string results;
    for (const char* name : {"planted.txt", "folder-owners.txt", "own.txt"}) {
      TextFile::CheckCreatable(name);
      std::string reason;
      results += std::to_string(Outcome(&reason)) + " " + reason;
      TextFile::File file;
      TextFile::Create(file, name);
      TextFile::Close(file);
      results += std::to_string(Outcome(&reason)) + " " + reason;
    }
    return results;
  });
  const std::string refused = "5 jixgen: planted.txt in " + folder_.path() +
                              ": Belongs to another user, in a folder anyone may write to\n";
  EXPECT_EQ(child.text, refused + refused + "0 0 0 0 ");
  EXPECT_EQ(ReadBytes("planted.txt"), "planted");
  EXPECT_EQ(ReadBytes("folder-owners.txt"), "");
  ::chmod(".", 0700);
}

// Root ignores permissions, so these run as an ordinary user.
TEST_F(TextFileTest, ReadOnlyFileAndFolderRefuseAccess) {
  file_test::HandFolderToOrdinaryUser(folder_.path());
  file_test::ChildResult child = file_test::RunInChild([] {
    file_test::BecomeOrdinaryUser();
    WriteBytes("locked.txt", "locked");
    ::chmod("locked.txt", 0444);
    // Append reads the last block: a file that takes writing alone fails there.
    WriteBytes("write-only.txt", "kept");
    ::chmod("write-only.txt", 0222);
    std::string results;
    for (auto step : {+[] { TextFile::CheckCreatable("locked.txt"); },
                      +[] { TextFile::CheckCreatable("write-only.txt"); },
                      +[] {
                        TextFile::File file;
                        TextFile::Append(file, "write-only.txt");
                      },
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
  EXPECT_EQ(child.text, "5 jixgen: locked.txt" + in + "5 jixgen: write-only.txt" + in +
                            "5 jixgen: write-only.txt" + in + "5 jixgen: locked.txt" + in +
                            "5 jixgen: locked.txt" + in + "5 jixgen: new.txt" + in + "5 jixgen: new.txt" +
                            in + "locked.txt holds: locked");
}

}  // namespace
