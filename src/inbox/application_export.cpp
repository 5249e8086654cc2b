#include "inbox/application_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "appfile/application_layout.h"
#include "appfile/run_record.h"
#include "inbox/run_fields.h"
#include "pc/cp437.h"
#include "pc/text.h"

namespace {

using namespace ApplicationLayout;

// Where the fields of a record go, one call for each, in the order of the
// record. The texts come in three kinds, each made safe in its own way:
// the file's own (code page 437 bytes: each byte has a printable glyph),
// the program's fixed words (UTF-8, printable), and what comes from
// outside (names from the disk, values of the run record: any bytes).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void null(std::string_view name) = 0;
  virtual void number(std::string_view name, long long value) = 0;
  virtual void fileText(std::string_view name, std::string_view cp437) = 0;
  virtual void word(std::string_view name, std::string_view utf8) = 0;
  virtual void outside(std::string_view name, std::string_view bytes) = 0;
  // A list: its items, then endList.
  virtual void list(std::string_view name) = 0;
  virtual void fileItem(std::string_view cp437) = 0;
  virtual void wordItem(std::string_view utf8) = 0;
  virtual void endList() = 0;
};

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

template <typename Lines>
void FileChain(Sink& sink, std::string_view name, const Lines& lines) {
  sink.list(name);
  for (std::string_view line : Chain(lines)) sink.fileItem(line);
  sink.endList();
}

std::string_view FileName(const std::string& path) {
  return std::string_view(path).substr(path.rfind('/') + 1);
}

void Fields(const LoadedApplication& loaded, Sink& sink) {
  const Application& app = loaded.app;
  sink.outside("ref", loaded.entry.ref);
  if (loaded.entry.file.empty()) {
    sink.null("file");
  } else {
    sink.outside("file", FileName(loaded.entry.file));
  }
  sink.word("state", RunStateName(loaded.entry.state));
  sink.word("status", EndingName(loaded.ending));
  sink.word("started", IsoUtc(loaded.time));
  sink.outside("initials", loaded.initials);
  // Counted as the run record counts them: each role visit, and the notes with the footer.
  sink.number("sections", static_cast<long long>(app.sections.size() + (app.finished ? 1 : 0)));
  sink.list("roles");
  for (std::size_t i = 0; i < app.sections.size(); ++i) {
    const std::uint8_t code = app.sections[i].code;
    const bool before =
        std::any_of(app.sections.begin(), app.sections.begin() + static_cast<std::ptrdiff_t>(i),
                    [code](const ReadSection& section) { return section.code == code; });
    if (!before) sink.wordItem(FindRoleSection(code)->role);
  }
  sink.endList();
  sink.fileText("upload_to", UploadTo(app.UploadTo));
  sink.fileText("guest_alias", app.GuestAlias.view());
  sink.fileText("guest_password", app.GuestPassword.view());
  for (const HeaderLine& line : HeaderLayout()) {
    if (line.kind == HeaderLineKind::Detail) sink.fileText(line.key, (app.record.*line.field).view());
    if (line.kind == HeaderLineKind::Reference && line.index == 0)
      FileChain(sink, line.key, app.record.*line.list);
  }
  for (const RoleSection& role : RoleSections()) {
    const ReadSection* visit = LastVisit(app, role.code);
    switch (role.body) {
      case SectionBody::Skills: {
        if (!visit) {
          sink.null(role.key);
          break;
        }
        sink.list(role.key);
        std::span<const bool> flags = role.readFlags(visit->answers);
        for (std::size_t i = 0; i < role.items.size(); ++i) {
          if (flags[i]) sink.wordItem(role.items[i].name);
        }
        sink.endList();
        break;
      }
      case SectionBody::Lines:
        if (visit) {
          FileChain(sink, role.key, visit->answers.*role.lines);
        } else {
          sink.null(role.key);
        }
        break;
      case SectionBody::Board: {
        using Text = ApplicantRecord::Text ApplicantRecord::*;
        const std::pair<std::string_view, Text> texts[] = {{"board_name", &ApplicantRecord::BoardName},
                                                           {"board_number", &ApplicantRecord::BoardNumber},
                                                           {"board_nup", &ApplicantRecord::BoardNup}};
        for (const auto& [name, text] : texts) {
          if (visit) {
            sink.fileText(name, (visit->answers.*text).view());
          } else {
            sink.null(name);
          }
        }
        break;
      }
    }
  }
  if (app.finished) {
    FileChain(sink, "notes", app.record.Notes);
  } else {
    sink.null("notes");
  }
  for (std::string_view key : RunRecordKeys()) {
    char name[64] = "run_";
    const std::size_t length = std::min(key.size(), sizeof name - 5);
    std::copy_n(key.data(), length, name + 4);
    const std::string_view field(name, 4 + length);
    std::optional<std::string_view> value = loaded.run.get(key);
    // The reader has left out a number's key that holds anything else.
    std::optional<long long> number = value && RunRecordKeyIsNumber(key) ? WholeNumber(*value) : std::nullopt;
    if (number) {
      sink.number(field, *number);
    } else if (value && !RunRecordKeyIsNumber(key)) {
      sink.outside(field, *value);
    } else {
      sink.null(field);
    }
  }
}

