#include "appfile/run_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "file_test_support.h"

namespace {

TEST(RunLog, TheSettingIsSyslogOffOrAnAbsolutePathAndDefaultsByInbox) {
  struct {
    const char* value;
    const char* fault;
    LogTarget::Kind kind;
  } cases[] = {
      {"syslog", "", LogTarget::Kind::Syslog},
      {"off", "", LogTarget::Kind::Off},
      {"/var/log/jixgen/runs.log", "", LogTarget::Kind::File},
      {"runs.log", "log must be syslog, off or an absolute path", LogTarget::Kind::Default},
      {"/", "log must be syslog, off or an absolute path", LogTarget::Kind::Default},
      {"/var/log/", "log must be syslog, off or an absolute path", LogTarget::Kind::Default},
      {"Syslog", "log must be syslog, off or an absolute path", LogTarget::Kind::Default},
  };
  for (const auto& c : cases) {
    LogTarget target;
    EXPECT_EQ(ParseLogTarget(c.value, target), c.fault) << c.value;
    EXPECT_EQ(target.kind, c.kind) << c.value;
  }
  EXPECT_EQ(ResolveLogTarget({}, true).kind, LogTarget::Kind::Syslog);
  EXPECT_EQ(ResolveLogTarget({}, false).kind, LogTarget::Kind::Off);
  EXPECT_EQ(ResolveLogTarget({LogTarget::Kind::Off, ""}, true).kind, LogTarget::Kind::Off);
  EXPECT_EQ(ResolveLogTarget({LogTarget::Kind::File, "/x"}, false).path, "/x");
}

TEST(RunLog, StartEndAndRefusedLinesSayWhoWhatAndWhy) {
  RunStart ssh{"20261225T043000Z.P1R00000000.h", "203.0.113.5", "50022", "xterm-256color"};
  EXPECT_EQ(StartLine(ssh),
            "run 20261225T043000Z.P1R00000000.h started: client 203.0.113.5 port 50022, TERM xterm-256color");
  EXPECT_EQ(EndLine({ssh.ref, "finished", 0, 97, 672, ""}),
            "run 20261225T043000Z.P1R00000000.h ended: finished, exit code 0, 97 lines, 672 s");
  EXPECT_EQ(EndLine({"", "hang-up", 255, 1, 3, "cannot deliver /i/tmp/r: No space left on device"}),
            "run ended: hang-up, exit code 255, 1 line, 3 s; not delivered: cannot deliver /i/tmp/r: No "
            "space left on device");
  EXPECT_EQ(RefusedLine("standard input is not a terminal", {"", "", "", "\x1b[2J"}),
            "refused: standard input is not a terminal (local, TERM \\x1b[2J)");
  EXPECT_EQ(RefusedLine("no room", {"", "198.51.100.7", "", ""}),
            "refused: no room (client 198.51.100.7, TERM unset)");
  EXPECT_EQ(FileLogLine(1798173000, "boardhost", 4242, "run r started: local, TERM vt100"),
            "2026-12-25T04:30:00Z boardhost jixgen[4242]: run r started: local, TERM vt100\n");
}

// Runs at the same moment append whole lines; a log moved away by rotation
// is made again at the next line, and a log that is not a regular file is
// never written to.
TEST(RunLog, AFileLogTakesWholeLinesFromManyRunsAndSurvivesRotation) {
  file_test::ScratchFolder scratch;
  const std::string path = scratch.path() + "/runs.log";
  constexpr int kWriters = 8, kLines = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      RunLog log({LogTarget::Kind::File, path});
      for (int i = 0; i < kLines; ++i)
        log.info("writer " + std::to_string(w) + " line " + std::string(300, 'x'));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  std::string text = file_test::ReadBytes(path);
  int lines = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    std::string line = text.substr(at, end - at);
    ASSERT_TRUE(line.find("jixgen[") != std::string::npos && line.ends_with(std::string(300, 'x')) &&
                line.find("x2") == std::string::npos)
        << line;
  }
  EXPECT_EQ(lines, kWriters * kLines);

  std::filesystem::rename(path, path + ".1");
  RunLog log({LogTarget::Kind::File, path});
  log.warning("after rotation");
  EXPECT_TRUE(file_test::ReadBytes(path).ends_with(": after rotation\n"));

  std::filesystem::create_symlink(path + ".1", scratch.path() + "/link.log");
  RunLog({LogTarget::Kind::File, scratch.path() + "/link.log"}).info("through a link");
  EXPECT_EQ(file_test::ReadBytes(path + ".1").find("through a link"), std::string::npos);
}

}  // namespace
