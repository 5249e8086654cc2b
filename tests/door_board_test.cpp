// The built program run as a door: a test board on loopback takes a telnet
// caller, negotiates, writes a door32.sys naming the caller's socket and
// starts jixgen --door on it. The caller is a client that speaks telnet and
// shows what it gets as CTerm does (code page 437, immediate wrap, its DA1
// and CTDA answers, OSC 4 with rgb:), typed at key by key.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "art/art.h"
#include "cterm_screen.h"
#include "file_test_support.h"
#include "pc/cp437.h"
#include "support/pty.h"
#include "worked_example_keys.h"

namespace {

namespace fs = std::filesystem;
using cterm_test::CtermScreen;
using namespace worked_example;

constexpr auto kPatience = std::chrono::seconds(30);
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char ECHO = 1, TTYPE = 24, NAWS = 31;

std::string Bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

// The caller's end: telnet taken off what comes (answering the board's
// options as a client does, its window size sent once asked), the rest
// shown on a CTerm screen whose answers go back.
class Caller {
 public:
  // The caller's window, sent as NAWS when the board asks.
  explicit Caller(int fd, int columns = 80, int rows = 25) : fd_(fd), screen_(columns, rows) {}
  ~Caller() { hangUp(); }

  void hangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool closed() const { return closed_; }
  const CtermScreen& screen() const { return screen_; }
  // Before the door asks: the caller is an xterm behind a telnet client.
  void answerAsXterm() { screen_.answerAsXterm(); }
  // The caller's bytes reach the door as the board's telnet server has
  // taken them off: a bare CR for Enter, IAC not doubled.
  void plainLink() { plain_ = true; }
  const std::string& received() const { return received_; }
  // The terminal's answers are kept back, as a slow link or a board that
  // relays late delays them, until released.
  void holdAnswers() { holding_ = true; }
  bool answersHeld() const { return !held_.empty(); }
  void releaseAnswers() {
    holding_ = false;
    send(std::exchange(held_, {}));
  }
  // Reads for up to ms milliseconds, or until done() holds.
  bool pumpUntil(const std::function<bool()>& done, int ms) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         !done() && !closed_ && std::chrono::steady_clock::now() < until;) {
      pump(5);
    }
    return done();
  }
  int nawsAsked() const { return nawsAsked_; }
  // Extended keys sent as DoorWay pairs, and as ESC sequences.
  int doorwayKeys() const { return doorwayKeys_; }
  int csiKeys() const { return csiKeys_; }

  void pump(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      pollfd p{fd_, POLLIN, 0};
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
              .count());
      if (fd_ < 0 || ::poll(&p, 1, std::max(left, 0)) <= 0) return;
      char block[65536];
      ssize_t n = ::read(fd_, block, sizeof block);
      if (n <= 0) {
        closed_ = true;
        return;
      }
      for (ssize_t i = 0; i < n; ++i) take(static_cast<unsigned char>(block[i]));
      std::string answers = screen_.takeAnswers();
      if (holding_) {
        held_ += answers;
      } else if (!answers.empty()) {
        send(answers);
      }
    } while (std::chrono::steady_clock::now() < until);
  }

  std::string row(int r) const { return screen_.text(r); }
  std::string text() const {
    std::string all;
    for (int r = 1; r <= screen_.rows(); ++r) all += row(r) + "\n";
    return all;
  }
  // Waits until what came after from holds text; from moves past it.
  bool waitForOutput(const std::string& text, std::size_t& from) {
    for (auto until = std::chrono::steady_clock::now() + kPatience; !closed_; pump(10)) {
      if (std::size_t at = received_.find(text, from); at != std::string::npos) {
        from = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) break;
    }
    return false;
  }
  bool waitFor(const std::string& what) {
    for (auto until = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < until && !closed_;) {
      pump(10);
      if (text().find(what) != std::string::npos) return true;
    }
    ADD_FAILURE() << "never saw \"" << what << "\"; the screen:\n" << text();
    return false;
  }
  void type(const std::string& keys) {
    for (char c : keys) key(std::string(1, c));
  }
  // What a key sends is SyncTERM's under DoorWay: the extended keys as NUL
  // and the scan code.
  void key(const std::string& bytes) {
    static const std::pair<std::string_view, std::string_view> kDoorway[] = {
        {"\x1b[A", {"\0H", 2}}, {"\x1b[B", {"\0P", 2}}, {"\x1b[C", {"\0M", 2}}, {"\x1b[D", {"\0K", 2}},
        {"\x1b[H", {"\0G", 2}}, {"\x1b[K", {"\0O", 2}}, {"\x7f", {"\0S", 2}},
    };
    std::string_view pressed = bytes;
    if (screen_.doorway()) {
      for (const auto& [sequence, pair] : kDoorway) {
        if (pressed == sequence) {
          pressed = pair;
          ++doorwayKeys_;
        }
      }
    }
    if (pressed.starts_with("\x1b[")) ++csiKeys_;
    // Enter goes as CR NUL, as telnet clients send a bare CR.
    std::string sent;
    for (char c : pressed) {
      sent += c;
      if (c == '\r' && !plain_) sent += '\0';
    }
    send(sent);
    pump(3);
  }
  // Sends bytes over and over without reading, as fast as the link takes
  // them, until it takes nothing for a second or most bytes went; how many
  // went.
  std::size_t floodUntilStalled(const std::string& bytes, std::size_t most) {
    std::string block;
    while (block.size() < 65536) block += bytes;
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    std::size_t sent = 0;
    while (sent < most) {
      ssize_t n = ::send(fd_, block.data(), block.size(), MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      pollfd p{fd_, POLLOUT, 0};
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      if (::poll(&p, 1, 1000) <= 0) break;
    }
    ::fcntl(fd_, F_SETFL, flags);
    return sent;
  }
  void send(const std::string& bytes) {
    if (fd_ < 0) return;
    std::string escaped;
    for (char c : bytes) {
      escaped += c;
      if (static_cast<unsigned char>(c) == IAC && !plain_) escaped += c;
    }
    [[maybe_unused]] ssize_t n = ::send(fd_, escaped.data(), escaped.size(), MSG_NOSIGNAL);
  }

 private:
  void raw(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void take(unsigned char b) {
    switch (state_) {
      case 0:
        if (b == IAC) {
          state_ = 1;
        } else {
          received_ += static_cast<char>(b);
          screen_.feed(std::string(1, static_cast<char>(b)));
        }
        return;
      case 1:
        if (b == IAC) {
          state_ = 0;
          received_ += static_cast<char>(b);
          screen_.feed(std::string(1, static_cast<char>(b)));
        } else if (b >= WILL) {
          verb_ = b;
          state_ = 2;
        } else if (b == SB) {
          state_ = 3;
        } else {
          state_ = 0;
        }
        return;
      case 2:
        state_ = 0;
        if (verb_ == DO && b == NAWS) {
          ++nawsAsked_;
          raw(Bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, static_cast<unsigned char>(screen_.columns()), 0,
                     static_cast<unsigned char>(screen_.rows()), IAC, SE}));
        } else if (verb_ == DO) {
          raw(Bytes({IAC, WILL, b}));
        } else if (verb_ == WILL) {
          raw(Bytes({IAC, DO, b}));
        }
        return;
      default:  // a subnegotiation, read to IAC SE
        if (b == SE && last_ == IAC) {
          state_ = 0;
          // TERMINAL-TYPE SEND: the client names its terminal.
          if (sub_ == Bytes({TTYPE, 1, IAC})) {
            raw(Bytes({IAC, SB, TTYPE, 0}) + (screen_.xterm() ? "XTERM-256COLOR" : "SyncTERM") +
                Bytes({IAC, SE}));
          }
          sub_.clear();
        } else {
          sub_ += static_cast<char>(b);
        }
        last_ = b;
        return;
    }
  }

  int fd_;
  bool closed_ = false, plain_ = false;
  CtermScreen screen_;
  std::string received_, sub_, held_;
  bool holding_ = false;
  int state_ = 0, nawsAsked_ = 0, doorwayKeys_ = 0, csiKeys_ = 0;
  unsigned char verb_ = 0, last_ = 0;
};

