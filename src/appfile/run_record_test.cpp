#include "appfile/run_record.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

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
  // UTF-8 stays as it is; controls, C1 controls and broken UTF-8 do not.
  local.doorHandle = "J\u00fcrgen \xC2\x9B\x1b[2J \xff\xC3";
  EXPECT_EQ(FormatRunRecord(local),
            "version = 1\nref = r\nended = stopped\nexit_code = 255\nstarted = 2026-12-25T04:30:00Z\n"
            "ended_at = 2026-12-25T04:30:00Z\nterm = evil\\x0aended = finished\\\\\n"
            "door_handle = J\u00fcrgen \\xc2\\x9b\\x1b[2J \\xff\\xc3\n");
}

// UTF-8 is the record's own text and stays as it is; what could break a
// line, hide in it or is no UTF-8 at all is escaped.
TEST(RunRecord, ValuesKeepUtf8AndEscapeTheRest) {
  struct {
    std::string value;
    std::string written;
  } cases[] = {
      {"J\u00FCrgen \u041F\u0451\u0442\u0440 \u5F20\u4F1F \U0001F3B5",
       "J\u00FCrgen \u041F\u0451\u0442\u0440 \u5F20\u4F1F \U0001F3B5"},
      {"a\tb\x7f\u0085c", "a\\x09b\\x7f\\xc2\\x85c"},  // C0, DEL and a C1 control (NEL)
      {"cp437 \x81"
       "ber \xc3",
       "cp437 \\x81ber \\xc3"},                                 // bytes that are not UTF-8
      {"\xed\xa0\x80 \xc0\xaf", "\\xed\\xa0\\x80 \\xc0\\xaf"},  // a surrogate, an overlong slash
      {" two ends ", "\\x20two ends\\x20"},                     // the reader trims spaces
      {"back\\slash", "back\\\\slash"},
      // Cut at 255 bytes, never inside a character: 127 two-byte letters fit.
      {std::string(1, 'x') +
           [] {
             std::string many;
             for (int i = 0; i < 200; ++i) many += "\u00FC";
             return many;
           }(),
       std::string(1, 'x') +
           [] {
             std::string kept;
             for (int i = 0; i < 127; ++i) kept += "\u00FC";
             return kept;
           }()},
  };
  for (const auto& c : cases) {
    RunRecord record;
    record.ref = "r";
    record.doorHandle = c.value;
    std::string text = FormatRunRecord(record);
    std::size_t at = text.find("door_handle = ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at + 14), c.written + "\n") << c.value;
  }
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

// An address of the family with the port.
sockaddr_storage Address(int family, const char* text, in_port_t port, socklen_t& length) {
  sockaddr_storage address{};
  address.ss_family = static_cast<sa_family_t>(family);
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    ::inet_pton(AF_INET, text, &in->sin_addr);
    in->sin_port = port;
    length = sizeof *in;
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    ::inet_pton(AF_INET6, text, &in6->sin6_addr);
    in6->sin6_port = port;
    length = sizeof *in6;
  }
  return address;
}

in_port_t PortOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(address).sin_port
                                      : reinterpret_cast<const sockaddr_in6&>(address).sin6_port;
}

// A caller's socket (fds[0]) connected to a listener's accepted one
// (fds[1]); false when the machine cannot make the pair (no IPv6, say).
bool Connected(int listenFamily, const char* listenOn, int callFamily, const char* callTo, int fds[2]) {
  fds[0] = fds[1] = -1;
  int listener = ::socket(listenFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int off = 0;
  if (listenFamily == AF_INET6) ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  socklen_t length = 0;
  sockaddr_storage address = Address(listenFamily, listenOn, 0, length);
  bool ok = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (ok) {
    sockaddr_storage to = Address(callFamily, callTo, PortOf(address), length);
    fds[0] = ::socket(callFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = ::connect(fds[0], reinterpret_cast<sockaddr*>(&to), length) == 0;
  }
  if (ok) fds[1] = ::accept(listener, nullptr, nullptr);
  if (listener >= 0) ::close(listener);
  return ok && fds[1] >= 0;
}

// A telnet caller is known by the socket's far end; an IPv4 caller on an
// IPv6 socket by the IPv4 address, as sshd names it.
TEST(RunRecord, TheClientOfASocketIsItsFarEnd) {
  struct Case {
    int listenFamily;
    const char* listenOn;
    int callFamily;
    const char *callTo, *address;
  } cases[] = {
      {AF_INET, "127.0.0.1", AF_INET, "127.0.0.1", "127.0.0.1"},
      {AF_INET6, "::1", AF_INET6, "::1", "::1"},
      {AF_INET6, "::", AF_INET, "127.0.0.1", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.listenOn) + " called at " + c.callTo);
    int fds[2];
    if (!Connected(c.listenFamily, c.listenOn, c.callFamily, c.callTo, fds)) {
      // IPv4 loopback is everywhere; IPv6 not in every container.
      EXPECT_EQ(c.listenFamily, AF_INET6) << "no loopback pair";
      for (int fd : fds)
        if (fd >= 0) ::close(fd);
      continue;
    }
    sockaddr_storage caller{};
    socklen_t length = sizeof caller;
    ASSERT_EQ(::getsockname(fds[0], reinterpret_cast<sockaddr*>(&caller), &length), 0);
    SshClient client = SocketPeer(fds[1]);
    EXPECT_EQ(client.address, c.address);
    EXPECT_EQ(client.port, std::to_string(ntohs(PortOf(caller))));
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Neither a pipe nor a local socket has an address to tell.
  int pipe[2], local[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, local), 0);
  for (int fd : {pipe[0], local[0], -1}) {
    SshClient client = SocketPeer(fd);
    EXPECT_TRUE(client.address.empty() && client.port.empty()) << fd;
  }
  for (int fd : {pipe[0], pipe[1], local[0], local[1]}) ::close(fd);
}

}  // namespace
