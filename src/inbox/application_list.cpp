#include "inbox/application_list.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

#include "appfile/application_layout.h"
#include "inbox/application_export.h"
#include "pc/cp437.h"

namespace {

enum Column : std::size_t { kRef, kDate, kInitials, kAlias, kRealName, kCity, kRoles, kEnded, kColumns };
constexpr std::array<const char*, kColumns> kTitles = {"REF",       "DATE", "INITIALS", "ALIAS",
                                                       "REAL NAME", "CITY", "ROLES",    "ENDED"};
// REF is the key that show and take need, and ENDED what the row is about:
// both stay whole. When a row is too wide, the free texts give way first,
// each down to kComfortable characters; then REF goes on a line of its own
// above the rest of its row; then the columns a member of the staff needs
// least are left out (kLeaveOutFirst); then the free texts give way down to
// kNarrowest, and then they are left out too. So at 80 columns a row keeps
// its reference, how it ended, the alias, the roles and the city.
constexpr std::array<Column, 4> kGiveWay = {kRoles, kCity, kRealName, kAlias};
constexpr std::array<Column, 3> kLeaveOutFirst = {kRealName, kInitials, kDate};
constexpr std::array<Column, 3> kLeaveOutLast = {kRoles, kCity, kAlias};
constexpr std::size_t kComfortable = 12;
constexpr std::size_t kNarrowest = 6;
constexpr std::string_view kUnderRef = "  ";  // the rest of a row under its REF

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
          ShortEndingText(loaded)};
}

}  // namespace

ListRow MakeListRow(const LoadedApplication& application) { return {Cells(application), application.ending}; }

std::string ShortEndingText(const LoadedApplication& loaded) {
  if (loaded.ending != Ending::Stopped) return std::string(EndingName(loaded.ending));
  std::string why = "stopped";
  if (auto ended = loaded.run.get("ended"); ended && *ended != "finished") why = Shown(*ended);
  return why + " " + std::to_string(loaded.app.sections.size());
}

std::string EndingText(const LoadedApplication& loaded) {
  if (loaded.ending != Ending::Stopped) return std::string(EndingName(loaded.ending));
  std::size_t count = loaded.app.sections.size();
  std::string text = "stopped after " + std::to_string(count) + (count == 1 ? " section" : " sections");
  if (auto why = loaded.run.get("ended"); why && *why != "finished" && *why != "stopped") {
    text += " (" + Shown(*why) + ")";
  }
  return text;
}

ListWidths::ListWidths() {
  for (std::size_t c = 0; c < kColumns; ++c) natural[c] = Width(kTitles[c]);
}

void ListWidths::add(const ListRow& row) {
  for (std::size_t c = 0; c < kColumns; ++c) natural[c] = std::max(natural[c], Width(row.cells[c]));
  ++rows;
}

ListLayout FitList(const ListWidths& sizes, const ListStyle& style) {
  static_assert(std::tuple_size_v<decltype(ListRow::cells)> == kColumns);
  const std::array<std::size_t, kColumns>& natural = sizes.natural;
  ListLayout layout;
  layout.style = style;
  std::array<std::size_t, kColumns>& widths = layout.widths;
  std::array<bool, kColumns>& shown = layout.shown;
  widths = natural;
  shown.fill(true);
  bool& refApart = layout.refApart;
  // The width of the longest line of a row.
  auto total = [&] {
    std::size_t sum = refApart ? kUnderRef.size() : 0, count = 0;
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (!shown[c] || (refApart && c == kRef)) continue;
      sum += widths[c] + (count++ > 0 ? 2 : 0);
    }
    // A REF wider than the terminal is cut on its own line, whatever the rest.
    return refApart ? std::max(sum, style.width == 0 ? widths[kRef] : std::min(widths[kRef], style.width))
                    : sum;
  };
  auto fits = [&] { return style.width == 0 || total() <= style.width; };
  // Narrow the widest free text, one character at a time.
  std::size_t narrowest = kComfortable;
  auto narrow = [&] {
    widths = natural;
    while (!fits()) {
      Column widest = kColumns;
      for (Column c : kGiveWay) {
        if (shown[c] && widths[c] > narrowest && (widest == kColumns || widths[c] > widths[widest]))
          widest = c;
      }
      if (widest == kColumns) return;
      --widths[widest];
    }
  };
  narrow();
  if (!fits()) {
    refApart = true;
    narrow();
  }
  for (Column c : kLeaveOutFirst) {
    if (fits()) break;
    shown[c] = false;
    narrow();
  }
  if (!fits()) {
    narrowest = kNarrowest;
    narrow();
  }
  for (Column c : kLeaveOutLast) {
    if (fits()) break;
    shown[c] = false;
    narrow();
  }
  // Narrower than that: the end of each line goes, and the colours with it,
  // so that no escape sequence is cut.
  layout.tooNarrow = !fits();
  return layout;
}

namespace {

std::string Emit(const ListLayout& layout, const std::array<std::string, kColumns>& cells, bool header,
                 Ending ending) {
  const ListStyle& style = layout.style;
  const bool colour = style.colour && !layout.tooNarrow;
  std::string out;
  auto put = [&](std::string line) {
    if (header && colour) line = "\x1b[1m" + line + "\x1b[0m";
    if (layout.tooNarrow && Width(line) > style.width) line = Fit(line, style.width);
    out += line + "\n";
  };
  if (layout.refApart) {
    const bool cut = style.width != 0 && Width(cells[kRef]) > style.width;
    put(cut ? Fit(cells[kRef], style.width) : cells[kRef]);
  }
  std::string line = layout.refApart ? std::string(kUnderRef) : "";
  bool first = true;
  for (std::size_t c = 0; c < kColumns; ++c) {
    if (!layout.shown[c] || (layout.refApart && c == kRef)) continue;
    bool last = c + 1 == kColumns;
    std::string cell = last ? cells[c] : Fit(cells[c], layout.widths[c]);
    if (!header && last && colour) cell = EndingColour(ending) + cell + "\x1b[0m";
    line += (first ? "" : "  ") + cell;
    first = false;
  }
  put(line);
  return out;
}

}  // namespace

std::string FormatHeader(const ListLayout& layout) {
  std::array<std::string, kColumns> titles;
  std::copy(kTitles.begin(), kTitles.end(), titles.begin());
  return Emit(layout, titles, true, Ending::Finished);
}

std::string FormatRow(const ListLayout& layout, const ListRow& row) {
  return Emit(layout, row.cells, false, row.ending);
}

std::string FormatList(const std::vector<ListRow>& rows, const ListStyle& style) {
  if (rows.empty()) return {};
  ListWidths widths;
  for (const ListRow& row : rows) widths.add(row);
  const ListLayout layout = FitList(widths, style);
  std::string out = FormatHeader(layout);
  for (const ListRow& row : rows) out += FormatRow(layout, row);
  return out;
}