// How the board is set up for a call.
struct Setup {
  std::string minutes = "30";   // door32.sys line 9
  std::string emulation = "1";  // line 10
  bool inbox = false;           // the runs go into a maildir inbox of the board's
  int columns = 80, rows = 25;  // the caller's window
  // The board relays the caller over a plain connection to a port it
  // opens (ENiGMA's io: socket): door32.sys says comm type 2, handle -1.
  bool plain = false;
  std::string settings = {};  // more lines for jixgen.conf
  bool accessible = false;    // the door entry is jixgen --accessible
};

// The board: a folder for its node (the drop file) and one for the run,
// the listening socket, the door it started.
class Board {
 public:
  explicit Board(const Setup& setup = {}) {
    node_ = scratch_.path() + "/node1";
    run_ = scratch_.path() + "/run";
    fs::create_directory(node_);
    fs::create_directory(run_);
    config_ = scratch_.path() + "/jixgen.conf";
    inbox_ = scratch_.path() + "/inbox";
    log_ = scratch_.path() + "/jixgen.log";
    fs::create_directory(inbox_);
    file_test::WriteBytes(config_,
                          "board_name = The Ember Vault\nboard_phone = +1 555-010-0142\n"
                          "guest_password = WYV\nlog = " +
                              log_ + "\n" + (setup.inbox ? "inbox = " + inbox_ + "\n" : std::string()) +
                              setup.settings);
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return;
    }
    int line = -1;
    if (!setup.plain) {
      int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot call the board";
        return;
      }
      sockaddr_in from{};
      length = sizeof from;
      ::getsockname(client, reinterpret_cast<sockaddr*>(&from), &length);
      callerPort_ = std::to_string(ntohs(from.sin_port));
      caller_ = std::make_unique<Caller>(client, setup.columns, setup.rows);
      // Without SOCK_CLOEXEC: the door inherits the caller's socket.
      line = ::accept(listener, nullptr, nullptr);
      ::close(listener);
      // The board's own negotiation, before it hands the caller over.
      const std::string hello = Bytes({IAC, WILL, ECHO});
      [[maybe_unused]] ssize_t n = ::send(line, hello.data(), hello.size(), MSG_NOSIGNAL);
      caller_->pump(50);
    }
    file_test::WriteBytes(node_ + "/door32.sys", "2\r\n" + std::to_string(line) +
                                                     "\r\n115200\r\nTest Board 1.0\r\n7\r\nPat Example\r\n"
                                                     "Nightjar\r\n50\r\n" +
                                                     setup.minutes + "\r\n" + setup.emulation + "\r\n3\r\n");
    errors_ = scratch_.path() + "/stderr";
    const std::string port = std::to_string(ntohs(address.sin_port));
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(run_.c_str()) != 0) ::_exit(126);
      int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::unsetenv("TERM");
      // The caller is known by the socket alone.
      ::unsetenv("SSH_CONNECTION");
      ::setenv("JIXGEN_PACE", "0", 1);
      ::setenv("JIXGEN_CONFIG", config_.c_str(), 1);
      const std::string drop = node_ + "/door32.sys";
      if (setup.plain) {
        ::execl(JIXGEN_BINARY, "jixgen", "--door", drop.c_str(), "--connect", port.c_str(),
                setup.accessible ? "--accessible" : nullptr, static_cast<char*>(nullptr));
      } else {
        ::execl(JIXGEN_BINARY, "jixgen", "--door", drop.c_str(), setup.accessible ? "--accessible" : nullptr,
                static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    if (setup.plain) {
      // The door calls back; what the board relays is the caller's.
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 30000) != 1) ADD_FAILURE() << "the door never connected";
      caller_ = std::make_unique<Caller>(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), setup.columns,
                                         setup.rows);
      caller_->plainLink();
      ::close(listener);
    }
    if (line >= 0) ::close(line);
  }
  ~Board() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  Caller& caller() { return *caller_; }
  const std::string& run() const { return run_; }
  // The port the caller called from, as the door's socket sees it.
  const std::string& callerPort() const { return callerPort_; }
  // The run records delivered into the inbox.
  std::vector<std::string> records() const {
    std::vector<std::string> found;
    if (!fs::exists(inbox_ + "/new")) return found;
    for (const auto& entry : fs::directory_iterator(inbox_ + "/new")) {
      found.push_back(file_test::ReadBytes(entry.path().string() + "/run"));
    }
    return found;
  }
  // A file of the one run delivered into the inbox.
  std::string delivered(const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(inbox_ + "/new")) {
      return file_test::ReadBytes(entry.path().string() + "/" + name);
    }
    return {};
  }
  std::string errors() const { return file_test::ReadBytes(errors_); }
  std::string log() const { return file_test::ReadBytes(log_); }

  int waitExit() {
    for (auto until = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < until;) {
      if (!caller_->closed()) caller_->pump(10);
      int status = 0;
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        caller_->pump(50);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (caller_->closed()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the door did not end; the screen:\n" << caller_->text();
    return -1;
  }

 private:
  file_test::ScratchFolder scratch_;
  std::string node_, run_, config_, errors_, inbox_, log_, callerPort_;
  std::unique_ptr<Caller> caller_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

TEST(DoorBoard, WorkedExampleOverTelnetGivesTheGoldenFile) {
  Board board;
  Caller& caller = board.caller();
  TypeUpToTheRoleMenu(caller);
  TypeAnsiArtist(caller);
  TypeMusicianToTheEnd(caller);
  EXPECT_EQ(board.waitExit(), 0) << board.errors();
  EXPECT_EQ(file_test::ReadBytes(board.run() + "/QX-JIX.APP"), Golden("worked_example.APP"));
  EXPECT_EQ(caller.nawsAsked(), 1);
  // All through: no scroll, nothing at the last cell with autowrap on, no
  // string CTerm would not end, code page 437 and not UTF-8.
  const CtermScreen& screen = caller.screen();
  EXPECT_EQ(screen.scrolls(), 0);
  EXPECT_EQ(screen.lastCellWrapWrites(), 0);
  EXPECT_EQ(screen.brokenStrings(), 0);
  EXPECT_EQ(screen.beyondAnsiSys(), 0);
  EXPECT_EQ(caller.received().find("\xe2\x96"), std::string::npos);
  EXPECT_NE(caller.received().find("\xdb"), std::string::npos);
  EXPECT_NE(caller.received().find("\x1b[=255h"), std::string::npos) << "CTerm answered: DoorWay";
  // The caller's terminal as the door found it: autowrap on, DoorWay off,
  // the screen clear, the palette CTerm's own again.
  EXPECT_TRUE(screen.autowrap());
  EXPECT_FALSE(screen.doorway());
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(caller.row(1), std::string(80, ' '));
  EXPECT_EQ(screen.palette(4), (CtermScreen::Rgb{0, 0, 170}));
  // The fades went through the palette.
  EXPECT_NE(caller.received().find("\x1b]4;"), std::string::npos);
}

// A board's second door entry, for callers with a screen reader: the same
// run in plain lines of code page 437 on the caller's link, the same file.
TEST(DoorBoard, AccessibleModeOnTheCallersLinkGivesTheGoldenFile) {
  Board board({.inbox = true, .accessible = true});
  Caller& caller = board.caller();
  AnswerLineByLine(caller);
  EXPECT_EQ(board.waitExit(), 0) << board.errors();
  EXPECT_EQ(board.delivered("QX-JIX.APP"), Golden("worked_example.APP"));
  ASSERT_EQ(board.records().size(), 1u);
  EXPECT_NE(board.records()[0].find("\ncolour_mode = accessible\n"), std::string::npos) << board.records()[0];
  EXPECT_EQ(caller.received().find('\x1b'), std::string::npos);
  EXPECT_NE(caller.received().find("Modem speed:\r\n1. 2400\r\n"), std::string::npos) << caller.received();
  EXPECT_EQ(caller.nawsAsked(), 1);
}

// Plain lines need no ANSI: a caller whose terminal takes none is served.
TEST(DoorBoard, AccessibleModeTakesACallerWithoutAnsi) {
  Board board({.emulation = "0", .accessible = true});
  std::size_t from = 0;
  ASSERT_TRUE(board.caller().waitForOutput("Your initials, the name of the application file: ", from))
      << board.caller().received();
  board.caller().type("\r");
  EXPECT_EQ(board.waitExit(), 0) << board.errors();
  EXPECT_EQ(board.caller().received().find('\x1b'), std::string::npos);
}

constexpr const char* kLeft = "\x1b[D";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kDel = "\x7f";  // SyncTERM's Del, and Backspace from xterm behind telnet
constexpr const char* kBackspace = "\x7f";

// SyncTERM under DoorWay sends NUL and the scan code for every extended
// key: the fields edit, the bars and check lists move as from a PC's keys.
TEST(DoorBoard, ACtermCallersDoorwayKeysEditAndMove) {
  Board board;
  Caller& caller = board.caller();
  TypeUpToTheRoleMenu(caller, [&] {
    caller.type("xightjr");
    caller.key(kLeft);
    caller.type("a");
    caller.key(kHome);
    caller.key(kDel);
    caller.type("N\r");
  });
  TypeAnsiArtist(caller);
  TypeMusicianToTheEnd(caller);
  EXPECT_EQ(board.waitExit(), 0) << board.errors();
  EXPECT_EQ(file_test::ReadBytes(board.run() + "/QX-JIX.APP"), Golden("worked_example.APP"));
  EXPECT_EQ(caller.csiKeys(), 0);
  EXPECT_GT(caller.doorwayKeys(), 0);
}

// An xterm behind the Linux telnet client (or PuTTY) sends DEL for
// Backspace, and UTF-8 for what is typed beyond ASCII.
TEST(DoorBoard, AnXtermCallerBehindTelnetTypesBackspaceAndUtf8) {
  Board board;
  Caller& caller = board.caller();
  caller.answerAsXterm();
  TypeUpToTheRoleMenu(caller, [&] {
    caller.type("Nightjaxrz");
    caller.key(kBackspace);
    caller.key(kLeft);
    caller.key(kBackspace);
    caller.type("\r");
  });
  TypeAnsiArtist(caller);
  TypeMusicianToTheEnd(caller);
  EXPECT_EQ(board.waitExit(), 0) << board.errors();
  EXPECT_EQ(file_test::ReadBytes(board.run() + "/QX-JIX.APP"), Golden("worked_example.APP"));
  EXPECT_EQ(caller.doorwayKeys(), 0);
  EXPECT_GT(caller.csiKeys(), 0);
  EXPECT_EQ(caller.received().find("\x1b[=255h"), std::string::npos) << "no DoorWay for xterm";

  Board utf8;
  utf8.caller().answerAsXterm();
  ASSERT_TRUE(utf8.caller().waitFor("Coded by Vorlen"));
  utf8.caller().type("x");
  ASSERT_TRUE(utf8.caller().waitFor("(CR/Quits)"));
  utf8.caller().type("QX\r");
  utf8.caller().key(
      "Zo\xc3\xab \xc3\x91"
      "and\xc3\xba \xc2\xa3\xc2\xbd");
  EXPECT_TRUE(
      utf8.caller().waitFor("Zo\x89 \xa5"
                            "and\xa3 \x9c\xab"));
}

TEST(DoorBoard, AHangUpInACheckListKeepsTheFinishedSections) {
  Board board({.inbox = true});
  Caller& caller = board.caller();
  TypeUpToTheRoleMenu(caller);
  TypeAnsiArtist(caller);
  ASSERT_TRUE(caller.waitFor("Exit Generator"));
  caller.type("\r");
  ASSERT_TRUE(caller.waitFor("Hit Space Bar on what"));
  caller.hangUp();
  EXPECT_EQ(board.waitExit(), 255);
  // Delivered into the board's inbox, with a record that names the caller:
  // the board's handle and node, and where the telnet socket came from.
  std::vector<std::string> records = board.records();
  ASSERT_EQ(records.size(), 1u);
  const std::string client = "\nclient_address = 127.0.0.1\nclient_port = " + board.callerPort() + "\n";
  EXPECT_NE(records[0].find(client), std::string::npos) << client << " in\n" << records[0];
  // The caller's terminal is the one its client named, not the board's TERM.
  for (const char* line :
       {"\nterm = syncterm\n", "\nended = hang-up\n", "\nexit_code = 255\n", "\ncolour_mode = cp437\n",
        "\ndoor_handle = Nightjar\n", "\ndoor_node = 3\n", "\nfile = QX-JIX.APP\n"}) {
    EXPECT_NE(records[0].find(line), std::string::npos) << line << " in\n" << records[0];
  }
  EXPECT_EQ(board.delivered("QX-JIX.APP"), UpToTheAnsiSection());
}

// A caller that sends negotiations and never reads what comes back (each
// DO or DONT ECHO changes the option, so each has its reply) cannot make the
// door keep what it could not send: once its queue for the link is full the
// door stops reading, and the caller's sending stalls when the sockets'
// buffers are full. Hanging up then ends the run as a hang-up, with the
// finished section delivered.
TEST(DoorBoard, ACallerThatSendsAndNeverReadsCannotGrowTheDoor) {
  Board board({.inbox = true});
  Caller& caller = board.caller();
  TypeUpToTheRoleMenu(caller);
  TypeAnsiArtist(caller);
  ASSERT_TRUE(caller.waitFor("Exit Generator"));
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::size_t sent = caller.floodUntilStalled(Bytes({IAC, DO, ECHO, IAC, DONT, ECHO}), 128 * kMiB);
  // What the door read is at most what it queued and the kernel buffers on
  // the way (a few MiB each way on loopback).
  EXPECT_LT(sent, 48 * kMiB);
  caller.hangUp();
  EXPECT_EQ(board.waitExit(), 255) << board.errors();
  std::vector<std::string> records = board.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("\nended = hang-up\n"), std::string::npos) << records[0];
  EXPECT_EQ(board.delivered("QX-JIX.APP"), UpToTheAnsiSection());
}

// The window the caller's client tells (NAWS) is the one drawn on: the
// screen centred in a larger one, a notice in one too small.
TEST(DoorBoard, TheCallersWindowSizeComesFromNaws) {
  {
    Board board({.columns = 100, .rows = 30});
    Caller& caller = board.caller();
    ASSERT_TRUE(caller.waitFor("Application Generator v2.0 / Coded by Vorlen"));
    const CtermScreen& screen = caller.screen();
    for (int row = 1; row <= 30; ++row) {
      const std::string text = screen.text(row);
      EXPECT_EQ(text.substr(0, 10) + text.substr(90), std::string(20, ' ')) << "row " << row;
      if (row < 3 || row > 27) {
        EXPECT_EQ(text, std::string(100, ' ')) << "row " << row;
      }
    }
    // The title art's first row stands on row 3 from column 11.
    std::string firstRow;
    for (int column = 0; column < 80; ++column) {
      std::uint8_t byte = art::TitleImage[static_cast<std::size_t>(column) * 2];
      std::uint8_t attr = art::TitleImage[static_cast<std::size_t>(column) * 2 + 1];
      bool hidden = (attr & 0x0F) == ((attr >> 4) & 0x07) || pc::cp437::glyph(byte) == U' ';
      firstRow += hidden ? ' ' : static_cast<char>(byte);
    }
    EXPECT_EQ(screen.text(3).substr(10, 80), firstRow);
    caller.type("x");
    ASSERT_TRUE(caller.waitFor("(CR/Quits)"));
    caller.type("\r");
    EXPECT_EQ(board.waitExit(), 0);
  }
  Board small({.columns = 70, .rows = 20});
  ASSERT_TRUE(small.caller().waitFor("jixgen needs a terminal of at least 80 x 24 (this one is 70 x 20)"));
  small.caller().hangUp();
  EXPECT_EQ(small.waitExit(), 255);
}

// The reason a run ended is the caller's to read too: on the screen the
// board is about to clear, in code page 437, until a key (or a while).
TEST(DoorBoard, NoMinutesLeftEndsTheRunAtOnceAndTheCallerIsToldWhy) {
  Board board({.minutes = "0"});
  const std::string why = "the time left for this call (0 minutes) ran out, so the run was ended";
  EXPECT_TRUE(board.caller().waitFor(why));
  board.caller().type("x");
  EXPECT_EQ(board.waitExit(), 255);
  EXPECT_EQ(board.errors(), "jixgen: " + why + "\njixgen: stopped; nothing was written\n");
  EXPECT_TRUE(fs::is_empty(board.run()));
}

TEST(DoorBoard, AnIdleCallerIsToldWhyTheRunEnded) {
  Board board({.inbox = true, .settings = "idle_timeout = 1\n"});
  Caller& caller = board.caller();
  TypeUpToTheRoleMenu(caller);
  TypeAnsiArtist(caller);
  ASSERT_TRUE(caller.waitFor("no key for 1 second (idle_timeout), so the run was ended"));
  // The receipt names the run as the inbox keeps it, and no path.
  ASSERT_TRUE(caller.waitFor("stopped; QX-JIX.APP (reference "));
  EXPECT_EQ(caller.text().find(board.run()), std::string::npos);
  EXPECT_EQ(board.waitExit(), 255);
  EXPECT_EQ(board.records().size(), 1u);
}

// A caller whose telnet client sends an arrow's ESC and the rest in two
// segments, 40 ms apart (Nagle waits for the ACK of the first), gets the
// arrow, not a lone Esc that would quit at the initials.
TEST(DoorBoard, AnArrowSplitByTheCallersNagleIsNoEsc) {
  Board board;
  Caller& caller = board.caller();
  caller.answerAsXterm();
  ASSERT_TRUE(caller.waitFor("Coded by Vorlen"));
  caller.type("x");
  ASSERT_TRUE(caller.waitFor("File will be created in current directory."));
  caller.send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  caller.key("[D");  // Left
  caller.type("QX\r");
  EXPECT_TRUE(caller.waitFor("Alias"));
}

// The door asks what the caller's terminal is at the start; a terminal
// whose answers come late (a slow link, a board that relays them late)
// or never holds no key's echo meanwhile, and once they come the screen is
// drawn for what it said.
TEST(DoorBoard, KeysEchoWhileTheTerminalsAnswersAreStillToCome) {
  for (bool xterm : {false, true}) {
    SCOPED_TRACE(xterm ? "an xterm behind telnet" : "CTerm");
    Board board;
    Caller& caller = board.caller();
    if (xterm) caller.answerAsXterm();
    caller.holdAnswers();
    ASSERT_TRUE(caller.pumpUntil([&] { return caller.answersHeld(); }, 30000)) << "the door asked";
    // At once, and well inside the longest wait for an answer: the key
    // that stops the title, then one for the initials.
    caller.type("xQ");
    EXPECT_TRUE(caller.pumpUntil([&] { return caller.screen().cell(18, 10).byte == 'Q'; }, 1000))
        << "the echo waited for the answers; the screen:\n"
        << caller.text();
    caller.releaseAnswers();
    if (!xterm) {
      EXPECT_TRUE(caller.pumpUntil([&] { return caller.screen().doorway(); }, 30000))
          << "CTerm answered: DoorWay";
    }
    caller.type("X");
    EXPECT_TRUE(caller.pumpUntil([&] { return caller.screen().cell(18, 11).byte == 'X'; }, 30000));
    caller.type("\r");
    EXPECT_TRUE(caller.waitFor("Alias"));
  }
}

// ENiGMA's io: socket: the door connects to a port the board opened and
// relays; nothing of telnet goes over it, and the board's loopback port is
// no caller's address.
TEST(DoorBoard, APlainConnectionToTheBoardSpeaksNoTelnet) {
  Board board({.inbox = true, .plain = true});
  Caller& caller = board.caller();
  TypeUpToTheRoleMenu(caller);
  TypeAnsiArtist(caller);
  ASSERT_TRUE(caller.waitFor("Exit Generator"));
  caller.hangUp();
  EXPECT_EQ(board.waitExit(), 255);
  EXPECT_EQ(caller.received().find('\xff'), std::string::npos) << "no IAC";
  EXPECT_EQ(caller.nawsAsked(), 0);
  std::vector<std::string> records = board.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("client_address"), std::string::npos) << records[0];
  EXPECT_NE(records[0].find("\nended = hang-up\n"), std::string::npos) << records[0];
  // No telnet to name the terminal: its answer says CTerm.
  EXPECT_NE(records[0].find("\nterm = cterm\n"), std::string::npos) << records[0];
}

