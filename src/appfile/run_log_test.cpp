#include "appfile/run_log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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
  EXPECT_EQ(EndLine({ssh.ref, "finished", 0, std::nullopt, 2, ""}),
            "run 20261225T043000Z.P1R00000000.h ended: finished, exit code 0, nothing written, no folder "
            "kept, 2 s");
  EXPECT_EQ(EndLine({ssh.ref, "file-error", 101, std::nullopt, 2, "", true}),
            "run 20261225T043000Z.P1R00000000.h ended: file-error, exit code 101, nothing written, folder "
            "kept, 2 s");
  EXPECT_EQ(
      EndLine(
          {ssh.ref, "file-error", 101, 9, 2, "", true, "QX-JIX.APP in /i/tmp/r: No space left on device"}),
      "run 20261225T043000Z.P1R00000000.h ended: file-error, exit code 101, 9 lines, 2 s; QX-JIX.APP in "
      "/i/tmp/r: No space left on device");
  EXPECT_EQ(EndLine({"", "stopped", 255, std::nullopt, 2, ""}),
            "run ended: stopped, exit code 255, nothing written, 2 s");
  EXPECT_EQ(EndLine({"", "stopped", 255, 0, 2, ""}), "run ended: stopped, exit code 255, 0 lines, 2 s");
  EXPECT_EQ(RefusedLine("standard input is not a terminal", {"", "", "", "\x1b[2J"}),
            "refused: standard input is not a terminal (local, TERM \\x1b[2J)");
  EXPECT_EQ(RefusedLine("no room", {"", "198.51.100.7", "", ""}),
            "refused: no room (client 198.51.100.7, TERM unset)");
  EXPECT_EQ(StartLine({"r", "", "", "ansi-bbs", "Q-Ball\x1b[2J", "3"}),
            "run r started: local, TERM ansi-bbs, door handle Q-Ball\\x1b[2J node 3");
  EXPECT_EQ(FileLogLine(1798173000, "boardhost", 4242, "run r started: local, TERM vt100"),
            "2026-12-25T04:30:00Z boardhost jixgen[4242]: run r started: local, TERM vt100\n");
  // A long host name makes a long reference; both are named whole.
  const std::string host = "applications.ember-vault.example.org";
  const std::string ref = "20261225T043000Z.P4242R9f3a6c01." + host;
  EXPECT_EQ(StartLine({ref, "", "", "xterm"}), "run " + ref + " started: local, TERM xterm");
  EXPECT_EQ(FileLogLine(1798173000, host + ".internal.lan", 1, "x"),
            "2026-12-25T04:30:00Z " + host + ".internal.lan jixgen[1]: x\n");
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

// What reaches the system's log socket while lines are logged, each
// datagram followed by "|"; "skip" where the test cannot take /dev/log in a
// mount namespace of its own (it needs root).
template <typename Log>
std::string SyslogOf(Log log) {
  return file_test::RunInChild([&log] {
           if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               ::mount("tmpfs", "/dev", "tmpfs", 0, nullptr) != 0) {
             return std::string("skip");
           }
           int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
           sockaddr_un address{};
           address.sun_family = AF_UNIX;
           std::strcpy(address.sun_path, "/dev/log");
           if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
             return std::string("no bind");
           log();
           std::string got;
           char datagram[1024];
           for (ssize_t n; (n = ::recv(listener, datagram, sizeof datagram, MSG_DONTWAIT)) > 0;) {
             got.append(datagram, static_cast<std::size_t>(n)).append("|");
           }
           return got;
         })
      .text;
}

// The default with an inbox: the lines reach the system's log socket, with
// the ident jixgen, its process id, and the user facility at info or
// warning.
TEST(RunLog, SyslogLinesReachTheSystemLogWithTheIdentAndTheirLevel) {
  std::string text = SyslogOf([] {
    RunLog log({LogTarget::Kind::Syslog, ""});
    log.info("run r started: local, TERM vt100");
    log.warning("refused: no room (local, TERM vt100)");
  });
  if (text == "skip") GTEST_SKIP() << "no mount namespace here (needs root)";
  const std::string pid = "jixgen[";
  // <14> is user.info, <12> user.warning.
  EXPECT_TRUE(text.starts_with("<14>")) << text;
  EXPECT_NE(text.find(pid), std::string::npos) << text;
  EXPECT_NE(text.find("]: run r started: local, TERM vt100|<12>"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("]: refused: no room (local, TERM vt100)|")) << text;
}

// A log file that cannot be written loses no line: the check before the run
// says why on syslog, and the lines follow there; a file that was fine at
// the check and fails later does the same at its next line.
TEST(RunLog, ALogFileThatCannotBeWrittenFallsBackToSyslogWithAWarning) {
  file_test::ScratchFolder folder;
  const std::string missing = folder.path() + "/no-such-folder/runs.log";
  std::filesystem::create_directory("a-folder");
  const std::string aFolder = folder.path() + "/a-folder";
  struct Case {
    std::string path;
    bool atCheck;
    std::string warning;
  } cases[] = {
      {missing, true,
       "log " + missing + " cannot be written (No such file or directory); its lines go to syslog"},
      {aFolder, true, "log " + aFolder + " cannot be written (Is a directory); its lines go to syslog"},
      {folder.path() + "/gone/runs.log", false,
       "log " + folder.path() + "/gone/runs.log cannot be written (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::create_directory("gone");
    std::string text = SyslogOf([&c] {
      RunLog log({LogTarget::Kind::File, c.path});
      log.check();
      std::filesystem::remove_all("gone");
      log.info("run r started: local, TERM vt100");
      log.info("run r ended: finished");
    });
    if (text == "skip") GTEST_SKIP() << "no mount namespace here (needs root)";
    std::size_t warning = text.find("]: " + c.warning);
    EXPECT_TRUE(text.starts_with("<12>")) << text;
    EXPECT_NE(warning, std::string::npos) << text;
    EXPECT_GT(text.find("]: run r started: local, TERM vt100|<14>"), warning) << text;
    EXPECT_TRUE(text.ends_with("]: run r ended: finished|")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 3) << "one warning, then the lines";
  }
  // A file that can be written takes the lines, and syslog hears nothing.
  const std::string log = folder.path() + "/runs.log";
  std::string text = SyslogOf([&log] {
    RunLog file({LogTarget::Kind::File, log});
    file.check();
    file.info("run r started: local, TERM vt100");
  });
  if (text == "skip") GTEST_SKIP() << "no mount namespace here (needs root)";
  EXPECT_EQ(text, "");
  EXPECT_NE(file_test::ReadBytes(log).find("]: run r started: local, TERM vt100\n"), std::string::npos);
}

}  // namespace
