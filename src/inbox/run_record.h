// The `run` record beside each delivered application: UTF-8 "key = value"
// lines that say how the run went (when, from where, how it ended). Keys a
// reader does not know are skipped; a value that was absent is left out.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RunRecord {
  std::vector<std::pair<std::string, std::string>> values;  // known keys, in file order

  std::optional<std::string_view> get(std::string_view key) const;
};

// The keys a run record may hold, in the order they are written.
std::span<const std::string_view> RunRecordKeys();
// Keys whose values are whole numbers.
bool IsNumericRunKey(std::string_view key);

struct RunRecordResult {
  RunRecord record;
  std::size_t faultLine = 0;  // 0: read whole
  std::string fault;
};

RunRecordResult ReadRunRecord(std::string_view text);
