#include "support/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace terminal_test {
namespace {

using Clock = std::chrono::steady_clock;

winsize Size(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  return size;
}

int MsLeft(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

Pty::Pty(int columns, int rows) {
  winsize size = Size(columns, rows);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) master_ = slave_ = -1;
}

Pty::~Pty() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

pid_t Pty::spawn(const std::function<void()>& body, bool keepSlave) {
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0), ::dup2(slave_, 1), ::dup2(slave_, 2);
    if (slave_ > 2) ::close(slave_);
    if (master_ > 2) ::close(master_);
    body();
    ::_exit(127);
  }
  if (!keepSlave && slave_ >= 0) {
    ::close(slave_);
    slave_ = -1;
  }
  return pid_;
}

bool Pty::readBlock(int timeoutMs) {
  if (closed_ || master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char block[65536];
  ssize_t count = ::read(master_, block, sizeof block);
  if (count <= 0) {
    closed_ = true;
    return false;
  }
  std::string_view bytes(block, static_cast<std::size_t>(count));
  bytesRead_ += bytes.size();
  output_.append(bytes);
  if (tail_ > 0 && output_.size() > 2 * tail_) output_.erase(0, output_.size() - tail_);
  if (answerer_) {
    std::string answer = answerer_(bytes);
    if (!answer.empty() && !write(answer)) return false;
  }
  return true;
}

void Pty::readFor(int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  do {
    if (!readBlock(MsLeft(until))) return;
  } while (Clock::now() < until);
}

void Pty::drain(int ms) {
  for (int wait = ms; readBlock(wait);) wait = 0;
}

bool Pty::readUntil(std::string_view text, std::size_t from, int timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(text, from) == std::string::npos) {
    if (closed_ || Clock::now() > until) return false;
    drain(10);
  }
  return true;
}

bool Pty::write(std::string_view bytes) const {
  return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void Pty::resize(int columns, int rows) const {
  winsize size = Size(columns, rows);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void Pty::hangUp() {
  ::close(master_);
  master_ = -1;
  closed_ = true;
}

std::optional<int> Pty::waitExit(int timeoutMs, rusage* usage) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    if (!closed_) readFor(10);
    int status = 0;
    pid_t done = ::wait4(pid_, &status, WNOHANG, usage);
    if (done == pid_) {
      exited_ = true;
      drain(0);
      return status;
    }
    if (closed_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

void Pty::kill(int signal) {
  ::kill(pid_, signal);
  if (signal == SIGKILL) {
    ::waitpid(pid_, nullptr, 0);
    exited_ = true;
  }
}

}  // namespace terminal_test
