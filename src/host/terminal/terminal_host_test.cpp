#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "support/terminal_screen.h"

namespace host::terminal {
namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr double kSlowBuild = 10;
#else
constexpr double kSlowBuild = 1;
#endif

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal whose far end we hold: what a program writes comes out
// of master, what we write to master is typed.
struct Pty : terminal_test::Pty {
  Pty(int columns, int rows) : terminal_test::Pty(columns, rows) { EXPECT_TRUE(ok()); }
  void type(std::string_view s) const { EXPECT_TRUE(write(s)); }
  // What the terminal answers when asked for its colours after a suspend
  // (typed while the program is stopped): empty for nothing.
  std::string coloursOnResume;
};

struct Ending {
  int exitCode;  // -1: killed by the signal
  int signal;
  std::string after;  // what the program writes once the terminal is given back
};

// A program on the host, and the key that ends it from anywhere.
struct Program {
  const char* path;
  std::string finish;
  Ending finished;
  bool isDemo;
  // What follows a stop's "^C" line (jixgen says that nothing was written).
  std::string stopped = {};
};

struct Lifecycle {
  const char* name;
  std::function<void(Pty&, pid_t, const Program&)> act;
  std::optional<Ending> ending;  // none: ended by the program's finishing key
  bool demoOnly = false;
  // Run by a shell with job control, so that the program can be stopped;
  // the act is given the program's pid.
  bool jobControl = false;
};

const std::string kEnter = "\x1b[?1049h", kLeave = "\x1b[?1049l";

// Waits up to 10 s for pid to be stopped.
bool awaitStop(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (int waited = 0; waited < 10000; waited += 10) {
    char state = 0;
    if (std::FILE* f = std::fopen(stat.c_str(), "r")) {
      // pid (name) state ...: the name may hold anything but ends at the last ')'.
      char buf[512] = {};
      std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      std::fclose(f);
      const char* close = std::strrchr(buf, ')');
      if (close && close + 2 < buf + n) state = close[2];
    }
    if (state == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

const Lifecycle kLifecycles[] = {
    {"normal end", [](Pty& p, pid_t, const Program& prog) { p.type(prog.finish); }, std::nullopt, true},
    {"run-time error", [](Pty& p, pid_t, const Program&) { p.type("e"); },
     Ending{101, 0, "Runtime error 101 at 0000:0000.\r\n"}, true},
    {"interrupt key", [](Pty& p, pid_t, const Program&) { p.type("\x03"); }, Ending{255, 0, "^C\r\n"}},
    {"SIGTERM", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGTERM); }, Ending{255, 0, "^C\r\n"}},
    {"SIGHUP", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGHUP); }, Ending{255, 0, ""}},
    {"SIGQUIT", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGQUIT); }, Ending{255, 0, "^C\r\n"}},
    {"SIGSEGV", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGSEGV); }, Ending{-1, SIGSEGV, ""}},
    // Every other signal whose default ends the program dies by it too,
    // once the terminal is given back.
    {"SIGUSR1", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGUSR1); }, Ending{-1, SIGUSR1, ""}},
    {"SIGUSR2", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGUSR2); }, Ending{-1, SIGUSR2, ""}},
    {"SIGALRM", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGALRM); }, Ending{-1, SIGALRM, ""}},
    {"SIGVTALRM", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGVTALRM); }, Ending{-1, SIGVTALRM, ""}},
    {"SIGPROF", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGPROF); }, Ending{-1, SIGPROF, ""}},
    {"SIGXCPU", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGXCPU); }, Ending{-1, SIGXCPU, ""}},
    {"SIGPIPE", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGPIPE); }, Ending{-1, SIGPIPE, ""}},
    {"SIGIO", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGIO); }, Ending{-1, SIGIO, ""}},
    {"SIGSYS", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGSYS); }, Ending{-1, SIGSYS, ""}},
    {"SIGRTMIN+3", [](Pty&, pid_t pid, const Program&) { kill(pid, SIGRTMIN + 3); },
     Ending{-1, SIGRTMIN + 3, ""}},
    {"suspend and resume",
     [](Pty& p, pid_t pid, const Program& prog) {
       std::size_t mark = p.output().size();
       p.type("\x1a");  // Ctrl+Z
       ASSERT_TRUE(p.readUntil(kLeave, mark));
       ASSERT_TRUE(awaitStop(pid));
       p.drain(0);
       mark = p.output().size();
       p.type(p.coloursOnResume);
       kill(pid, SIGCONT);
       ASSERT_TRUE(p.readUntil(kEnter, mark));
       ASSERT_TRUE(p.readUntil("\x1b[?2026l", p.output().find(kEnter, mark)));  // drawn whole again
       p.type(prog.finish);
     },
     std::nullopt, false, true},
    {"resize to 40 x 10 and back",
     [](Pty& p, pid_t, const Program& prog) {
       std::size_t mark = p.output().size();
       p.resize(40, 10);
       ASSERT_TRUE(p.readUntil("(this one is 40 x 10)", mark));
       mark = p.output().size();
       if (prog.isDemo) p.type("x");  // typed at a screen nobody sees: thrown away
       p.drain(50);
       p.resize(100, 30);
       ASSERT_TRUE(p.readUntil("\x1b[2J", mark));  // the whole screen again
       if (prog.isDemo) {
         // The demo shows the last key's code: x would change it to 78.
         ASSERT_TRUE(p.readUntil("\x1b[?2026l", p.output().find("\x1b[2J", mark)));
         const std::size_t redrawn = p.output().size();
         p.drain(200);
         EXPECT_EQ(p.output().find("78", redrawn), std::string::npos);
         p.type("y");
         ASSERT_TRUE(p.readUntil("79", redrawn));  // a key typed since comes
       }
       p.type(prog.finish);
     },
     std::nullopt},
    {"interrupt key at the notice that the window is too small",
     [](Pty& p, pid_t, const Program&) {
       std::size_t mark = p.output().size();
       p.resize(40, 10);
       ASSERT_TRUE(p.readUntil("(this one is 40 x 10)", mark));
       p.type("\x03");
     },
     Ending{255, 0, "^C\r\n"}},
};

