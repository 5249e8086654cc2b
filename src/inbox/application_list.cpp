#include "inbox/application_list.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <span>

#include "appfile/application_layout.h"
#include "inbox/application_export.h"
#include "pc/cp437.h"

namespace {

enum Column : std::size_t { kRef, kDate, kInitials, kAlias, kRealName, kCity, kRoles, kEnded, kColumns };
constexpr std::array<const char*, kColumns> kTitles = {"REF",       "DATE", "INITIALS", "ALIAS",
                                                       "REAL NAME", "CITY", "ROLES",    "ENDED"};
// When a row is too wide, the texts give way first, then the rest; each
// keeps at least kNarrowest characters. The reference never does: it is
// what show and take are given.
constexpr std::array<Column, 4> kGiveWayFirst = {kRoles, kCity, kRealName, kAlias};
constexpr std::array<Column, 3> kGiveWayLast = {kEnded, kDate, kInitials};
constexpr std::size_t kNarrowest = 6;

std::size_t Width(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// At most width characters; a cut text ends in an ellipsis.
std::string Fit(const std::string& utf8, std::size_t width) {
  if (Width(utf8) <= width) return utf8 + std::string(width - Width(utf8), ' ');
  std::string cut;
  std::size_t characters = 0;
  for (char c : utf8) {
    bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts && ++characters > width - 1) break;
    cut += c;
  }
  return cut + "\u2026";
}

std::string LocalTime(std::time_t time) {
  struct tm parts {};
  ::localtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

const char* EndingColour(Ending ending) {
  switch (ending) {
    case Ending::Finished:
      return "\x1b[32m";
    case Ending::Stopped:
      return "\x1b[33m";
    case Ending::InProgress:
      return "\x1b[36m";
    case Ending::Abandoned:
      break;
  }
  return "\x1b[31m";
}

std::array<std::string, kColumns> Cells(const LoadedApplication& loaded) {
  const Application& app = loaded.app;
  std::string roles;
  for (const ApplicationLayout::RoleSection& role : ApplicationLayout::RoleSections()) {
    bool chosen = std::any_of(app.sections.begin(), app.sections.end(),
                              [&](const ReadSection& section) { return section.code == role.code; });
    if (chosen) roles += (roles.empty() ? "" : ", ") + std::string(role.role);
  }
  return {Shown(loaded.entry.ref),
          LocalTime(loaded.time),
          Shown(loaded.initials),
          pc::cp437::toUtf8(app.record.Alias.view()),
          pc::cp437::toUtf8(app.record.RealName.view()),
          pc::cp437::toUtf8(app.record.Location.view()),
          roles,
          EndingText(loaded)};
}

}  // namespace

ListRow MakeListRow(const LoadedApplication& application) { return {Cells(application), application.ending}; }

std::string EndingText(const LoadedApplication& loaded) {
  if (loaded.ending != Ending::Stopped) return std::string(EndingName(loaded.ending));
  std::size_t count = loaded.app.sections.size();
  std::string text = "stopped after " + std::to_string(count) + (count == 1 ? " section" : " sections");
  if (auto why = loaded.run.get("ended"); why && *why != "finished" && *why != "stopped") {
    text += " (" + Shown(*why) + ")";
  }
  return text;
}

std::string FormatList(const std::vector<ListRow>& rows, const ListStyle& style) {
  static_assert(std::tuple_size_v<decltype(ListRow::cells)> == kColumns);

  std::array<std::size_t, kColumns> natural{};
  for (std::size_t c = 0; c < kColumns; ++c) natural[c] = Width(kTitles[c]);
  for (const ListRow& row : rows) {
    for (std::size_t c = 0; c < kColumns; ++c) natural[c] = std::max(natural[c], Width(row.cells[c]));
  }
  std::array<std::size_t, kColumns> widths = natural;
  // With the reference on a line of its own above the rest of its row.
  bool refApart = false;
  auto total = [&] {
    std::size_t sum = 0;
    for (std::size_t c = refApart ? 1 : 0; c < kColumns; ++c) sum += widths[c] + (c + 1 < kColumns ? 2 : 0);
    return sum;
  };
  // Narrow the widest column that may give way, one character at a time.
  auto narrow = [&](std::span<const Column> columns) {
    while (style.width > 0 && total() > style.width) {
      Column widest = kColumns;
      for (Column c : columns) {
        if (widths[c] > kNarrowest && (widest == kColumns || widths[c] > widths[widest])) widest = c;
      }
      if (widest == kColumns) return;
      --widths[widest];
    }
  };
  narrow(kGiveWayFirst);
  // A whole reference leaves too little room for the texts at their least:
  // it goes apart, before the date or the ending are cut.
  if (style.width > 0 && total() > style.width) {
    refApart = true;
    widths = natural;
    narrow(kGiveWayFirst);
  }
  narrow(kGiveWayLast);

  // Narrower than every column at its least: the end of each row goes, and
  // the colours with it, so that no escape sequence is cut.
  const bool tooNarrow = style.width > 0 && total() > style.width;
  const bool colour = style.colour && !tooNarrow;
  std::string out;
  auto emit = [&](const std::array<std::string, kColumns>& cells, bool header, Ending ending) {
    std::string line;
    if (header && colour) line += "\x1b[1m";
    if (refApart) out += (header && colour ? "\x1b[1m" + cells[kRef] + "\x1b[0m" : cells[kRef]) + "\n";
    for (std::size_t c = refApart ? 1 : 0; c < kColumns; ++c) {
      bool last = c + 1 == kColumns;
      std::string cell = Fit(cells[c], widths[c]);
      if (last) cell.erase(cell.find_last_not_of(' ') + 1);
      if (!header && last && colour) cell = EndingColour(ending) + cell + "\x1b[0m";
      line += cell;
      if (!last) line += "  ";
    }
    if (header && colour) line += "\x1b[0m";
    if (tooNarrow && Width(line) > style.width) line = Fit(line, style.width);
    out += line + "\n";
  };
  std::array<std::string, kColumns> titles;
  std::copy(kTitles.begin(), kTitles.end(), titles.begin());
  emit(titles, true, Ending::Finished);
  for (const ListRow& row : rows) emit(row.cells, false, row.ending);
  return out;
}
