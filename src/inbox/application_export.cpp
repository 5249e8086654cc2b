#include "inbox/application_export.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "appfile/application_layout.h"
#include "appfile/run_record.h"
#include "pc/cp437.h"
#include "pc/text.h"

namespace {

using namespace ApplicationLayout;
using List = std::vector<std::string>;
// null, a text, a whole number, a list of texts
using Value = std::variant<std::monostate, std::string, long long, List>;

struct Field {
  std::string name;
  Value value;
};

std::string Utf8(std::string_view bytes) { return pc::cp437::toUtf8(bytes); }

List Utf8List(const std::vector<std::string_view>& items) {
  List list;
  for (std::string_view item : items) list.push_back(Utf8(item));
  return list;
}

// The header's board line is the name, one space and the number; a board
// without a name or a number leaves that space at an end, or alone.
std::string_view UploadTo(std::string_view line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return line.substr(start, line.find_last_not_of(' ') + 1 - start);
}

// The last visit of a role: the file keeps every visit, the export the
// answers the applicant left last.
const ReadSection* LastVisit(const Application& app, std::uint8_t code) {
  const ReadSection* last = nullptr;
  for (const ReadSection& section : app.sections) {
    if (section.code == code) last = &section;
  }
  return last;
}

// A run record is UTF-8 by its rules; a byte that breaks them is shown as
// U+FFFD rather than passed on.
std::string ValidUtf8(std::string_view text) {
  std::string valid;
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    std::size_t length = pc::cp437::decodeUtf8(text, at, codePoint);
    if (length == 0) {
      valid += "\uFFFD";
      ++at;
    } else {
      valid.append(text.substr(at, length));
      at += length;
    }
  }
  return valid;
}

std::optional<long long> WholeNumber(std::string_view text) {
  std::optional<std::uint64_t> number = pc::wholeNumber(text, UINT64_MAX, 18);
  if (!number) return std::nullopt;
  return static_cast<long long>(*number);
}

std::vector<Field> Fields(const LoadedApplication& loaded) {
  const Application& app = loaded.app;
  std::vector<Field> fields;
  auto add = [&fields](std::string name, Value value) {
    fields.push_back({std::move(name), std::move(value)});
  };
  add("ref", loaded.entry.ref);
  add("file", loaded.entry.file.empty() ? Value{}
                                        : Value{loaded.entry.file.substr(loaded.entry.file.rfind('/') + 1)});
  add("state", std::string(RunStateName(loaded.entry.state)));
  add("status", std::string(EndingName(loaded.ending)));
  add("started", IsoUtc(loaded.time));
  add("initials", loaded.initials);
  // Counted as the run record counts them: each role visit, and the notes with the footer.
  add("sections", static_cast<long long>(app.sections.size() + (app.finished ? 1 : 0)));
  List roles;
  for (const ReadSection& section : app.sections) {
    std::string role(FindRoleSection(section.code)->role);
    if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
  }
  add("roles", roles);
  add("upload_to", Utf8(UploadTo(app.UploadTo)));
  add("guest_alias", Utf8(app.GuestAlias.view()));
  add("guest_password", Utf8(app.GuestPassword.view()));
  for (const HeaderLine& line : HeaderLayout()) {
    if (line.kind == HeaderLineKind::Detail)
      add(std::string(line.key), Utf8((app.record.*line.field).view()));
    if (line.kind == HeaderLineKind::Reference && line.index == 0) {
      add(std::string(line.key), Utf8List(Chain(app.record.*line.list)));
    }
  }
  for (const RoleSection& role : RoleSections()) {
    const ReadSection* visit = LastVisit(app, role.code);
    switch (role.body) {
      case SectionBody::Skills: {
        if (!visit) {
          add(std::string(role.key), {});
          break;
        }
        List chosen;
        std::span<const bool> flags = role.readFlags(visit->answers);
        for (std::size_t i = 0; i < role.items.size(); ++i) {
          if (flags[i]) chosen.emplace_back(role.items[i].name);
        }
        add(std::string(role.key), chosen);
        break;
      }
      case SectionBody::Lines:
        add(std::string(role.key), visit ? Value{Utf8List(Chain(visit->answers.*role.lines))} : Value{});
        break;
      case SectionBody::Board:
        add("board_name", visit ? Value{Utf8(visit->answers.BoardName.view())} : Value{});
        add("board_number", visit ? Value{Utf8(visit->answers.BoardNumber.view())} : Value{});
        add("board_nup", visit ? Value{Utf8(visit->answers.BoardNup.view())} : Value{});
        break;
    }
  }
  add("notes", app.finished ? Value{Utf8List(Chain(app.record.Notes))} : Value{});
  for (std::string_view key : RunRecordKeys()) {
    std::optional<std::string_view> value = loaded.run.get(key);
    Value field;
    if (value) {
      std::optional<long long> number = IsNumericRunField(key) ? WholeNumber(*value) : std::nullopt;
      field = number ? Value{*number} : Value{ValidUtf8(*value)};
    }
    add("run_" + std::string(key), field);
  }
  return fields;
}

// RFC 4180: a field with a comma, a quote or a line end goes in quotes,
// its quotes doubled.
void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string CsvText(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<long long>(&value)) return std::to_string(*number);
  if (const auto* list = std::get_if<List>(&value)) {
    std::string joined;
    for (const std::string& item : *list) joined += (joined.empty() ? "" : "; ") + item;
    return joined;
  }
  return {};
}

}  // namespace

std::string_view EndingName(Ending ending) {
  switch (ending) {
    case Ending::Finished:
      return "finished";
    case Ending::Stopped:
      return "stopped";
    case Ending::InProgress:
      return "in progress";
    case Ending::Abandoned:
      break;
  }
  return "abandoned";
}

std::vector<std::string> ExportFieldNames() {
  std::vector<std::string> names;
  for (const Field& field : Fields(LoadedApplication{})) names.push_back(field.name);
  return names;
}

std::string CsvHeader() {
  std::string line;
  for (const std::string& name : ExportFieldNames()) {
    if (!line.empty()) line += ',';
    AppendCsvField(line, name);
  }
  return line + "\r\n";
}

std::string ExportRecord(const LoadedApplication& application, ExportFormat format) {
  std::vector<Field> fields = Fields(application);
  if (format == ExportFormat::Csv) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += ',';
      AppendCsvField(line, CsvText(fields[i].value));
    }
    return line + "\r\n";
  }
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Field& field : fields) {
    nlohmann::ordered_json& slot = object[field.name];
    if (const auto* text = std::get_if<std::string>(&field.value)) slot = *text;
    if (const auto* number = std::get_if<long long>(&field.value)) slot = *number;
    if (const auto* list = std::get_if<List>(&field.value)) slot = *list;
  }
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