// The names alone.
class Names final : public Sink {
 public:
  std::vector<std::string> names;
  void null(std::string_view name) override { names.emplace_back(name); }
  void number(std::string_view name, long long) override { names.emplace_back(name); }
  void fileText(std::string_view name, std::string_view) override { names.emplace_back(name); }
  void word(std::string_view name, std::string_view) override { names.emplace_back(name); }
  void outside(std::string_view name, std::string_view) override { names.emplace_back(name); }
  void list(std::string_view name) override { names.emplace_back(name); }
  void fileItem(std::string_view) override {}
  void wordItem(std::string_view) override {}
  void endList() override {}
};

// JSON Lines, written straight into the output: one object a line, its
// texts valid UTF-8 whatever the inbox holds, controls (C0, DEL, C1)
// escaped as \u00XX, so that the line is safe to print on a terminal.
class JsonSink final : public Sink {
 public:
  explicit JsonSink(std::string& out) : out_(out) { out_ += '{'; }
  void finish() { out_ += "}\n"; }

  void null(std::string_view name) override {
    key(name);
    out_ += "null";
  }
  void number(std::string_view name, long long value) override {
    key(name);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }
  void fileText(std::string_view name, std::string_view cp437) override {
    key(name);
    fileString(cp437);
  }
  void word(std::string_view name, std::string_view utf8) override { outside(name, utf8); }
  void outside(std::string_view name, std::string_view bytes) override {
    key(name);
    outsideString(bytes);
  }
  void list(std::string_view name) override {
    key(name);
    out_ += '[';
    firstItem_ = true;
  }
  void fileItem(std::string_view cp437) override {
    item();
    fileString(cp437);
  }
  void wordItem(std::string_view utf8) override {
    item();
    outsideString(utf8);
  }
  void endList() override { out_ += ']'; }

 private:
  void key(std::string_view name) {
    if (!firstKey_) out_ += ',';
    firstKey_ = false;
    out_ += '"';
    out_ += name;  // the program's own names: plain ASCII
    out_ += "\":";
  }
  void item() {
    if (!firstItem_) out_ += ',';
    firstItem_ = false;
  }
  // Each byte's glyph in UTF-8, from a table made once; a quote and a
  // backslash escaped (no glyph is a control character).
  void fileString(std::string_view cp437) {
    static const std::array<std::string, 256> kGlyphs = [] {
      std::array<std::string, 256> glyphs;
      for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = pc::cp437::glyph(static_cast<std::uint8_t>(byte));
        if (glyph == '"' || glyph == '\\')
          glyphs[byte] = std::string("\\") + static_cast<char>(glyph);
        else
          pc::cp437::appendUtf8(glyphs[byte], glyph);
      }
      return glyphs;
    }();
    out_ += '"';
    for (unsigned char byte : cp437) {
      if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
        out_ += static_cast<char>(byte);
      } else {
        out_ += kGlyphs[byte];
      }
    }
    out_ += '"';
  }
  // Any bytes: what is not UTF-8 becomes U+FFFD.
  void outsideString(std::string_view bytes) {
    out_ += '"';
    for (std::size_t at = 0; at < bytes.size();) {
      char32_t c = 0;
      std::size_t length = pc::cp437::decodeUtf8(bytes, at, c);
      if (length == 0) {
        out_ += "\uFFFD";
        ++at;
        continue;
      }
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
        out_ += escape;
      } else {
        out_.append(bytes.substr(at, length));
      }
      at += length;
    }
    out_ += '"';
  }

  std::string& out_;
  bool firstKey_ = true;
  bool firstItem_ = true;
};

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

// A CSV row. What comes from outside is escaped as the list escapes it
// (Shown: controls and bytes that are not UTF-8 as \xHH, a backslash
// doubled), so that the row is valid UTF-8 and nothing in it can drive a
// terminal or a spreadsheet's import.
class CsvSink final : public Sink {
 public:
  explicit CsvSink(std::string& out) : out_(out) {}
  void finish() { out_ += "\r\n"; }

  void null(std::string_view) override { field(); }
  void number(std::string_view, long long value) override {
    field();
    out_ += std::to_string(value);
  }
  void fileText(std::string_view, std::string_view cp437) override { put(pc::cp437::toUtf8(cp437)); }
  void word(std::string_view, std::string_view utf8) override { put(utf8); }
  void outside(std::string_view, std::string_view bytes) override { put(Shown(bytes)); }
  void list(std::string_view) override { joined_.clear(); }
  void fileItem(std::string_view cp437) override { join(pc::cp437::toUtf8(cp437)); }
  void wordItem(std::string_view utf8) override { join(utf8); }
  void endList() override { put(joined_); }

 private:
  void field() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  void put(std::string_view text) {
    field();
    AppendCsvField(out_, text);
  }
  void join(std::string_view item) {
    if (!joined_.empty()) joined_ += "; ";
    joined_ += item;
  }

  std::string& out_;
  std::string joined_;
  bool first_ = true;
};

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
  Names names;
  Fields(LoadedApplication{}, names);
  return std::move(names.names);
}

std::string CsvHeader() {
  std::string line;
  for (const std::string& name : ExportFieldNames()) {
    if (!line.empty()) line += ',';
    AppendCsvField(line, name);
  }
  return line + "\r\n";
}

void AppendExportRecord(std::string& out, const LoadedApplication& application, ExportFormat format) {
  if (format == ExportFormat::Csv) {
    CsvSink sink(out);
    Fields(application, sink);
    sink.finish();
  } else {
    JsonSink sink(out);
    Fields(application, sink);
    sink.finish();
  }
}

std::string ExportRecord(const LoadedApplication& application, ExportFormat format) {
  std::string out;
  AppendExportRecord(out, application, format);
  return out;
}
