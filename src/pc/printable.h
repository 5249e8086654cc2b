// Text from outside the program (a settings key or value, a file name, a
// reason the system gives) made fit to be quoted in a message on a
// terminal: nothing in it can move the cursor, set a title or change
// colours, and a long one does not flood the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// How many bytes a quoted text takes at most in a message, escapes and the
// "..." of a cut included.
constexpr std::size_t kQuotedBytes = 60;

// How many bytes a quoted location of the program's own (the working
// folder, a run's folder, the file written) takes at most: the longest path
// Linux takes (PATH_MAX, 4096) with every byte escaped, so that a path one
// can use is never cut and still names a folder one can find.
constexpr std::size_t kLocationBytes = 4 * 4096;

// The text with every control character (C0, DEL, C1), every character
// that changes the direction or visibility of text, and every byte that is
// not well-formed UTF-8 written as \xHH per byte, and a backslash as \\.
// When that is longer than kQuotedBytes it is cut, never inside an escape
// or a character, and ends in "...".
std::string printable(std::string_view text);

// The same for a path of the program's own, cut only beyond kLocationBytes.
std::string printableLocation(std::string_view path);

}  // namespace pc
