// How the program ends from deep inside a call chain: Console::Quit, the
// run-time error report and Ctrl-Break throw this, and main (or a test)
// catches it after the host has given the terminal back.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// What every message of the program to the user starts with.
constexpr std::string_view kMessagePrefix = "jixgen: ";

enum class ExitKind { Normal, RuntimeError, Break };

// What made a Break: the user or a signal, no key for the idle timeout, or
// the end of the time a board gave the call.
enum class BreakCause { Stop, Idle, TimeUp };

struct ProgramExit {
  int code = 0;
  ExitKind kind = ExitKind::Normal;
  std::string stdoutText;  // written to standard output once the screen is given back
  std::string stderrText;  // likewise, to standard error
  BreakCause cause = BreakCause::Stop;
};

}  // namespace pc
