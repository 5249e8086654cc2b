// The command lines of jixgen and jixgen-inbox, read one way: each program
// has a table of its options, and this reads the arguments by it the GNU
// way (getopt_long): long options may be shortened while they stay
// unambiguous, short ones may be grouped, "--" ends the options. What it
// says of a bad argument is made printable. And the one check of what they
// print: output that cannot be written (a full disk, a closed pipe) is a
// failure, as with any GNU program.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One option: its long name, its short one (a character, or kLongOnly and
// up for a long option alone), whether it takes a value, and whether
// reading stops once it is met (help and version act at once).
struct CommandOption {
  const char* longName;
  int shortName;
  bool takesValue = false;
  bool endsReading = false;
};
constexpr int kLongOnly = 0x100;

struct Arguments {
  struct Given {
    const CommandOption* option;
    std::string value;
  };
  std::vector<Given> options;  // in the order given
  std::vector<std::string> operands;
  std::string fault;  // empty when read whole; else the fault, without the program's name
};

// Operands may come between the options (jixgen-inbox's "list --state=cur
// ."), or the first operand ends the options.
enum class Operands { AmongOptions, AfterOptions };

Arguments ReadArguments(int argc, char** argv, std::span<const CommandOption> table, Operands operands);

// Writes text to standard output and flushes it. Empty when all of it was
// written, else "write error: REASON".
std::string WriteStandardOutput(std::string_view text);

// The help's last line, "\nThe manual: man PAGE\n", naming the manual page
// that is there: the build's PAGE.1 beside a program run from its build
// folder, else the installed one.
std::string ManualLine(std::string_view page);
