#include "host/terminal/raw_mode.h"

#include <unistd.h>

#include <cerrno>

namespace host::terminal {

std::string notATerminal(int inputFd, int outputFd) {
  if (!isatty(inputFd)) return "standard input is not a terminal";
  if (!isatty(outputFd)) return "standard output is not a terminal";
  return {};
}

termios RawMode::makeRaw(termios t) {
  // Input: no CR to LF translation, no XON/XOFF flow control, no parity
  // stripping; a serial break does not interrupt.
  t.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  // Output: bytes go out as written.
  t.c_oflag &= ~OPOST;
  t.c_cflag |= CS8;
  // Local: no echo, no line editing, no Ctrl+V. ISIG stays: the interrupt
  // key is the Ctrl-Break stand-in and Ctrl+Z suspends.
  t.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  // Nor do those keys throw away what is unread: the terminal's answers to
  // the frames may be there, and the exit waits for them.
  t.c_lflag |= NOFLSH;
  // A read returns as soon as one byte is there; the host polls first.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

bool RawMode::enter(int fd) {
  termios current{};
  if (tcgetattr(fd, &current) != 0) return false;
  termios raw = makeRaw(current);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  fd_ = fd;
  saved_ = current;
  active_ = true;
  return true;
}

void RawMode::reapply() {
  if (!active_) return;
  termios raw = makeRaw(saved_);
  tcsetattr(fd_, TCSANOW, &raw);
}

void RawMode::leave() {
  if (!active_) return;
  int saved = errno;
  tcsetattr(fd_, TCSANOW, &saved_);
  errno = saved;
  active_ = false;
}

}  // namespace host::terminal
