#include "inbox/run_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "appfile/run_record.h"
#include "pc/text.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value as it was before the writer escaped it: \xHH is that byte and
// a doubled backslash one backslash; a backslash before anything else is
// kept as it stands.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '\\' && at + 1 < value.size() && value[at + 1] == '\\') {
      out += '\\';
      ++at;
    } else if (value[at] == '\\' && at + 3 < value.size() && value[at + 1] == 'x' &&
               HexDigit(value[at + 2]) >= 0 && HexDigit(value[at + 3]) >= 0) {
      out += static_cast<char>(HexDigit(value[at + 2]) * 16 + HexDigit(value[at + 3]));
      at += 3;
    } else {
      out += value[at];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string_view> RunFields::get(std::string_view key) const {
  for (const auto& [name, value] : values) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::optional<long long> WholeNumber(std::string_view text) {
  std::optional<std::uint64_t> number = pc::wholeNumber(text, UINT64_MAX, 18);
  if (!number) return std::nullopt;
  return static_cast<long long>(*number);
}

RunFieldsResult ReadRunFields(std::string_view text) {
  RunFieldsResult result;
  std::size_t number = 0;
  // The first bad line is reported; the lines around it still count.
  auto fault = [&](std::string what) {
    if (result.faultLine != 0) return;
    result.faultLine = number;
    result.fault = std::move(what);
  };
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (pc::trimmed(line).empty() || pc::trimmed(line).starts_with('#')) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      fault("not a \"key = value\" line");
      continue;
    }
    std::string_view key = pc::trimmed(line.substr(0, equals));
    std::string_view value = pc::trimmed(line.substr(equals + 1));
    std::span<const std::string_view> keys = RunRecordKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end() || result.record.get(key)) continue;
    // A number's key holding anything else is a damaged record: the value
    // is left out rather than passed on as a text.
    if (RunRecordKeyIsNumber(key) && !WholeNumber(value)) {
      fault("'" + std::string(key) + "' is not a whole number");
      continue;
    }
    result.record.values.emplace_back(key, Unescaped(value));
  }
  return result;
}
