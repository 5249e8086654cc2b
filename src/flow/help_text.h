// What the program tells of its keys and its exit codes, once: the usage
// text is made from these tables, and a test holds the README, the manual
// and the web page to them.
#pragma once

#include <span>
#include <string>
#include <string_view>

// The keys of one place of the program.
struct KeyHelp {
  std::string_view where;  // "text fields": the README's and the manual's name for the place
  std::string_view keys;   // every key the place takes, by name, one blank between
  std::string_view help;   // what the usage text says, every key of `keys` named in it
};

// Every place, in the order the usage text lists them.
std::span<const KeyHelp> KeyHelps();

// The "Keys:" and "Exit codes:" parts of the usage text: a heading, then a
// line for each place or code, indented by two, the help in a column and
// wrapped to fit 80 columns.
std::string KeysUsage();
std::string ExitCodesUsage();
