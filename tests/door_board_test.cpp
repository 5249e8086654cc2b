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
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
constexpr unsigned char ECHO = 1, NAWS = 31;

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
  const std::string& received() const { return received_; }
  int nawsAsked() const { return nawsAsked_; }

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
      if (!answers.empty()) send(answers);
    } while (std::chrono::steady_clock::now() < until);
  }

  std::string row(int r) const { return screen_.text(r); }
  std::string text() const {
    std::string all;
    for (int r = 1; r <= screen_.rows(); ++r) all += row(r) + "\n";
    return all;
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
  void key(const std::string& bytes) {
    // Enter goes as CR NUL, as telnet clients send a bare CR.
    std::string sent;
    for (char c : bytes) {
      sent += c;
      if (c == '\r') sent += '\0';
    }
    send(sent);
    pump(3);
  }
  void send(const std::string& bytes) {
    if (fd_ < 0) return;
    std::string escaped;
    for (char c : bytes) {
      escaped += c;
      if (static_cast<unsigned char>(c) == IAC) escaped += c;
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
        if (b == SE && last_ == IAC) state_ = 0;
        last_ = b;
        return;
    }
  }

  int fd_;
  bool closed_ = false;
  CtermScreen screen_;
  std::string received_;
  int state_ = 0, nawsAsked_ = 0;
  unsigned char verb_ = 0, last_ = 0;
};

// The board: a folder for its node (the drop file) and one for the run,
// the listening socket, the door it started.
class Board {
 public:
  // door32 lines 9 (minutes left) and 10 (emulation) may be changed.
  // With inbox, the runs go into a maildir inbox of the board's.
  explicit Board(const std::string& minutes = "30", const std::string& emulation = "1", bool inbox = false,
                 int columns = 80, int rows = 25) {
    node_ = scratch_.path() + "/node1";
    run_ = scratch_.path() + "/run";
    fs::create_directory(node_);
    fs::create_directory(run_);
    config_ = scratch_.path() + "/jixgen.conf";
    inbox_ = scratch_.path() + "/inbox";
    fs::create_directory(inbox_);
    file_test::WriteBytes(
        config_, "board_name = The Ember Vault\nboard_phone = +1 555-010-0142\nguest_password = WYV\n" +
                     (inbox ? "inbox = " + inbox_ + "\nlog = off\n" : std::string()));
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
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
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "cannot call the board";
      return;
    }
    sockaddr_in from{};
    length = sizeof from;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&from), &length);
    callerPort_ = std::to_string(ntohs(from.sin_port));
    caller_ = std::make_unique<Caller>(client, columns, rows);
    // Without SOCK_CLOEXEC: the door inherits the caller's socket.
    int line = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    // The board's own negotiation, before it hands the caller over.
    const std::string hello = Bytes({IAC, WILL, ECHO});
    [[maybe_unused]] ssize_t n = ::send(line, hello.data(), hello.size(), MSG_NOSIGNAL);
    caller_->pump(50);
    file_test::WriteBytes(node_ + "/door32.sys", "2\r\n" + std::to_string(line) +
                                                     "\r\n115200\r\nTest Board 1.0\r\n7\r\nPat Example\r\n"
                                                     "Nightjar\r\n50\r\n" +
                                                     minutes + "\r\n" + emulation + "\r\n3\r\n");
    errors_ = scratch_.path() + "/stderr";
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
      ::execl(JIXGEN_BINARY, "jixgen", "--door", drop.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(line);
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
  std::string node_, run_, config_, errors_, inbox_, callerPort_;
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

TEST(DoorBoard, AHangUpInACheckListKeepsTheFinishedSections) {
  Board board("30", "1", true);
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
  for (const char* line : {"\nended = hang-up\n", "\nexit_code = 255\n", "\ncolour_mode = cp437\n",
                           "\ndoor_handle = Nightjar\n", "\ndoor_node = 3\n", "\nfile = QX-JIX.APP\n"}) {
    EXPECT_NE(records[0].find(line), std::string::npos) << line << " in\n" << records[0];
  }
  EXPECT_EQ(board.delivered("QX-JIX.APP"), UpToTheAnsiSection());
}

// The window the caller's client tells (NAWS) is the one drawn on: the
// screen centred in a larger one, a notice in one too small.
TEST(DoorBoard, TheCallersWindowSizeComesFromNaws) {
  {
    Board board("30", "1", false, 100, 30);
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
  Board small("30", "1", false, 70, 20);
  ASSERT_TRUE(small.caller().waitFor("jixgen needs a terminal of at least 80 x 24 (this one is 70 x 20)"));
  small.caller().hangUp();
  EXPECT_EQ(small.waitExit(), 255);
}

TEST(DoorBoard, NoMinutesLeftEndsTheRunAtOnce) {
  Board board("0");
  EXPECT_EQ(board.waitExit(), 255);
  EXPECT_EQ(board.errors(),
            "jixgen: the time left for this call (0 minutes) ran out, so the run was ended\n"
            "jixgen: stopped; nothing was written\n");
  EXPECT_TRUE(fs::is_empty(board.run()));
}

TEST(DoorBoard, AnAsciiCallerIsToldInOneLine) {
  Board board("30", "0");
  EXPECT_EQ(board.waitExit(), 1);
  EXPECT_EQ(board.caller().received(),
            "jixgen needs an ANSI terminal: switch your terminal to ANSI and call again.\r\n");
}

// Comm type 0 and DOOR.SYS: the board runs the door on a pseudo-terminal
// and leaves TERM unset; the caller's terminal is CTerm all the same. Comm
// type 1: the terminal is the serial port whose descriptor line 2 names
// (SERIAL in the text), standard input and output elsewhere.
TEST(DoorBoard, OnATerminalOrSerialPortTheDoorDrawsForCtermToo) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"door32.sys",
       "0\r\n0\r\n115200\r\nTest Board 1.0\r\n7\r\nPat Example\r\nNightjar\r\n50\r\n30\r\n1\r\n3\r\n"},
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
    const std::string config = scratch.path() + "/jixgen.conf";
    file_test::WriteBytes(config, "board_name = The Ember Vault\n");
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
  }
}

TEST(DoorBoard, ADropFileThatCannotBeUsedStopsWithOneLine) {
  file_test::ScratchFolder scratch;
  struct Case {
    std::string name, text, fault;
  } cases[] = {
      {"door32.sys", "", "door32.sys: cannot read it: No such file or directory"},
      {"DOOR32.SYS", "2\r\n9999\r\n0\r\nB\r\n1\r\nA\r\nB\r\n1\r\n5\r\n1\r\n1\r\n",
       "DOOR32.SYS:2: comm handle 9999 is not an open descriptor"},
      {"door32.sys", "2\r\n7\r\n", "door32.sys:3: the file ends after line 2; a DOOR32.SYS has 11 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    fs::remove(scratch.path() + "/door32.sys");
    fs::remove(scratch.path() + "/DOOR32.SYS");
    if (!c.text.empty()) file_test::WriteBytes(scratch.path() + "/" + c.name, c.text);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(err[1], 2);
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
  }
}

}  // namespace
