#include "host/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host::terminal::signals {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// The other signals whose default ends the process; the real-time ones
// (SIGRTMIN to SIGRTMAX) join them at install.
constexpr int kEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                  SIGPIPE, SIGIO,   SIGPWR,  SIGSYS,    SIGTRAP, SIGSTKFLT};
// A user who presses the interrupt key this often is not waiting any more.
constexpr int kBreaksBeforeForcedExit = 3;

// Everything a handler touches is here, fixed in size.
// Lock-free atomics are safe to touch from a handler.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> gBreak{0};
std::atomic<int> gBreakCount{0};
std::atomic<int> gHangUp{0};
std::atomic<int> gResize{0};
std::atomic<int> gSuspend{0};
std::atomic<int> gContinue{0};
std::atomic<int> gTaken{0};
int gPipe[2] = {-1, -1};
int gInputFd = -1, gOutputFd = -1;
termios gSaved{};
char gExitBytes[kExitBytesCapacity];
std::size_t gExitLength = 0;
bool gInstalled = false;
bool gAtExitRegistered = false;
// By signal number: what was there at install, and whether we replaced it.
struct sigaction gPrevious[NSIG];
bool gReplaced[NSIG];

void wake() {
  int saved = errno;
  if (gPipe[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = write(gPipe[1], &c, 1);
  }
  errno = saved;
}

void onBreak(int sig) {
  gBreak = 1;
  if (sig == SIGHUP) gHangUp = 1;
  if (++gBreakCount >= kBreaksBeforeForcedExit && sig != SIGHUP) {
    restoreTerminal();
    _exit(255);
  }
  wake();
}

void onJob(int sig) {
  if (sig == SIGTSTP) gSuspend = 1;
  if (sig == SIGCONT) gContinue = 1;
  if (sig == SIGWINCH) gResize = 1;
  wake();
}

void onFatal(int sig) {
  restoreTerminal();
  // The handler was reset: once this returns, the signal does what it
  // would have done (a fault faults again).
  raise(sig);
}

// Dies by the signal once the terminal is back. A SIGPIPE that our own
// write to a closed pipe raised is let through instead: that write then
// fails with EPIPE, which the output path handles.
void onEnding(int sig, siginfo_t* info, void*) {
  if (sig == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  restoreTerminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Blocked while this runs: delivered, with the default, on return.
  raise(sig);
}

void atExit() { restoreTerminal(); }

// Takes the signal over, unless the shell told us to ignore it (nohup, a
// background job: it stays ignored) or, with onlyIfDefault, someone else
// already handles it.
void handle(int sig, const struct sigaction& action, bool onlyIfDefault) {
  struct sigaction& previous = gPrevious[sig];
  if (sigaction(sig, nullptr, &previous) != 0) return;
  bool handledElsewhere = (previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL;
  if (onlyIfDefault && handledElsewhere) return;
  bool ignoredAtStart = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN &&
                        sig != SIGWINCH && sig != SIGCONT;
  if (!ignoredAtStart && sigaction(sig, &action, nullptr) == 0) gReplaced[sig] = true;
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  handle(sig, sa, false);
}

void handleEnding(int sig) {
  struct sigaction sa {};
  sa.sa_sigaction = onEnding;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  handle(sig, sa, true);
}

}  // namespace

bool install(const Terminal& terminal, std::string& error) {
  if (gInstalled) uninstall();
  if (pipe(gPipe) != 0) {
    error = std::string("cannot make a pipe for signals: ") + std::strerror(errno);
    return false;
  }
  for (int fd : gPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  gInputFd = terminal.inputFd;
  gOutputFd = terminal.outputFd;
  gSaved = terminal.saved;
  gExitLength = terminal.exitBytes.size() <= sizeof gExitBytes ? terminal.exitBytes.size() : 0;
  if (gExitLength > 0) std::memcpy(gExitBytes, terminal.exitBytes.data(), gExitLength);
  for (auto* flag : {&gBreak, &gBreakCount, &gHangUp, &gResize, &gSuspend, &gContinue}) *flag = 0;

  for (int sig : kBreakSignals) handle(sig, onBreak, 0);
  for (int sig : kJobSignals) handle(sig, onJob, SA_RESTART);
  for (int sig : kFatalSignals) handle(sig, onFatal, SA_RESETHAND);
  for (int sig : kEndingSignals) handleEnding(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handleEnding(sig);
  // Past a file-size limit a write should fail (EFBIG, reported as a disk
  // write error) instead of killing the program with the file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!gAtExitRegistered) {
    std::atexit(atExit);
    gAtExitRegistered = true;
  }
  gInstalled = true;
  return true;
}

void uninstall() {
  if (!gInstalled) return;
  gTaken = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (gReplaced[sig]) sigaction(sig, &gPrevious[sig], nullptr);
    gReplaced[sig] = false;
  }
  for (int& fd : gPipe) {
    close(fd);
    fd = -1;
  }
  gInstalled = false;
}

void setSaved(const termios& saved) { gSaved = saved; }

bool setExitBytes(std::string_view exitBytes) {
  // Cut short, they would leave the terminal in whatever mode the cut fell.
  if (exitBytes.size() > sizeof gExitBytes) return false;
  // No handler may see the bytes half copied.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  gExitLength = exitBytes.size();
  std::memcpy(gExitBytes, exitBytes.data(), gExitLength);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return true;
}

void setTaken(bool taken) { gTaken = taken ? 1 : 0; }

int wakeFd() { return gPipe[0]; }

bool pending() { return gResize || gSuspend || gContinue; }

unsigned take() {
  char buf[64];
  while (gPipe[0] >= 0 && read(gPipe[0], buf, sizeof buf) > 0) {
  }
  unsigned events = 0;
  if (gResize.exchange(0)) events |= kResize;
  if (gSuspend.exchange(0)) events |= kSuspend;
  if (gContinue.exchange(0)) events |= kContinue;
  return events;
}

bool breakRequested() { return gBreak != 0; }
bool hangUpSignalled() { return gHangUp != 0; }

void restoreTerminal() {
  if (!gTaken.exchange(0)) return;
  int saved = errno;
  [[maybe_unused]] ssize_t n = write(gOutputFd, gExitBytes, gExitLength);
  tcsetattr(gInputFd, TCSANOW, &gSaved);
  errno = saved;
}

void stopSelf() {
  struct sigaction dfl {
  }, previous{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &previous);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, &old);
  // Stops here; in an orphaned process group the kernel drops the signal
  // and the program simply goes on.
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);
}

}  // namespace host::terminal::signals