// The colours a terminal answers with (shades from base on), and what puts
// them back.
std::string paletteAnswers(int base = 10, bool withDa1 = true) {
  std::string s;
  for (int i = 0; i < 16; ++i)
    s += "\x1b]4;" + std::to_string(i) + ";rgb:" + std::to_string(base + i) + "/20/30\x1b\\";
  return withDa1 ? s + "\x1b[?62c" : s;
}
std::array<std::optional<std::string>, 16> answeredColours(int base = 10) {
  std::array<std::optional<std::string>, 16> a;
  for (int i = 0; i < 16; ++i) a[i] = "rgb:" + std::to_string(base + i) + "/20/30";
  return a;
}

// Typing on pty reaches the program as it is, as with a terminal in raw mode.
void typeRaw(const Pty& pty) {
  termios t{};
  tcgetattr(pty.slave(), &t);
  t.c_lflag &= ~(ECHO | ICANON);
  tcsetattr(pty.slave(), TCSANOW, &t);
}

// Starts path on pty as its controlling terminal, in dir, as an xterm that
// claims 256 colours. With job control, a small shell of our own starts it
// in a process group of its own in the foreground, waits while it is
// stopped, and ends as it ended.
pid_t spawnOn(Pty& pty, const char* path, const char* dir, bool jobControl = false) {
  return pty.spawn(
      [&] {
        if (chdir(dir) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        pid_t program = jobControl ? fork() : 0;
        if (program == 0) {
          if (jobControl) {
            signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
            setpgid(0, 0);
            tcsetpgrp(0, getpid());
            signal(SIGTTOU, SIG_DFL);
          }
          execl(path, path, static_cast<char*>(nullptr));
          _exit(127);
        }
        int status = 0;
        while (waitpid(program, &status, WUNTRACED) == program && WIFSTOPPED(status)) {
        }
        if (WIFSIGNALED(status)) {
          signal(WTERMSIG(status), SIG_DFL);
          raise(WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
      },
      /*keepSlave=*/true);
}

// The pid of the program in the foreground of pty.
pid_t foreground(const Pty& pty) { return tcgetpgrp(pty.master()); }

// Reads pty until its program ends; its wait status, or nothing when it
// did not end within 10 s.
std::optional<int> awaitEnd(Pty& pty) { return pty.waitExit(10000); }

void runLifecycle(const Program& program, const Lifecycle& c, bool answering) {
  const Ending& ending = c.ending ? *c.ending : program.finished;
  Pty pty(100, 30);
  if (answering) {
    // The answers wait in the input, as from a terminal that answers at once.
    typeRaw(pty);
    pty.type(paletteAnswers());
    pty.coloursOnResume = paletteAnswers();
  }
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  char dir[] = "/tmp/jixgen-lifecycle-XXXXXX";  // the program may write its file here
  ASSERT_NE(mkdtemp(dir), nullptr);
  pid_t pid = spawnOn(pty, program.path, dir, c.jobControl);
  ASSERT_GE(pid, 0);
  ASSERT_TRUE(pty.readUntil("\x1b[?2026l")) << pty.output();  // the first frame
  c.act(pty, c.jobControl ? foreground(pty) : pid, program);
  std::optional<int> ended = awaitEnd(pty);
  ASSERT_TRUE(ended) << "the program did not end";
  int status = *ended;
  std::filesystem::remove_all(dir);

  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_TRUE(sameSettings(before, after));
  if (ending.exitCode >= 0) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ending.exitCode);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), ending.signal);
  }
  // The alternate screen was left and the cursor shown, last of all.
  std::size_t left = pty.output().rfind(kLeave);
  ASSERT_NE(left, std::string::npos);
  EXPECT_GT(left, pty.output().rfind(kEnter));
  EXPECT_GT(pty.output().rfind("\x1b[?25h"), pty.output().rfind("\x1b[?25l"));
  // The text's own line ends reach the terminal as they are, with no
  // return added.
  const bool stopped = ending.exitCode == 255 && !ending.after.empty();
  EXPECT_EQ(pty.output().substr(left),
            kLeave + "\x1b[?25h" + ending.after + (stopped ? program.stopped : ""));
  if (answering) {
    // Palette mode was taken, and the last colours set are the terminal's own.
    const std::string restore = vt::Renderer::paletteRestore(answeredColours(), false);
    EXPECT_NE(pty.output().find("\x1b]4;0;rgb:00/00/00"), std::string::npos);
    std::size_t last = pty.output().rfind("\x1b]4;");
    EXPECT_EQ(last, pty.output().rfind(restore));
    EXPECT_LT(last, left);
    EXPECT_EQ(pty.output().find("\x1b]104"), std::string::npos);
  } else {
    EXPECT_EQ(pty.output().find("\x1b]4;0;rgb"), std::string::npos);  // palette mode only when answered
  }
}

void runLifecycles(const Program& program) {
  for (bool answering : {false, true}) {
    for (const Lifecycle& c : kLifecycles) {
      if (c.demoOnly && !program.isDemo) continue;
      SCOPED_TRACE(std::string(program.path) + ": " + c.name + (answering ? ", colours answered" : ""));
      runLifecycle(program, c, answering);
    }
  }
}

TEST(TerminalHostTest, LifecycleGivesTheTerminalBack) {
  runLifecycles({TERM_DEMO_BINARY, "q", {0, 0, ""}, true});
}

#ifdef JIXGEN_BINARY
TEST(TerminalHostTest, LifecycleOfTheProgramGivesTheTerminalBack) {
  runLifecycles(
      {JIXGEN_BINARY, "\x03", {255, 0, "^C\r\n"}, false, "jixgen: stopped; nothing was written\r\n"});
}
#endif

