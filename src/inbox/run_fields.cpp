#include "inbox/run_fields.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 18> kKeys = {
    "version",     "ref",  "ended", "exit_code",   "error_code",  "started",
    "ended_at",    "file", "lines", "bytes",       "sections",    "client_address",
    "client_port", "host", "term",  "colour_mode", "door_handle", "door_node"};
constexpr std::array<std::string_view, 7> kNumericKeys = {"version", "exit_code", "error_code", "lines",
                                                          "bytes",   "sections",  "client_port"};

std::string_view Trim(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

}  // namespace

std::optional<std::string_view> RunFields::get(std::string_view key) const {
  for (const auto& [name, value] : values) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::span<const std::string_view> RunFieldKeys() { return kKeys; }

bool IsNumericRunField(std::string_view key) {
  return std::find(kNumericKeys.begin(), kNumericKeys.end(), key) != kNumericKeys.end();
}

RunFieldsResult ReadRunFields(std::string_view text) {
  RunFieldsResult result;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (Trim(line).empty() || Trim(line).starts_with('#')) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // The first bad line is reported; the lines around it still count.
      if (result.faultLine == 0) {
        result.faultLine = number;
        result.fault = "not a \"key = value\" line";
      }
      continue;
    }
    std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end() || result.record.get(key)) continue;
    result.record.values.emplace_back(key, value);
  }
  return result;
}
