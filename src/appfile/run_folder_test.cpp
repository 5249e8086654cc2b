#include "appfile/run_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(RunFolder, NameIsTheUtcTimeThenTheProcessIdAndSortsByTime) {
  struct {
    std::time_t at;
    pid_t pid;
    const char* name;
  } cases[] = {
      {0, 1, "19700101T000000Z-1"},
      {1797909300, 4242, "20261222T031500Z-4242"},
      {1797909300 + 86399, 4194304, "20261223T031459Z-4194304"},
      {951782400, 7, "20000229T000000Z-7"},  // a leap day
  };
  for (const auto& c : cases) EXPECT_EQ(RunFolderName(c.at, c.pid), c.name);
  // The time decides the order, whatever the process ids.
  EXPECT_LT(RunFolderName(1797909300, 99999), RunFolderName(1797909301, 1));
}

TEST(RunFolder, EachRunGetsAFolderOfItsOwnAndWorksInIt) {
  file_test::ScratchFolder scratch;
  fs::create_directory("inbox");
  const std::string inbox = scratch.path() + "/inbox";
  RunFolderResult first = EnterRunFolder(inbox);
  ASSERT_EQ(first.fault, "");
  EXPECT_EQ(fs::current_path().string(), first.path);
  EXPECT_EQ(fs::path(first.path).parent_path().string(), inbox);
  EXPECT_TRUE(fs::path(first.path).filename().string().ends_with("Z-" + std::to_string(::getpid())));
  // Same process, same second: still a folder of its own.
  RunFolderResult second = EnterRunFolder(inbox);
  ASSERT_EQ(second.fault, "");
  EXPECT_NE(second.path, first.path);

  // An emptied folder goes at the end; one with a file stays.
  file_test::WriteBytes(second.path + "/QX-JIX.APP", "x");
  RemoveRunFolderIfEmpty(first.path);
  RemoveRunFolderIfEmpty(second.path);
  EXPECT_FALSE(fs::exists(first.path));
  EXPECT_TRUE(fs::exists(second.path + "/QX-JIX.APP"));
}

TEST(RunFolder, AnInboxThatCannotTakeAFolderIsOneLineAndChangesNothing) {
  file_test::ScratchFolder scratch;
  file_test::HandFolderToOrdinaryUser(scratch.path());
  file_test::WriteBytes("plain", "");
  fs::create_directory("locked");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  struct {
    std::string inbox, fault;
  } cases[] = {
      {scratch.path() + "/missing", "cannot make a folder for this run in the inbox " + scratch.path() +
                                        "/missing: No such file or directory"},
      {scratch.path() + "/plain",
       "cannot make a folder for this run in the inbox " + scratch.path() + "/plain: Not a directory"},
      {scratch.path() + "/locked",
       "cannot make a folder for this run in the inbox " + scratch.path() + "/locked: Permission denied"},
      {scratch.path() + "/\x1b[2J", "cannot make a folder for this run in the inbox " + scratch.path() +
                                        "/\\x1b[2J: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inbox);
    // Root may write anywhere: the ordinary user is the one who is refused.
    file_test::ChildResult result = file_test::RunInChild([&] {
      file_test::BecomeOrdinaryUser();
      RunFolderResult made = EnterRunFolder(c.inbox);
      return made.path + "|" + made.fault + "|" + fs::current_path().string();
    });
    EXPECT_EQ(result.text, "|" + c.fault + "|" + scratch.path());
  }
  EXPECT_TRUE(fs::is_empty("locked"));
}

}  // namespace
