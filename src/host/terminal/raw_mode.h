// Raw mode on the terminal the keys come from, with the settings it had
// kept for the way back.
#pragma once

#include <termios.h>

#include <string>

namespace host::terminal {

// Empty when both descriptors are terminals, else which one is not
// ("standard input is not a terminal").
std::string notATerminal(int inputFd, int outputFd);

class RawMode {
 public:
  RawMode() = default;
  ~RawMode() { leave(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Saves the terminal's settings and switches to raw mode. False (errno
  // set) when the terminal refuses.
  bool enter(int fd);
  // Switches to raw mode again without saving anew (after something else
  // changed the settings behind our back).
  void reapply();
  // Puts the saved settings back. Nothing when not entered.
  void leave();
  const termios& saved() const { return saved_; }

  // The settings the program runs with, made from the user's.
  static termios makeRaw(termios t);

 private:
  int fd_ = -1;
  bool active_ = false;
  termios saved_{};
};

}  // namespace host::terminal
