#include "appfile/run_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(RunFolder, NameIsTheUtcTimeTheProcessARandomPartAndTheHostAndSortsByTime) {
  struct {
    std::time_t at;
    pid_t pid;
    std::uint32_t unique;
    std::string host;
    std::string name;
  } cases[] = {
      {0, 1, 0, "boardhost", "19700101T000000Z.P1R00000000.boardhost"},
      {1797909300, 4242, 0x9f3a6c01, "board.example.org",
       "20261222T031500Z.P4242R9f3a6c01.board.example.org"},
      {951782400, 7, 0xffffffff, "h1", "20000229T000000Z.P7Rffffffff.h1"},  // a leap day
      // Nothing of a host name can step out of the folder or confuse a reader.
      {0, 1, 0, "a/b:c d", "19700101T000000Z.P1R00000000.a_b_c_d"},
      {0, 1, 0, "..", "19700101T000000Z.P1R00000000._"},
      {0, 1, 0, "host.", "19700101T000000Z.P1R00000000.host"},
      {0, 1, 0, "", "19700101T000000Z.P1R00000000.unknown"},
      {0, 1, 0, std::string(80, 'x'), "19700101T000000Z.P1R00000000." + std::string(64, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(RunFolderName(c.at, c.pid, c.unique, c.host), c.name) << c.host;
  // The time decides the order, whatever the process ids.
  EXPECT_LT(RunFolderName(1797909300, 99999, 0xffffffff, "z"), RunFolderName(1797909301, 1, 0, "a"));
}

TEST(RunFolder, ARunIsMadeInTmpAndDeliveredIntoNewWithItsRecordOrGoesWhenEmpty) {
  file_test::ScratchFolder scratch;
  fs::create_directory("inbox");
  // A relative inbox still works once the run has changed folders.
  RunFolderResult first = EnterRunFolder("inbox", 0);
  ASSERT_EQ(first.fault, "");
  const std::string inbox = scratch.path() + "/inbox";
  for (const char* sub : {"tmp", "new", "cur"}) EXPECT_TRUE(fs::is_directory(inbox + "/" + sub)) << sub;
  EXPECT_EQ(first.folder.path(), inbox + "/tmp/" + first.folder.name());
  EXPECT_EQ(fs::current_path().string(), first.folder.path());
  EXPECT_TRUE(first.folder.name().find(".P" + std::to_string(::getpid()) + "R") != std::string::npos);

  // Same process, same second, same host: still a folder of its own.
  RunFolderResult second = EnterRunFolder(inbox, 0);
  ASSERT_EQ(second.fault, "");
  EXPECT_NE(second.folder.name(), first.folder.name());

  file_test::WriteBytes(first.folder.path() + "/QX-JIX.APP", "answers");
  const std::string running = first.folder.path();
  EXPECT_EQ(DeliverRunFolder(first.folder, "version = 1\n"), "");
  EXPECT_TRUE(first.folder.delivered());
  EXPECT_FALSE(fs::exists(running));
  EXPECT_EQ(first.folder.path(), inbox + "/new/" + first.folder.name());
  EXPECT_EQ(file_test::ReadBytes(first.folder.path() + "/QX-JIX.APP"), "answers");
  EXPECT_EQ(file_test::ReadBytes(first.folder.path() + "/run"), "version = 1\n");
  // Delivered once: a second call changes nothing.
  EXPECT_EQ(DeliverRunFolder(first.folder, "other"), "");
  EXPECT_EQ(file_test::ReadBytes(first.folder.path() + "/run"), "version = 1\n");

  // The record's file is there from the start, its room taken on the disk:
  // empty to readers, or blank lines where the file system cannot reserve
  // room without writing it; delivered, it holds the record alone.
  const std::string reservedFile = second.folder.path() + "/run";
  struct stat reserved {};
  ASSERT_EQ(::stat(reservedFile.c_str(), &reserved), 0);
  if (reserved.st_size == 0) {
    EXPECT_GE(reserved.st_blocks * 512, static_cast<long>(kRunRecordRoom));
  } else {
    EXPECT_EQ(file_test::ReadBytes(reservedFile), std::string(kRunRecordRoom, '\n'));
  }
  EXPECT_EQ(fs::file_size(first.folder.path() + "/run"), std::string("version = 1\n").size());

  // A run that wrote nothing leaves nothing, in tmp/ or new/.
  const std::string empty = second.folder.path();
  EXPECT_EQ(DeliverRunFolder(second.folder, "version = 1\n"), "");
  EXPECT_FALSE(second.folder.delivered());
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_TRUE(fs::is_empty(inbox + "/tmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(inbox + "/new"), fs::directory_iterator()), 1);
}

TEST(RunFolder, AnInboxThatCannotTakeARunIsOneLineAndChangesNothing) {
  file_test::ScratchFolder scratch;
  file_test::HandFolderToOrdinaryUser(scratch.path());
  file_test::WriteBytes("plain", "");
  fs::create_directory("locked");
  fs::create_directory("full");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  file_test::HandFolderToOrdinaryUser(scratch.path() + "/full");
  const std::string cannot = "cannot make a folder for this run in the inbox " + scratch.path();
  struct {
    std::string inbox;
    std::uint64_t minFree;
    std::string fault;
  } cases[] = {
      {scratch.path() + "/missing", 0, cannot + "/missing: No such file or directory"},
      {scratch.path() + "/plain", 0, cannot + "/plain: Not a directory"},
      {scratch.path() + "/locked", 0, cannot + "/locked: Permission denied"},
      {scratch.path() + "/\x1b[2J", 0, cannot + "/\\x1b[2J: No such file or directory"},
      // No file system has an exbibyte free.
      {scratch.path() + "/full", std::uint64_t{1} << 60, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inbox);
    // Root may write anywhere: the ordinary user is the one who is refused.
    file_test::ChildResult result = file_test::RunInChild([&] {
      file_test::BecomeOrdinaryUser();
      RunFolderResult made = EnterRunFolder(c.inbox, c.minFree);
      return std::string(made.folder.made() ? "made" : "") + "|" + made.fault + "|" +
             fs::current_path().string();
    });
    if (c.minFree == 0) {
      EXPECT_EQ(result.text, "|" + c.fault + "|" + scratch.path());
    } else {
      EXPECT_TRUE(result.text.starts_with("|the inbox " + c.inbox + " has ")) << result.text;
      EXPECT_TRUE(
          result.text.ends_with(" MiB free, less than inbox_min_free (1099511627776 MiB)|" + scratch.path()))
          << result.text;
    }
  }
  EXPECT_TRUE(fs::is_empty("locked"));
  EXPECT_TRUE(fs::is_empty("full"));
}

TEST(RunFolder, ARunThatCannotBeDeliveredStaysInTmpAndSaysWhy) {
  file_test::ScratchFolder scratch;
  file_test::HandFolderToOrdinaryUser(scratch.path());
  file_test::ChildResult result = file_test::RunInChild([&] {
    file_test::BecomeOrdinaryUser();
    RunFolderResult made = EnterRunFolder(scratch.path(), 0);
    file_test::WriteBytes("QX-JIX.APP", "answers");
    fs::permissions(scratch.path() + "/new", fs::perms::owner_read | fs::perms::owner_exec);
    std::string fault = DeliverRunFolder(made.folder, "version = 1\n");
    return fault + "|" + std::to_string(fs::exists(made.folder.path() + "/QX-JIX.APP")) +
           std::to_string(made.folder.delivered()) + "|" + made.folder.path() + "|" +
           made.folder.undelivered();
  });
  EXPECT_TRUE(result.text.starts_with("cannot deliver " + scratch.path() + "/tmp/")) << result.text;
  EXPECT_TRUE(result.text.find(": Permission denied|10|" + scratch.path() + "/tmp/") != std::string::npos)
      << result.text;
  // What the applicant may be told names no path.
  EXPECT_TRUE(result.text.ends_with("|cannot deliver: Permission denied")) << result.text;
}

}  // namespace