TEST(DoorBoard, AnAsciiCallerIsToldInOneLine) {
  Board board({.emulation = "0"});
  EXPECT_EQ(board.waitExit(), 1);
  EXPECT_EQ(board.caller().received(),
            "jixgen needs an ANSI terminal: switch your terminal to ANSI and call again.\r\n");
  EXPECT_NE(board.log().find("]: refused: the caller's terminal takes no ANSI"), std::string::npos)
      << board.log();
}

// Comm type 0 and DOOR.SYS: the board runs the door on a pseudo-terminal
// and leaves TERM unset; the caller's terminal is CTerm all the same. So
// with comm type 2 and handle -1, as a board that runs every door on
// standard I/O writes it, with a warning in jixgen's log. Comm type 1: the
// terminal is the serial port whose descriptor line 2 names (SERIAL in the
// text), standard input and output elsewhere.
TEST(DoorBoard, OnATerminalOrSerialPortTheDoorDrawsForCtermToo) {
  struct Case {
    const char* name;
    std::string text;
    std::string logged = {};
  } cases[] = {
      {"door32.sys",
       "0\r\n0\r\n115200\r\nTest Board 1.0\r\n7\r\nPat Example\r\nNightjar\r\n50\r\n30\r\n1\r\n3\r\n"},
      {"door32.sys",
       "2\r\n-1\r\n57600\r\nTest Board 1.0\r\n7\r\nPat Example\r\nNightjar\r\n50\r\n546\r\n1\r\n3\r\n",
       "door32.sys:2: comm handle -1 names no open descriptor; the caller is taken to be on standard input "
       "and output"},
      // Mystic on Unix: handle 1, its doors' standard output.
      {"door32.sys",
       "2\r\n1\r\n38400\r\nTest Board 1.0\r\n7\r\nPat Example\r\nNightjar\r\n50\r\n30\r\n1\r\n3\r\n"},
      {"door32.sys",
       "1\r\nSERIAL\r\n115200\r\nTest Board 1.0\r\n7\r\nPat Example\r\nNightjar\r\n50\r\n30\r\n1\r\n3\r\n"},
      {"DOOR.SYS",
       [] {
         std::string text;
         for (int line = 1; line <= 52; ++line) {
           text += line == 1    ? "COM0:"
                   : line == 4  ? "3"
                   : line == 19 ? "30"
                   : line == 20 ? "GR"
                   : line == 36 ? "Nightjar"
                                : "";
           text += "\r\n";
         }
         return text;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 1) + " " + c.name);
    file_test::ScratchFolder scratch;
    const std::string drop = scratch.path() + "/" + c.name;
    const std::string config = scratch.path() + "/jixgen.conf", log = scratch.path() + "/jixgen.log";
    file_test::WriteBytes(config, "board_name = The Ember Vault\nlog = " + log + "\n");
    terminal_test::Pty pty(80, 25);
    ASSERT_TRUE(pty.ok());
    CtermScreen screen;
    pty.answerWith([&screen](std::string_view bytes) {
      screen.feed(bytes);
      return screen.takeAnswers();
    });
    pty.spawn([&] {
      std::string text = c.text;
      if (std::size_t at = text.find("SERIAL"); at != std::string::npos) {
        // The port on a descriptor of its own; standard I/O is no terminal.
        text.replace(at, 6, std::to_string(::dup(0)));
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
      }
      file_test::WriteBytes(drop, text);
      ::unsetenv("TERM");
      // The caller is known by the socket alone.
      ::unsetenv("SSH_CONNECTION");
      ::setenv("JIXGEN_PACE", "0", 1);
      ::setenv("JIXGEN_CONFIG", config.c_str(), 1);
      ::execl(JIXGEN_BINARY, "jixgen", "--door", drop.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    });
    ASSERT_TRUE(pty.readUntil("Coded by Vorlen"));
    pty.write("x");
    ASSERT_TRUE(pty.readUntil("(CR/Quits)"));
    pty.write("\r");
    std::optional<int> status = pty.waitExit(30000);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(pty.output().find("\xe2\x96"), std::string::npos) << "code page 437, not UTF-8";
    EXPECT_NE(pty.output().find("\x1b[=255h"), std::string::npos) << "CTerm answered: DoorWay";
    EXPECT_EQ(screen.scrolls(), 0);
    EXPECT_EQ(screen.lastCellWrapWrites(), 0);
    EXPECT_TRUE(screen.autowrap());
    EXPECT_EQ(screen.text(1), std::string(80, ' '));
    if (!c.logged.empty()) {
      EXPECT_NE(file_test::ReadBytes(log).find(c.logged), std::string::npos) << file_test::ReadBytes(log);
    }
  }
}

// Turned away before anything is drawn: one line on standard error, exit
// code 1 and the refusal in jixgen's log, where the sysop looks.
TEST(DoorBoard, ADropFileThatCannotBeUsedStopsWithOneLine) {
  file_test::ScratchFolder scratch;
  const std::string log = scratch.path() + "/jixgen.log", config = scratch.path() + "/jixgen.conf";
  file_test::WriteBytes(config, "log = " + log + "\n");
  // A socket the board listens on is no caller's connection.
  const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  auto door32 = [](const std::string& comm, const std::string& handle) {
    return comm + "\r\n" + handle + "\r\n0\r\nB\r\n1\r\nA\r\nB\r\n1\r\n5\r\n1\r\n1\r\n";
  };
  struct Case {
    std::string name, text, fault;
  } cases[] = {
      {"door32.sys", "", "door32.sys: cannot read it: No such file or directory"},
      {"DOOR32.SYS", door32("2", "9999"),
       "DOOR32.SYS:2: comm handle 9999 is not an open descriptor, and standard input and output are no "
       "terminal or pipe"},
      {"door32.sys", door32("2", "-1"),
       "door32.sys:2: comm handle -1 is not an open descriptor, and standard input and output are no "
       "terminal "
       "or pipe"},
      {"door32.sys", "2\r\n7\r\n", "door32.sys:3: the file ends after line 2; a DOOR32.SYS has 11 lines"},
      {"door32.sys", door32("2", std::to_string(listening)),
       "door32.sys:2: comm handle " + std::to_string(listening) +
           " is a listening socket, not a caller's connection"},
      {"door32.sys", "FIFO", "door32.sys: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string drop = scratch.path() + "/" + c.name;
    fs::remove(scratch.path() + "/door32.sys");
    fs::remove(scratch.path() + "/DOOR32.SYS");
    if (c.text == "FIFO") {
      ASSERT_EQ(::mkfifo(drop.c_str(), 0600), 0);
    } else if (!c.text.empty()) {
      file_test::WriteBytes(drop, c.text);
    }
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(scratch.path().c_str()) != 0) ::_exit(126);
      ::dup2(err[1], 2);
      // Standard I/O reaches nobody.
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::setenv("JIXGEN_CONFIG", config.c_str(), 1);
      ::execl(JIXGEN_BINARY, "jixgen", "--door", c.name.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    std::string said;
    char block[512];
    for (ssize_t n; (n = ::read(err[0], block, sizeof block)) > 0;)
      said.append(block, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, "jixgen: " + c.fault + "\n");
    EXPECT_NE(file_test::ReadBytes(log).find("]: refused: " + c.fault + " ("), std::string::npos)
        << file_test::ReadBytes(log);
  }
  ::close(listening);
}

}  // namespace
