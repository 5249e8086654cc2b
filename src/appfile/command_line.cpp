#include "appfile/command_line.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/printable.h"

namespace {

const CommandOption* FindOption(std::span<const CommandOption> table, int shortName) {
  for (const CommandOption& option : table) {
    if (option.shortName == shortName) return &option;
  }
  return nullptr;
}

// getopt_long found a long option it could not take: unknown, or a prefix
// of more than one.
std::string LongOptionFault(std::span<const CommandOption> table, std::string_view argument) {
  std::string_view name = argument.substr(2, argument.find('=') - 2);
  int matches = 0;
  for (const CommandOption& option : table) {
    if (std::string_view(option.longName).starts_with(name)) ++matches;
  }
  if (matches > 1) return "option '--" + pc::printable(name) + "' is ambiguous";
  return "unrecognized option '" + pc::printable(argument) + "'";
}

}  // namespace

Arguments ReadArguments(int argc, char** argv, std::span<const CommandOption> table, Operands operands) {
  Arguments line;
  // Getopt's own messages are off, so that what a fault quotes is made
  // printable; ':' first tells a missing value apart.
  std::string shortNames = operands == Operands::AfterOptions ? "+:" : ":";
  std::vector<option> longOptions;
  for (const CommandOption& option : table) {
    if (option.shortName < kLongOnly) {
      shortNames += static_cast<char>(option.shortName);
      if (option.takesValue) shortNames += ':';
    }
    longOptions.push_back(
        {option.longName, option.takesValue ? required_argument : no_argument, nullptr, option.shortName});
  }
  longOptions.push_back({});
  opterr = 0;
  optind = 1;
  for (;;) {
    const int before = optind;
    const int found = getopt_long(argc, argv, shortNames.c_str(), longOptions.data(), nullptr);
    if (found == -1) break;
    // The argument the option came in (getopt may have stepped past it).
    const std::string_view argument = argv[std::min(before, argc - 1)];
    const std::string_view stepped = argv[optind - 1];
    if (found == ':') {
      const CommandOption* option = FindOption(table, optopt);
      if (option && (option->shortName >= kLongOnly || stepped.starts_with("--"))) {
        line.fault = "option '--" + std::string(option->longName) + "' requires an argument";
      } else {
        line.fault = "option requires an argument -- '" + pc::printable(std::string(1, char(optopt))) + "'";
      }
      return line;
    }
    if (found == '?') {
      if (optopt == 0) {
        line.fault = LongOptionFault(table, stepped);
      } else if (const CommandOption* option = FindOption(table, optopt);
                 option && argument.starts_with("--")) {
        line.fault = "option '--" + std::string(option->longName) + "' doesn't allow an argument";
      } else {
        line.fault = "invalid option -- '" + pc::printable(std::string(1, static_cast<char>(optopt))) + "'";
      }
      return line;
    }
    const CommandOption* option = FindOption(table, found);
    line.options.push_back({option, optarg ? optarg : ""});
    if (option->endsReading) return line;
  }
  line.operands.assign(argv + optind, argv + argc);
  return line;
}

std::string WriteStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return std::string("write error: ") + std::strerror(errno);
  return {};
}

std::string ManualLine(std::string_view page) {
  std::string shown(page);
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof self) {
    std::string beside(self, static_cast<std::size_t>(length));
    beside.replace(beside.rfind('/') + 1, std::string::npos, std::string(page) + ".1");
    struct stat status;
    if (::stat(beside.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      shown = pc::printableLocation(beside);
  }
  return "\nThe manual: man " + shown + "\n";
}
