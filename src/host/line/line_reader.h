// A plain line editor over keys, for accessible mode: typed characters go
// at the end of the line, Backspace takes the last one back, Ctrl+U the
// whole line, Enter ends it; every other key is ignored. No I/O: what the
// terminal is to show comes back as echo (code page 437, "\b \b" to take a
// character back, "\n" at the end).
#pragma once

#include <optional>
#include <string>

#include "pc/key_codes.h"

namespace host::line {

class LineReader {
 public:
  // Long enough for any answer and a good deal more; a paste beyond it is
  // dropped, and the answer is refused as too long.
  static constexpr std::size_t kLongestLine = 1024;

  struct Typed {
    std::string echo;
    std::optional<std::string> line;  // the line, once Enter came
    bool endOfInput = false;          // Ctrl+D on an empty line
  };
  Typed type(pc::Key key);
  // What is typed so far (shown again after a suspend).
  const std::string& pending() const { return line_; }

 private:
  std::string line_;
  bool afterReturn_ = false;  // a line feed right after a return is the same line end
};

}  // namespace host::line
