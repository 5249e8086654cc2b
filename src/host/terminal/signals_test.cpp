#include "host/terminal/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "host/vt/renderer.h"

namespace host::terminal {
namespace {

// Runs body in a child with the handlers installed; its exit status.
template <typename Body>
int inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    signals::Terminal terminal;
    terminal.inputFd = terminal.outputFd = -1;
    std::string error;
    if (!signals::install(terminal, error)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The output path writes to a terminal that may be gone: its own write to
// a closed pipe must fail with EPIPE, not end the program, while a SIGPIPE
// sent by someone else ends it as the default would.
TEST(Signals, ABrokenPipeOfOurOwnIsAWriteErrorAndASentSigpipeEndsTheProgram) {
  int own = inChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 101;
    close(ends[0]);
    ssize_t n = write(ends[1], "x", 1);
    return n < 0 && errno == EPIPE ? 0 : 102;
  });
  ASSERT_TRUE(WIFEXITED(own)) << "ended by signal " << (WIFSIGNALED(own) ? WTERMSIG(own) : 0);
  EXPECT_EQ(WEXITSTATUS(own), 0);

  int sent = inChild([] {
    pid_t self = getpid();
    if (fork() == 0) {
      kill(self, SIGPIPE);
      _exit(0);
    }
    for (int i = 0; i < 3000; ++i) usleep(10'000);  // until the signal comes
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(sent));
  EXPECT_EQ(WTERMSIG(sent), SIGPIPE);
}

// What gives the terminal back at a signal goes out whole, whatever the
// terminal answered: every colour at the longest the probe keeps, some of
// them unanswered, the Linux console's, the code page 437 terminal's.
// Bytes that would not fit are refused rather than cut.
TEST(Signals, TheExitBytesGoOutWholeWhateverTheColoursAnswered) {
  std::array<std::optional<std::string>, 16> longest, some;
  for (int i = 0; i < 16; ++i) {
    longest[i] = "rgb:" + std::string(4, 'f') + "/" + std::string(4, 'e') + "/" + std::string(4, 'd');
    if (i % 2) some[i] = longest[i];
  }
  ASSERT_EQ(longest[0]->size(), vt::PaletteProbe::kLongestColour);
  const std::string cases[] = {
      vt::Renderer::exitSequence(false, vt::Renderer::paletteRestore(longest, false)),
      vt::Renderer::exitSequence(false, vt::Renderer::paletteRestore(some, false)),
      vt::Renderer::exitSequence(true, vt::Renderer::paletteRestore(longest, true)),
      vt::Renderer::cp437ExitSequence(vt::Renderer::cp437PaletteRestore()),
  };
  for (const std::string& exitBytes : cases) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(ends[0]);
      signals::Terminal terminal;
      terminal.inputFd = -1;
      terminal.outputFd = ends[1];
      std::string error;
      if (!signals::install(terminal, error)) _exit(100);
      if (!signals::setExitBytes(exitBytes)) _exit(101);
      if (signals::setExitBytes(std::string(signals::kExitBytesCapacity + 1, 'x'))) _exit(102);
      signals::setTaken(true);
      signals::restoreTerminal();
      _exit(0);
    }
    close(ends[1]);
    std::string written;
    char buf[4096];
    for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
      written.append(buf, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(written, exitBytes);
  }
}

// A handler someone else installed, and an ignored signal, stay as they were.
TEST(Signals, OtherHandlersAndIgnoredSignalsAreLeftAlone) {
  int status = 0;
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGUSR2, SIG_IGN);
    static volatile sig_atomic_t seen = 0;
    signal(SIGALRM, [](int) { seen = 1; });
    signals::Terminal terminal;
    terminal.inputFd = terminal.outputFd = -1;
    std::string error;
    if (!signals::install(terminal, error)) _exit(100);
    raise(SIGUSR2);
    raise(SIGALRM);
    _exit(seen ? 0 : 1);
  }
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace host::terminal
