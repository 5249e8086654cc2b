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

// The exit status of a run stopped by Ctrl+C, a signal, the idle timeout or
// the end of a board's time.
constexpr int kStoppedExitCode = 255;

// Every exit status jixgen ends with, once: the usage text lists them from
// here, and the README and the manual must name the same ones.
struct ExitCodeRange {
  int first;
  int last;                  // first..last share the meaning
  std::string_view meaning;  // a few words for the usage text
};
constexpr ExitCodeRange kExitCodes[] = {
    {0, 0, "the normal end, or quitting at the initials"},
    {1, 1, "a bad argument, a bad settings file or no usable terminal"},
    {2, 5, "the application file could not be opened (5: access denied)"},
    {101, 101, "disk write error"},
    {150, 162, "disk hardware errors"},
    {kStoppedExitCode, kStoppedExitCode, "stopped by Ctrl+C or a signal"},
};

struct ProgramExit {
  int code = 0;
  ExitKind kind = ExitKind::Normal;
  std::string stdoutText;  // written to standard output once the screen is given back
  std::string stderrText;  // likewise, to standard error
  BreakCause cause = BreakCause::Stop;
  // A run-time error's file (its own name), the folder it is in and what
  // the system said, each printable, as stderrText says them: "jixgen:
  // FILE in FOLDER: REASON". A run in an inbox names the file otherwise.
  std::string errorFile = {};
  std::string errorFolder = {};
  std::string errorReason = {};
};

}  // namespace pc
