#include "host/line/line_reader.h"

#include <utility>

namespace host::line {

LineReader::Typed LineReader::type(pc::Key key) {
  Typed typed;
  const bool afterReturn = std::exchange(afterReturn_, false);
  if (key.ch == 0) {
    // Del at the end of a line is Backspace (a board's terminal sends it for that key).
    if (key.scan != pc::scan::kDel) return typed;
    key = pc::Char(pc::ascii::kBackspace);
  }
  switch (key.ch) {
    case pc::ascii::kLineFeed:
      if (afterReturn) return typed;
      [[fallthrough]];
    case pc::ascii::kEnter:
      afterReturn_ = key.ch == pc::ascii::kEnter;
      typed.echo = "\n";
      typed.line = std::exchange(line_, {});
      return typed;
    case pc::ascii::kBackspace:
      if (!line_.empty()) {
        line_.pop_back();
        typed.echo = "\b \b";
      }
      return typed;
    case 0x15:  // Ctrl+U
      for (std::size_t n = line_.size(); n > 0; --n) typed.echo += "\b \b";
      line_.clear();
      return typed;
    case 0x04:  // Ctrl+D
      typed.endOfInput = line_.empty();
      return typed;
    default:
      break;
  }
  // Other controls, and the blank that is no character (FFh), are not text.
  if (key.ch < 0x20 || key.ch == 0xFF || line_.size() >= kLongestLine) return typed;
  line_ += static_cast<char>(key.ch);
  typed.echo = std::string(1, static_cast<char>(key.ch));
  return typed;
}

}  // namespace host::line
