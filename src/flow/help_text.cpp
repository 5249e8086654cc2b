#include "flow/help_text.h"

#include <string>

#include "pc/program_exit.h"

namespace {

constexpr KeyHelp kKeyHelps[] = {
    {"text fields",
     "Ins Left Right Home End Ctrl+Left Ctrl+Right Backspace Del Ctrl+E Ctrl+W Esc Enter Tab Up Down PgUp "
     "PgDn F10",
     "type (Ins: insert/overwrite), Left/Right, Home/End, Ctrl+Left/Ctrl+Right by word, Backspace, Del, "
     "Ctrl+E, Ctrl+W, Esc empties the field; Enter, Tab, Up, Down, PgUp, PgDn, F10 go on"},
    {"menus", "Up Down Left Right Enter", "Up/Down or Left/Right move the bar, Enter chooses"},
    {"check lists", "Up Down Space Enter Esc", "Up/Down move, Space marks, Enter or Esc finishes"},
    {"phone numbers", "Space Backspace Enter", "digits, Space, Backspace; Enter once all ten are there"},
    {"initials", "Enter", "Enter on an empty field quits without writing anything"},
    {"title and closing screens", "", "any key goes on"},
    {"anywhere", "Ctrl+C Ctrl+\\ Ctrl+Z",
     "Ctrl+C or Ctrl+\\ stops the run (exit code 255), Ctrl+Z suspends it"},
    {"accessible mode", "Backspace Ctrl+U Enter Ctrl+D",
     "each answer a line: Backspace, Ctrl+U takes back the line, Enter; a menu's or check list's answer is "
     "its item's number, an empty line ends a check list; Ctrl+D on an empty line ends the input"},
};

constexpr std::size_t kLineWidth = 79;

// "  NAME" and the help from column `column` on (on a line of its own after
// a name too long for the column), the words wrapped to the line's width
// and the lines after the first indented to the column.
void AppendEntry(std::string& text, std::string_view name, std::string_view help, std::size_t column) {
  std::string line = "  " + std::string(name);
  if (line.size() + 2 > column) {
    text.append(line).append("\n");
    line.clear();
  }
  line.append(column - line.size(), ' ');
  bool first = true;
  while (!help.empty()) {
    std::size_t end = help.find(' ');
    std::string_view word = help.substr(0, end);
    help = end == std::string_view::npos ? std::string_view{} : help.substr(end + 1);
    if (!first && line.size() + 1 + word.size() > kLineWidth) {
      text.append(line).append("\n");
      line.assign(column, ' ');
      first = true;
    }
    if (!first) line.append(" ");
    line.append(word);
    first = false;
  }
  text.append(line).append("\n");
}

std::string CodesOf(const pc::ExitCodeRange& codes) {
  std::string text = std::to_string(codes.first);
  if (codes.last != codes.first) text.append("-").append(std::to_string(codes.last));
  return text;
}

}  // namespace

std::span<const KeyHelp> KeyHelps() { return kKeyHelps; }

std::string KeysUsage() {
  std::string text = "Keys:\n";
  for (const KeyHelp& key : kKeyHelps) AppendEntry(text, key.where, key.help, 17);
  return text;
}

std::string ExitCodesUsage() {
  std::string text = "Exit codes:\n";
  for (const pc::ExitCodeRange& codes : pc::kExitCodes) AppendEntry(text, CodesOf(codes), codes.meaning, 11);
  return text;
}
