// One record per application with named fields, as JSON Lines or CSV
// (RFC 4180), valid UTF-8 whatever the inbox holds. The fields are the
// same, in the same order, in both (docs/inbox.md names every one): a list
// is a JSON array and, in CSV, its items joined with "; "; a value the file
// does not hold is null, or an empty CSV field. Nothing from the inbox
// reaches the output as a control character: JSON escapes them, CSV shows
// names and run-record values as the list does (\xHH).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inbox/inbox_folder.h"

enum class ExportFormat : std::uint8_t { Json, Csv };

// The names of the fields, in order.
std::vector<std::string> ExportFieldNames();

// How the run ended, as the export and the list word it.
std::string_view EndingName(Ending ending);

// The CSV header line, CR LF included.
std::string CsvHeader();
// One record: a JSON object on one line, or a CSV row; each ends its line.
void AppendExportRecord(std::string& out, const LoadedApplication& application, ExportFormat format);
std::string ExportRecord(const LoadedApplication& application, ExportFormat format);

// The lines of a chain (an answer is asked only after a non-empty one):
// those before the first empty one.
template <typename Lines>
std::vector<std::string_view> Chain(const Lines& lines) {
  std::vector<std::string_view> chain;
  for (const auto& line : lines) {
    if (line.empty()) break;
    chain.push_back(line.view());
  }
  return chain;
}