// After a suspend the terminal's colours are asked for again: the user may
// have changed them meanwhile, or the program may be resumed on a terminal
// that answers otherwise, or not at all. What the terminal then answers
// decides the drawing and what the end puts back.
TEST(TerminalHostTest, ResumeAsksForTheColoursAgain) {
  struct Case {
    const char* name;
    bool answersAtStart, answersOnResume;
  };
  const Case cases[] = {
      {"colours changed while suspended", true, true},
      {"silent on resume", true, false},
      {"answering only on resume", false, true},
  };
  const std::string before = vt::Renderer::paletteRestore(answeredColours(10), false);
  const std::string after = vt::Renderer::paletteRestore(answeredColours(40), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty(100, 30);
    typeRaw(pty);
    if (c.answersAtStart) pty.type(paletteAnswers(10));
    char dir[] = "/tmp/jixgen-resume-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    pid_t shell = spawnOn(pty, TERM_DEMO_BINARY, dir, true);
    ASSERT_GE(shell, 0);
    ASSERT_TRUE(pty.readUntil("\x1b[?2026l")) << pty.output();
    const pid_t pid = foreground(pty);
    pty.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(pty.readUntil(kLeave));
    ASSERT_TRUE(awaitStop(pid));
    pty.drain(0);
    const std::size_t resumed = pty.output().size();
    // The terminal's new colours wait in the input.
    if (c.answersOnResume) pty.type(paletteAnswers(40));
    kill(pid, SIGCONT);
    ASSERT_TRUE(pty.readUntil(kEnter, resumed));
    ASSERT_TRUE(pty.readUntil("\x1b[?2026l", pty.output().find(kEnter, resumed)));  // drawn whole again
    std::string frame = pty.output().substr(resumed);
    EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
    if (c.answersOnResume) {
      EXPECT_NE(frame.find("\x1b]4;0;rgb:00/00/00"), std::string::npos);  // the DAC, in the palette
      EXPECT_EQ(frame.find("38;5;"), std::string::npos);
    } else {
      EXPECT_EQ(frame.find("rgb:"), std::string::npos);
      EXPECT_NE(frame.find("38;5;"), std::string::npos);  // drawn as on a silent terminal
    }
    pty.type("q");
    std::optional<int> ended = awaitEnd(pty);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
    // The suspend put back what the start was told; the end what the resume was.
    if (c.answersAtStart) {
      EXPECT_LT(pty.output().rfind(before), resumed);
    } else {
      EXPECT_EQ(pty.output().find(before), std::string::npos);
    }
    std::string tail = pty.output().substr(resumed);
    std::size_t left = tail.rfind(kLeave);
    ASSERT_NE(left, std::string::npos);
    if (c.answersOnResume) {
      EXPECT_EQ(tail.rfind("\x1b]4;"), tail.rfind(after));
      EXPECT_LT(tail.rfind(after), left);
    } else {
      EXPECT_EQ(tail.find("rgb:"), std::string::npos);  // nothing set, nothing to put back
    }
    EXPECT_EQ(tail.find("\x1b]104"), std::string::npos);
  }
}

// A terminal at the far end of a long link: it reads everything at once
// and answers each DA1 request a while after it came, the first (the one
// after the question for the colours) with the colours too. It can stop
// reading, as a frozen link does.
struct DistantTerminal {
  Pty& pty;
  std::chrono::milliseconds delay;
  std::string colours;  // the answers to the question, before its DA1
  std::atomic<bool> reading{true}, answering{true}, stop{false};
  std::atomic<int> answered{0};
  std::atomic<std::int64_t> lastAnswerNs{0};
  std::size_t seenBeforeAnswers = 0;  // how much had come when the first answer went
  std::mutex lock;
  std::string output;
  std::thread thread;

