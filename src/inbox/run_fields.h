// The `run` record beside each delivered application (appfile/run_record
// writes it), read back as its fields: UTF-8 "key = value" lines that say
// how the run went. Keys this reader does not know are skipped, and a value
// the record left out stays absent, so records of later versions, and the
// door's keys, read as well. Values are given with the writer's escapes
// (\xHH, a doubled backslash) undone; a key the record's table holds as a
// number (appfile/run_record) with anything else is a fault, and left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RunFields {
  std::vector<std::pair<std::string, std::string>> values;  // known keys, in file order

  std::optional<std::string_view> get(std::string_view key) const;
};

// A whole number as the record writes one (digits only), else nothing.
std::optional<long long> WholeNumber(std::string_view text);

struct RunFieldsResult {
  RunFields record;
  std::size_t faultLine = 0;  // 0: read whole
  std::string fault;
};

RunFieldsResult ReadRunFields(std::string_view text);
