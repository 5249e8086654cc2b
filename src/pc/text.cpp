#include "pc/text.h"

#include "pc/cp437.h"

namespace pc {

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t most, std::size_t longest) {
  if (text.empty() || text.size() > longest) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before it grows, so no length of digits can overflow.
    if (digit > most || value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

template <typename Each>
bool everyCharacter(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    std::size_t length = cp437::decodeUtf8(text, at, codePoint);
    if (length == 0 || !each(codePoint)) return false;
    at += length;
  }
  return true;
}

}  // namespace

bool isUtf8(std::string_view text) {
  return everyCharacter(text, [](char32_t) { return true; });
}

bool isPlainUtf8(std::string_view text) {
  return everyCharacter(text, [](char32_t c) { return !isControl(c); });
}

}  // namespace pc