  DistantTerminal(Pty& p, std::chrono::milliseconds d, std::string c = paletteAnswers(10, false))
      : pty(p), delay(d), colours(std::move(c)) {
    thread = std::thread([this] { run(); });
  }
  ~DistantTerminal() {
    stop = true;
    thread.join();
  }
  std::string seen() {
    std::lock_guard<std::mutex> hold(lock);
    return output;
  }
  // The wait status of pid once it ended (this reads on meanwhile), or
  // nothing after timeoutMs.
  static std::optional<int> awaitExit(pid_t pid, int timeoutMs) {
    int status = 0;
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  static std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    std::deque<Clock::time_point> due;
    bool first = true;
    while (!stop) {
      while (!due.empty() && due.front() <= Clock::now()) {
        std::string answer = first ? colours + "\x1b[?62;22c" : "\x1b[?62;22c";
        if (first) {
          std::lock_guard<std::mutex> hold(lock);
          seenBeforeAnswers = output.size();
        }
        first = false;
        if (write(pty.master(), answer.data(), answer.size()) > 0) ++answered, lastAnswerNs = nowNs();
        due.pop_front();
      }
      if (!reading) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      pollfd p{pty.master(), POLLIN, 0};
      if (poll(&p, 1, 1) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[65536];
      ssize_t n = read(pty.master(), buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> hold(lock);
      std::size_t from = output.size() < 2 ? 0 : output.size() - 2;
      output.append(buf, static_cast<std::size_t>(n));
      for (std::size_t at = from; answering && (at = output.find("\x1b[c", at)) != std::string::npos;
           at += 3) {
        due.push_back(Clock::now() + delay);
      }
    }
  }
};

#ifdef JIXGEN_BINARY
// Over a link whose round trip is longer than any wait at the start, the
// title is drawn at once as on a silent terminal, and palette mode comes
// with one whole redraw when the answers do; the end puts the answered
// colours back.
TEST(TerminalHostTest, ColoursAnsweredLateSwitchToPaletteModeWithOneRedraw) {
  Pty pty(80, 25);
  typeRaw(pty);
  char dir[] = "/tmp/jixgen-late-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  DistantTerminal far(pty, std::chrono::milliseconds(300));
  const pid_t pid = spawnOn(pty, JIXGEN_BINARY, dir);
  ASSERT_GE(pid, 0);
  for (int waited = 0; far.answered == 0 && waited < 10000; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string before = far.seen().substr(0, far.seenBeforeAnswers);
  EXPECT_NE(before.find("\x1b[2J"), std::string::npos);  // drawn before any answer
  EXPECT_NE(before.find("8;5;"), std::string::npos);     // in 256 colours
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pty.type("\x03");
  std::optional<int> status = DistantTerminal::awaitExit(pid, 10000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 255);
  std::filesystem::remove_all(dir);
  const std::string all = far.seen();
  // The first frame that sets the terminal's colours repaints it whole.
  const std::size_t palette = all.find("\x1b]4;", before.size());
  ASSERT_NE(palette, std::string::npos);
  const std::string after = all.substr(all.rfind("\x1b[2J", palette));
  const std::size_t leave = after.rfind(kLeave);
  ASSERT_NE(leave, std::string::npos);
  const std::size_t redraw = after.find("\x1b[2J");
  EXPECT_LT(redraw, after.find("\x1b]4;"));
  EXPECT_EQ(after.find("\x1b[2J", redraw + 1), std::string::npos);  // once
  EXPECT_EQ(after.find("8;5;"), std::string::npos);                 // from then on in palette mode
  EXPECT_LT(after.rfind(vt::Renderer::paletteRestore(answeredColours(), false)), leave);
}

// Answers still on their way at the end are waited for, up to a second,
// and what came meanwhile is flushed: nothing reaches the shell.
TEST(TerminalHostTest, AnswersThatComeLateNeverReachTheShell) {
  Pty pty(80, 25);
  typeRaw(pty);
  char dir[] = "/tmp/jixgen-late-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  DistantTerminal far(pty, std::chrono::milliseconds(600));
  const pid_t pid = spawnOn(pty, JIXGEN_BINARY, dir);
  ASSERT_GE(pid, 0);
  for (int waited = 0; far.seen().find("\x1b[?2026l") == std::string::npos && waited < 10000; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pty.type("\x03");  // before any answer
  const std::int64_t stopped = DistantTerminal::nowNs();
  std::optional<int> status = DistantTerminal::awaitExit(pid, 10000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 255);
  std::filesystem::remove_all(dir);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // anything still due has come
  EXPECT_GT(far.lastAnswerNs, stopped);
  int waiting = -1;
  ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0);
}

// A terminal that stops reading holds no end: at a signal the terminal is
// given back as far as it takes it, the "^C" line goes as far as it does,
// and the process is gone.
TEST(TerminalHostTest, ATerminalThatStopsReadingHoldsNoEnd) {
  for (int signal : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    Pty pty(80, 25);
    char dir[] = "/tmp/jixgen-stalled-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    DistantTerminal far(pty, std::chrono::milliseconds(0));
    far.answering = false;  // frames are not held back for answers either
    const pid_t pid = spawnOn(pty, JIXGEN_BINARY, dir);
    ASSERT_GE(pid, 0);
    for (int waited = 0; far.seen().find("\x1b[?2026l") == std::string::npos && waited < 10000;
         waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    far.reading = false;  // the title fades in on a full terminal
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(pid, signal);
    std::optional<int> status = DistantTerminal::awaitExit(pid, 8000);
    far.reading = true;
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(status) << "still there with nobody reading";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 255);
  }
}
#endif

// The host run in this process on a pseudo-terminal, for what the demo
// cannot show.
struct TerminalHostInProcess : ::testing::Test {
  Pty pty{80, 25};
  std::unique_ptr<TerminalHost> host;
  void SetUp() override {
    std::string error;
    TerminalHost::Options o;
    o.inputFd = o.outputFd = pty.slave();
    o.term = "xterm";
    o.colorterm = "truecolor";
    host = TerminalHost::open(error, o);
    ASSERT_TRUE(host) << error;
  }
};

TEST_F(TerminalHostInProcess, KeysComeDecoded) {
  pty.type("\x1b[1;5Cx\x1b[200~a\rb\x1b[201~");
  EXPECT_EQ(host->waitKey(), pc::Extended(pc::scan::kCtrlRight));
  EXPECT_EQ(host->waitKey(), pc::Char('x'));
  EXPECT_EQ(host->waitKey(), pc::Char('a'));
  EXPECT_EQ(host->waitKey(), pc::Char('b'));
  pty.type("\x1b");
  EXPECT_EQ(host->waitKey(), pc::Char(0x1B));  // after the Esc delay, without another byte
  pty.type("zz");
  while (!host->keyAvailable()) {
  }
  host->flushKeys();
  EXPECT_FALSE(host->keyAvailable());
}

// The terminal's answers to the colour question are no keys, however they
// come: a byte a millisecond (a 9600-baud line), so that a read ends right
// after an ESC; split by a slow link right where ESCDELAY would end a key;
// or written with 8-bit controls.
TEST(TerminalHostTest, ColourAnswersNeverBecomeKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // typed one at a time, pauseMs apart
    int pauseMs;
  };
  const std::string answers = paletteAnswers();
  std::vector<std::string> bytes;
  for (char c : answers) bytes.emplace_back(1, c);
  // After the first answer's ESC ] 4 and after DA1's ESC [.
  const std::size_t da1 = answers.size() - 4;
  const std::vector<std::string> slowLink = {answers.substr(0, 3), answers.substr(3, da1 - 3),
                                             answers.substr(da1)};
  std::string eightBit, sevenBitWithC1St;
  for (int i = 0; i < 16; ++i) {
    const std::string colour = std::to_string(i) + ";rgb:0000/cdcd/cdcd";
    eightBit +=
        "\x9d"
        "4;" +
        colour + "\x9c";
    sevenBitWithC1St += "\x1b]4;" + colour + "\x9c";
  }
  const Case cases[] = {
      {"a byte a millisecond", bytes, 1},
      {"stops after ESC ] 4 and after ESC [ for longer than ESCDELAY", slowLink, 150},
      {"8-bit OSC, ST and CSI", {eightBit + "\x9b?62c"}, 0},
      {"ESC ] and an 8-bit ST", {sevenBitWithC1St + "\x1b[?62c"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty(80, 25);
    std::atomic<bool> typed = false;
    std::thread terminal([&pty, &c, &typed] {
      EXPECT_TRUE(pty.readUntil("\x1b[c"));
      for (const std::string& piece : c.pieces) {
        pty.type(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
      }
      typed = true;
    });
    std::string error;
    TerminalHost::Options o;
    o.inputFd = o.outputFd = pty.slave();
    o.term = "xterm-256color";
    auto host = TerminalHost::open(error, o);
    if (!host) terminal.join();
    ASSERT_TRUE(host) << error;
    // The host reads while the bytes come, so that its reads end where
    // the typing paused.
    bool key = false;
    while (!typed && !key) key = host->waitKeyFor(5);
    terminal.join();
    key = key || host->waitKeyFor(300);
    EXPECT_FALSE(key) << "typed: " << int{host->waitKey().scan};
    EXPECT_EQ(host->colourMode(), vt::ColourMode::TerminalPalette);
    // Once the answers are in, Alt+] is a key and holds nothing up.
    pty.type("\x1b]ab");
    EXPECT_EQ(host->waitKey(), pc::Extended(pc::scan::kAltRightBracket));
    EXPECT_EQ(host->waitKey(), pc::Char('a'));
    EXPECT_TRUE(host->waitKeyFor(1000));
    EXPECT_EQ(host->waitKey(), pc::Char('b'));
  }
}

// GNU screen and tmux between the terminal and the program, started from a
// terminal that exports COLORTERM=truecolor, which both pass on: what the
// program draws comes through in its colours, with no stray underline.
// screen 4.9 cannot show 24-bit colour, so that claim is not believed
// under TERM=screen*; tmux turns 24-bit colour into what the outer
// terminal shows.
TEST(TerminalHostTest, ColoursComeThroughScreenAndTmux) {
  char dir[] = "/tmp/jixgen-mux-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string home = dir, sockets = home + "/screen";
  ASSERT_EQ(mkdir(sockets.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"GNU screen", {"screen", "-c", "/dev/null", "-S", "jixgen-test", TERM_DEMO_BINARY}},
      {"tmux", {"tmux", "-S", home + "/tmux", "-f", "/dev/null", "new-session", TERM_DEMO_BINARY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_test::Terminal outer(80, 25);
    outer.pty().spawn([&] {
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      setenv("HOME", home.c_str(), 1);
      setenv("SCREENDIR", sockets.c_str(), 1);
      unsetenv("TMUX");
      unsetenv("STY");
      std::vector<char*> argv;
      for (const std::string& a : c.command) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    });
    ASSERT_TRUE(outer.waitFor("jixgen terminal demo", std::chrono::seconds(10))) << outer.screen().text();
    outer.pty().readFor(300);  // the whole frame
    const terminal_test::Screen& shown = outer.screen();
    // The title: white (0Fh) on blue (01h), as the demo draws it.
    VTermScreenCell title = shown.cell(3, 2);
    terminal_test::Rgb fg = shown.shownColour(3, 2, false), bg = shown.shownColour(3, 2, true);
    EXPECT_EQ(title.attrs.underline, 0u);
    EXPECT_TRUE(bg.b > 120 && bg.r < 80 && bg.g < 80) << int{bg.r} << "," << int{bg.g} << "," << int{bg.b};
    EXPECT_TRUE(fg.r > 200 && fg.g > 200 && fg.b > 200) << int{fg.r} << "," << int{fg.g} << "," << int{fg.b};
    outer.key("q");
    EXPECT_TRUE(outer.pty().waitExit(10000));
  }
  std::filesystem::remove_all(dir);
}

// Keys typed at the end that the program never read are its own: they are
// thrown away as the terminal is given back, never left to the shell. No
// answer is due then, so nothing reads them before.
TEST_F(TerminalHostInProcess, KeysLeftUnreadAtTheEndNeverReachTheShell) {
  pty.type("\x1b[?62c");  // the question's answer
  EXPECT_FALSE(host->waitKeyFor(100));
  const std::string typed = "echo typed ahead\r";
  pty.type(typed);
  int waiting = 0;
  for (int tries = 0; waiting < static_cast<int>(typed.size()) && tries < 10000; ++tries) {
    ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &waiting), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(waiting, static_cast<int>(typed.size()));
  host->close();
  ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0);
}

// A key wait with a time limit lasts until a key or the limit comes: it
// ends with no key, and a key typed while it waits (not there when it
// began) ends it with the key.
TEST_F(TerminalHostInProcess, AWaitForAKeyWithinATimeEndsWithTheKeyOrTheTime) {
  EXPECT_FALSE(host->waitKeyFor(300));
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.type("k");
  });
  EXPECT_TRUE(host->waitKeyFor(60'000));
  typist.join();
  EXPECT_EQ(host->waitKey(), pc::Char('k'));
  EXPECT_FALSE(host->waitKeyFor(0));
}

TEST_F(TerminalHostInProcess, FramesAreMergedAndTheNewestShownBeforeAWait) {
  pty.drain(100);
  pc::Frame f;
  pc::setBootPalette(f);
  // Each frame's glyph is one of its own (80h-93h), not a byte of a sequence.
  auto glyphOf = [](int frame) {
    std::string utf8;
    pc::cp437::appendUtf8(utf8, pc::cp437::glyph(static_cast<std::uint8_t>(0x80 + frame)));
    return utf8;
  };
  for (int i = 0; i < 20; ++i) {
    f.cells[0] = static_cast<std::uint8_t>(0x80 + i);
    f.cells[1] = 0x07;
    host->present(f);
  }
  // The key comes only once the host is waiting for it.
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.type("k");
  });
  host->waitKey();
  typist.join();
  pty.drain(50);
  std::size_t frames = 0;
  for (int i = 0; i < 20; ++i) frames += pty.output().find(glyphOf(i)) != std::string::npos;
  EXPECT_LE(frames, 3u);
  // The twentieth frame's glyph is shown, after any other.
  const std::size_t last = pty.output().rfind(glyphOf(19));
  ASSERT_NE(last, std::string::npos);
  for (int i = 0; i < 19; ++i) {
    const std::size_t at = pty.output().rfind(glyphOf(i));
    EXPECT_TRUE(at == std::string::npos || at < last) << i;
  }
}

// What a terminal shows after these bytes: the first letter of the top
// row, and whether it is still on the alternate screen.
struct Shown {
  char32_t topLeft = 0;
  bool altScreen = false;
};
Shown shownAfter(const std::string& bytes) {
  terminal_test::Screen screen(80, 25);
  screen.feed(bytes);
  return {screen.cell(1, 1).chars[0], screen.altScreen};
}

// Where an 80 x 25 terminal fed these bytes differs from the frame (glyphs
// and colours, truecolor); empty when it shows it exactly.
std::string differences(const std::string& bytes, const pc::Frame& f) {
  terminal_test::Screen screen(80, 25);
  screen.feed(bytes);
  std::string why;
  for (int row = 1; row <= 25 && why.size() < 200; ++row) {
    for (int column = 1; column <= 80; ++column) {
      VTermScreenCell cell = screen.cell(column, row);
      std::uint8_t attr = f.attrAt(column, row);
      vt::Rgb8 fg = vt::widen(f.colour(attr & 15)), bg = vt::widen(f.colour((attr >> 4) & 7));
      char32_t want = fg == bg ? U' ' : pc::cp437::glyph(f.charAt(column, row));
      char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      auto shown = [&](bool background) {
        terminal_test::Rgb c = screen.shownColour(column, row, background);
        return vt::Rgb8{c.r, c.g, c.b};
      };
      bool ok = got == want && shown(true) == bg && (want == U' ' || shown(false) == fg);
      if (!ok) why += std::to_string(column) + "," + std::to_string(row) + " ";
    }
  }
  return why;
}

// A reader at the terminal's end that can stop reading, as a frozen link does.
struct StallingReader {
  Pty& pty;
  std::atomic<bool> reading{false}, stop{false};
  std::mutex lock;
  std::thread thread;
  explicit StallingReader(Pty& p) : pty(p) {
    thread = std::thread([this] {
      while (!stop) {
        if (!reading) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        // Waits without the lock, so that output() is not starved.
        pollfd ready{pty.master(), POLLIN, 0};
        if (poll(&ready, 1, 5) <= 0) continue;
        std::lock_guard<std::mutex> hold(lock);
        pty.drain(0);
      }
    });
  }
  ~StallingReader() {
    stop = true;
    thread.join();
  }
  std::string output() {
    std::lock_guard<std::mutex> hold(lock);
    return pty.output();
  }
};

TEST_F(TerminalHostInProcess, AStalledTerminalHoldsNothingUpAndGetsTheNewestFrameWhole) {
  StallingReader reader(pty);
  auto frameOf = [](int i) {
    pc::Frame f;
    pc::setBootPalette(f);
    for (int c = 0; c < pc::kScreenBytes; c += 2) {
      f.cells[c] = static_cast<std::uint8_t>('A' + i % 26);
      f.cells[c + 1] = static_cast<std::uint8_t>(1 + (c / 2 + i) % 15);
    }
    return f;
  };
  // Far more than the terminal can hold while nobody reads it.
  auto drawing = std::async(std::launch::async, [&] {
    for (int i = 0; i < 200; ++i) {
      host->present(frameOf(i));
      host->sleepFor(2);
    }
    return host->keyAvailable();
  });
  bool finished = drawing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  reader.reading = true;  // lets a blocked writer go, so the test ends either way
  ASSERT_TRUE(finished) << "the program waited for the terminal";
  drawing.get();
  // The link comes back: the newest frame arrives whole.
  host->sleepFor(300);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(shownAfter(reader.output()).topLeft, U'A' + 199 % 26);

  // Stalled again, a break ends the run at once; the exit closes the update.
  reader.reading = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto ending = std::async(std::launch::async, [&] {
    for (int i = 0; i < 50 && !host->breakRequested(); ++i) {
      host->present(frameOf(i));
      host->sleepFor(2);
      if (i == 20) raise(SIGTERM);
    }
    host->close();
  });
  finished = ending.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  reader.reading = true;
  ASSERT_TRUE(finished) << "the break waited for the terminal";
  ending.get();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string out = reader.output();
  EXPECT_GT(out.rfind("\x1b[?2026l"), out.rfind("\x1b[?2026h"));
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A paste into a full field: every key makes a frame, none shows a change.
TEST_F(TerminalHostInProcess, FramesThatChangeNothingCostNextToNothing) {
  pc::Frame f;
  pc::setBootPalette(f);
  for (int c = 0; c < pc::kScreenBytes; c += 2) f.cells[c] = 'x', f.cells[c + 1] = 0x07;
  f.cells[2 * 79] = ' ';
  host->present(f);
  host->sleepFor(20);
  pty.drain(50);
  std::size_t before = pty.output().size();
  constexpr int kKeys = 20000;
  double cpu = threadCpuSeconds();
  for (int i = 0; i < kKeys; ++i) {
    f.cells[2 * 79 + 1] = static_cast<std::uint8_t>(i & 1 ? 0x07 : 0x0F);  // under a blank: not seen
    host->present(f);
  }
  cpu = threadCpuSeconds() - cpu;
  host->sleepFor(20);
  pty.drain(50);
  EXPECT_EQ(pty.output().size(), before);  // nothing to write
  // Comparing every cell for each key took about 4 microseconds a key.
  EXPECT_LT(cpu / kKeys, 1.0e-6 * kSlowBuild) << cpu;
}

// A link that carries 64 KB a second, far less than the frames of a fade:
// the frames in between are never made, so the program is not held up by
// the link (bench/terminal_bench.cpp prints the time the fade takes), and
// the last frame arrives exact.
TEST_F(TerminalHostInProcess, AFadeKeepsItsTimeOverASlowLinkAndEndsExact) {
  std::atomic<bool> stop{false};
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    while (!stop) {
      pollfd p{pty.master(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(pty.master(), buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(n * 1'000'000 / 65536));
    }
  });
  pc::Frame image;
  pc::setBootPalette(image);
  for (int i = 0; i < 2000; ++i) {
    image.cells[2 * i] = static_cast<std::uint8_t>('!' + i % 90);
    image.cells[2 * i + 1] = static_cast<std::uint8_t>(1 + i % 127);
  }
  image.cursorStart = 0x20;
  pc::Frame f = image;
  // What the terminal would be sent were every frame written.
  vt::Renderer everyFrame(host->colourMode(), false);
  std::size_t everyFrameBytes = 0;
  auto step = [&](int level, std::uint32_t ms) {
    f.fadeFrom(image, level);
    host->present(f);
    std::string bytes;
    everyFrame.render(f, bytes);
    everyFrameBytes += bytes.size();
    host->sleepFor(ms);
  };
  for (int level = 63; level >= 0; --level) step(level, 15);
  for (int level = 0; level <= 63; ++level) step(level, 20);
  host->sleepFor(1500);  // time for the link to carry the last frame
  stop = true;
  reader.join();
  // Over 2.24 s (and the wait for the last frame) the link carries about a
  // tenth of every frame; a host that wrote each one would send them all.
  EXPECT_LT(received.size() * 4, everyFrameBytes) << received.size() << " of " << everyFrameBytes;
  EXPECT_EQ(differences(received, f), "");
}

// A terminal that answers DA1 is asked again after frames, often enough
// for the budget and the round trip; its answers say what it has shown. Small frames keep going while the
// answers are on their way; a frame larger than what the link carries in a round trip holds the next one
// until its answer comes; a wait that runs out ends that wait only. The answers never become keys.
TEST(TerminalHostTest, FramesOnTheirWayAreBoundedByTheAnswers) {
  Pty pty(80, 25);
  typeRaw(pty);
  TerminalHost::Options o;
  o.inputFd = o.outputFd = pty.slave();
  o.term = "xterm";
  o.colorterm = "truecolor";
  std::string error;
  auto host = TerminalHost::open(error, o);
  ASSERT_TRUE(host) << error;
  StallingReader reader(pty);
  reader.reading = true;
  // The question's answer (no colours, but DA1) takes 100 ms: the round trip.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string answer = "\x1b[?62;22c";
  pty.type(answer);
  host->waitKeyFor(20);
  pc::Frame f;
  pc::setBootPalette(f);
  // Small frames show one of these glyphs (01h-05h) in the top left cell.
  enum : std::uint8_t { A = 1, B, C, D, E, F };
  auto small = [&](std::uint8_t glyph) {
    f.cells[0] = glyph, f.cells[1] = 0x07;
    host->present(f);
    host->waitKeyFor(10);
  };
  // Every cell in colours other than its neighbours', each written with
  // three digits: more truecolor than any link's budget.
  for (int i = 0; i < 64; ++i) f.dac[i] = {static_cast<std::uint8_t>(30 + i % 30), 40, 50};
  auto large = [&](int k) {
    for (int c = 2; c < pc::kScreenBytes; c += 2) {
      const int shade = (c / 2 + k) % 8;
      f.cells[c] = static_cast<std::uint8_t>('a' + k);
      f.cells[c + 1] = static_cast<std::uint8_t>((8 + shade) | shade << 4);
    }
    host->present(f);
    host->waitKeyFor(10);
  };
  auto shown = [&](std::uint8_t glyph, std::size_t from) {
    host->waitKeyFor(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string utf8;
    pc::cp437::appendUtf8(utf8, pc::cp437::glyph(glyph));
    return reader.output().find(utf8, from) != std::string::npos;
  };

  small(A);
  small(B);
  EXPECT_TRUE(shown(B, 0));  // with A's answer still to come
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  pty.type(answer + answer);

  // A frame larger than the budget goes in slices, each asking for an
  // answer: only what the budget allows is on its way, the rest goes as the
  // answers come, and the frame after waits for all of it.
  auto asked = [&](std::size_t from) {
    const std::string out = reader.output();
    int n = 0;
    for (std::size_t at = from; (at = out.find("\x1b[c", at)) != std::string::npos; at += 3) ++n;
    return n;
  };
  std::size_t mark = reader.output().size();
  large(0);
  small(C);
  EXPECT_FALSE(shown(C, mark));  // held behind the large frame
  const int atFirst = asked(mark);
  EXPECT_GE(atFirst, 1);
  // Answered as they come, each a few milliseconds later (C's as well).
  int answered = 0;
  for (int turn = 0; turn < 2000 && answered < asked(mark); ++turn) {
    const int now = asked(mark);
    for (; answered < now; ++answered) pty.type(answer);
    host->waitKeyFor(5);
  }
  EXPECT_TRUE(shown(C, mark));
  EXPECT_LT(atFirst, asked(mark) - 1);  // the large frame's slices (C asks once more) were held back
  EXPECT_FALSE(host->keyAvailable());

  // Unanswered: the wait runs out, and the frame after waits again.
  host->waitKeyFor(150);
  mark = reader.output().size();
  large(1);
  small(D);
  EXPECT_FALSE(shown(D, mark));
  host->waitKeyFor(static_cast<std::uint32_t>(FramePacing::kAnswerWaitNs / 1'000'000));
  EXPECT_TRUE(shown(D, mark));
  // A frame a while after the last request asks again; its answer, once
  // later than the round trip, holds the frame after it.
  host->waitKeyFor(static_cast<std::uint32_t>(FramePacing::kRequestIntervalNs / 1'000'000));
  mark = reader.output().size();
  small(E);
  EXPECT_TRUE(shown(E, mark));
  EXPECT_GE(asked(mark), 1);
  host->waitKeyFor(200);
  mark = reader.output().size();
  small(F);
  EXPECT_FALSE(shown(F, mark));
  pty.type(answer + answer + answer);  // the late ones
  EXPECT_TRUE(shown(F, mark));
  EXPECT_FALSE(host->keyAvailable());
  host->close();
}

// The Linux console has no question for its colours (it would print one):
// palette mode with its own sequences, and its boot colours put back.
TEST(TerminalHostTest, TheLinuxConsoleTakesPaletteModeWithoutAsking) {
  Pty pty(80, 25);
  TerminalHost::Options o;
  o.inputFd = o.outputFd = pty.slave();
  o.term = "linux";
  std::string error;
  auto host = TerminalHost::open(error, o);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->colourMode(), vt::ColourMode::TerminalPalette);
  pc::Frame f;
  pc::setBootPalette(f);
  host->present(f);
  host->close();
  pty.drain(50);
  EXPECT_EQ(pty.output().find("\x1b]4"), std::string::npos);
  std::size_t set = pty.output().find("\x1b]P1aa0000");  // ANSI red: the VGA's
  ASSERT_NE(set, std::string::npos);
  std::size_t reset = pty.output().rfind("\x1b]R");
  EXPECT_GT(reset, set);
  EXPECT_LT(reset, pty.output().rfind("\x1b[?1049l"));

  o.palette = TerminalHost::Palette::Off;
  host = TerminalHost::open(error, o);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->colourMode(), vt::ColourMode::Ansi16);
}

// Frames are paced on every terminal that answers DA1, whether or not its
// colours were asked for: unanswered, a frame larger than the budget waits
// in the program; answered, all of it goes. The answers never become keys.
TEST(TerminalHostTest, FramesArePacedWhereNoColoursAreAsked) {
  struct Case {
    const char* name;
    const char* term;
    const char* noColor;
    TerminalHost::Palette palette;
  };
  for (const Case& c : {Case{"palette = off", "xterm-256color", "", TerminalHost::Palette::Off},
                        Case{"NO_COLOR", "xterm-256color", "1", TerminalHost::Palette::Auto},
                        Case{"Linux console", "linux", "", TerminalHost::Palette::Auto}}) {
    SCOPED_TRACE(c.name);
    Pty pty(80, 25);
    typeRaw(pty);
    bool answering = true;
    int asked = 0;
    pty.answerWith([&](std::string_view read) {
      std::string answers;
      for (std::size_t at = 0; (at = read.find("\x1b[c", at)) != std::string_view::npos; at += 3) {
        ++asked;
        if (answering) answers += "\x1b[?62c";
      }
      return answers;
    });
    TerminalHost::Options o;
    o.inputFd = o.outputFd = pty.slave();
    o.term = c.term;
    o.colorterm = "";
    o.noColor = c.noColor;
    o.palette = c.palette;
    std::string error;
    auto host = TerminalHost::open(error, o);
    ASSERT_TRUE(host) << error;
    pc::Frame f;
    pc::setBootPalette(f);
    auto settle = [&](int ms) {
      for (int waited = 0; waited < ms; waited += 10) {
        host->waitKeyFor(5);
        pty.drain(5);
      }
    };
    host->present(f);
    settle(100);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(pty.output().find("\x1b]4;"), std::string::npos);  // no colour was asked for

    // Every cell unlike its neighbours, the last one a Z.
    answering = false;
    const int askedBefore = asked;
    for (int cell = 0; cell < pc::kColumns * pc::kRows; ++cell) {
      f.cells[cell * 2] = static_cast<std::uint8_t>('a' + cell % 20);
      f.cells[cell * 2 + 1] = static_cast<std::uint8_t>(cell % 2 ? 0x1F : 0x70);
    }
    f.cells[pc::kScreenBytes - 2] = 'Z';
    const std::size_t mark = pty.output().size();
    host->present(f);
    settle(200);
    EXPECT_EQ(pty.output().find('Z', mark), std::string::npos);  // held for the answers
    EXPECT_GT(asked, askedBefore);
    answering = true;
    for (int i = askedBefore; i < asked; ++i) pty.type("\x1b[?62c");
    settle(300);
    EXPECT_NE(pty.output().find('Z', mark), std::string::npos);
    EXPECT_FALSE(host->keyAvailable());
    host->close();
  }
}

// A marquee at pace 0: draw, ask for a key, draw again, with no pause.
TEST_F(TerminalHostInProcess, ALoopThatDrawsWithoutPausingKeepsToTheFrameInterval) {
  pc::Frame f;
  pc::setBootPalette(f);
  auto start = std::chrono::steady_clock::now();
  long rounds = 0;
  std::chrono::duration<double> elapsed{};
  do {
    f.cells[2 * (rounds % 80)] = static_cast<std::uint8_t>('a' + rounds % 26);
    host->present(f);
    host->keyAvailable();
    ++rounds;
    pty.drain(0);
    elapsed = std::chrono::steady_clock::now() - start;
  } while (elapsed.count() < 0.3);
  double intervals = elapsed.count() * 1e9 / TerminalHost::kFrameIntervalNs;
  EXPECT_LE(rounds, intervals + 5);
}

TEST_F(TerminalHostInProcess, InterruptSignalIsABreak) {
  EXPECT_FALSE(host->breakRequested());
  raise(SIGINT);
  EXPECT_TRUE(host->breakRequested());
  EXPECT_EQ(host->waitKey(), pc::Char(0x03));
  host->close();
  host->close();
  struct sigaction sa {};
  sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);  // the process's own handlers are back
}

// Nor does the interrupt key throw away what is unread: the terminal's
// answers may be waiting there, and the exit waits for them.
TEST_F(TerminalHostInProcess, TheInterruptKeyKeepsWhatIsUnread) {
  pty.type("\x1b[?62c\x03");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // through the line discipline
  int waiting = -1;
  ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 6);
  host->close();
}

TEST(TerminalHostTest, RefusesWhatIsNotAUsableTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Pty pty(80, 25);
  struct {
    int in, out;
    const char* term;
    const char* message;
  } cases[] = {
      {fds[0], pty.slave(), "xterm", "standard input is not a terminal"},
      {pty.slave(), fds[1], "xterm", "standard output is not a terminal"},
      {pty.slave(), pty.slave(), "", "TERM is not set"},
      {pty.slave(), pty.slave(), "dumb", "TERM is dumb"},
  };
  for (const auto& c : cases) {
    TerminalHost::Options o;
    o.inputFd = c.in, o.outputFd = c.out, o.term = c.term;
    std::string error;
    EXPECT_EQ(TerminalHost::open(error, o), nullptr);
    EXPECT_EQ(error.find(c.message), 0u) << error;
  }
  pty.drain(0);
  EXPECT_EQ(pty.output(), "");  // nothing drawn
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace host::terminal
