#include "appfile/run_record.h"

#include <gtest/gtest.h>

namespace {

TEST(RunRecord, EveryKeyInOrderAndAbsentValuesLeftOut) {
  RunRecord record;
  record.ref = "20261225T043000Z.P1234R9f3a6c01.boardhost";
  record.ended = RunEnd::FileError;
  record.exitCode = 5;
  record.errorCode = 5;
  record.started = 1798173000;  // 2026-12-25T04:30:00Z
  record.endedAt = 1798173672;
  record.file = "QX-JIX.APP";
  record.lines = 97;
  record.bytes = 4321;
  record.sections = 2;
  record.client = {"203.0.113.5", "50022"};
  record.host = "boardhost";
  record.term = "xterm-256color";
  record.colourMode = "palette";
  EXPECT_EQ(FormatRunRecord(record),
            "version = 1\n"
            "ref = 20261225T043000Z.P1234R9f3a6c01.boardhost\n"
            "ended = file-error\n"
            "exit_code = 5\n"
            "error_code = 5\n"
            "started = 2026-12-25T04:30:00Z\n"
            "ended_at = 2026-12-25T04:41:12Z\n"
            "file = QX-JIX.APP\n"
            "lines = 97\n"
            "bytes = 4321\n"
            "sections = 2\n"
            "client_address = 203.0.113.5\n"
            "client_port = 50022\n"
            "host = boardhost\n"
            "term = xterm-256color\n"
            "colour_mode = palette\n");

  // A local run that was stopped: no client, and an error code only with a
  // file error; a TERM from outside cannot add a line.
  RunRecord local;
  local.ref = "r";
  local.ended = RunEnd::Stopped;
  local.exitCode = 255;
  local.errorCode = 5;
  local.started = local.endedAt = 1798173000;
  local.term = "evil\nended = finished\\";
  EXPECT_EQ(FormatRunRecord(local),
            "version = 1\nref = r\nended = stopped\nexit_code = 255\nstarted = 2026-12-25T04:30:00Z\n"
            "ended_at = 2026-12-25T04:30:00Z\nterm = evil\\x0aended = finished\\\\\n");
}

TEST(RunRecord, HowARunEndedComesFromItsExitAndTheTerminal) {
  struct {
    pc::ProgramExit end;
    bool hungUp;
    RunEnd ended;
  } cases[] = {
      {{0, pc::ExitKind::Normal, "", ""}, false, RunEnd::Finished},
      {{5, pc::ExitKind::RuntimeError, "", ""}, false, RunEnd::FileError},
      {{101, pc::ExitKind::RuntimeError, "", ""}, true, RunEnd::FileError},
      {{255, pc::ExitKind::Break, "", ""}, false, RunEnd::Stopped},
      {{255, pc::ExitKind::Break, "", ""}, true, RunEnd::HangUp},
      {{255, pc::ExitKind::Break, "", "", pc::BreakCause::Idle}, false, RunEnd::Idle},
      // A hang-up while the idle time ran out: the applicant is gone.
      {{255, pc::ExitKind::Break, "", "", pc::BreakCause::Idle}, true, RunEnd::HangUp},
      {{255, pc::ExitKind::Break, "", "", pc::BreakCause::TimeUp}, false, RunEnd::TimeUp},
  };
  for (const auto& c : cases) EXPECT_EQ(RunEndName(RunEndOf(c.end, c.hungUp)), RunEndName(c.ended));
}

TEST(RunRecord, TheClientIsTakenFromSshConnectionOnlyWhenItLooksLikeOne) {
  struct {
    const char* variable;
    const char* address;
    const char* port;
  } cases[] = {
      {"203.0.113.5 50022 192.0.2.1 22", "203.0.113.5", "50022"},
      {"2001:db8::7 4711 2001:db8::1 22", "2001:db8::7", "4711"},
      {"fe80::1%eth0 4711 fe80::2%eth0 22", "fe80::1%eth0", "4711"},
      {nullptr, "", ""},
      {"", "", ""},
      {"203.0.113.5", "", ""},
      {"203.0.113.5 port 1.2.3.4 22", "", ""},
      {"\x1b]0;x\x07 22 1.2.3.4 22", "", ""},
  };
  for (const auto& c : cases) {
    SshClient client = ParseSshConnection(c.variable);
    EXPECT_EQ(client.address, c.address) << (c.variable ? c.variable : "unset");
    EXPECT_EQ(client.port, c.port) << (c.variable ? c.variable : "unset");
  }
}

}  // namespace
