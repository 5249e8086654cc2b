// Small helpers for text from outside the program (settings, drop files,
// run records, the environment), written once for every layer above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// What a line of a settings file, a record or a drop file may carry around
// its value.
constexpr std::string_view kBlanks = " \t";

// The text without the given characters at either end.
std::string_view trimmed(std::string_view text, std::string_view blanks = kBlanks);

// A whole number written in digits only (no sign, no blanks), from 0 to
// most, in at most `longest` characters; leading zeros are allowed.
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t most,
                                         std::size_t longest = std::string_view::npos);

// A C0 control, DEL or a C1 control: what a terminal or a file acts on
// rather than shows.
constexpr bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Whether the text is well-formed UTF-8.
bool isUtf8(std::string_view text);

// Whether the text is well-formed UTF-8 without a control character.
bool isPlainUtf8(std::string_view text);

}  // namespace pc
