// The list: one row per application (reference, date and time, initials,
// alias, real name, city, roles, how it ended), sorted by time, fitted to
// the terminal's width with the reference and the ending whole, coloured
// only when asked.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "inbox/inbox_folder.h"

struct ListStyle {
  std::size_t width = 0;  // columns to fit in; 0: no limit
  bool colour = false;
};

// How the run ended, in short words for the list's ENDED column:
// "finished", "stopped 2", "hang-up 1", "idle 2", "in progress",
// "abandoned" (a stopped run by the run record's reason and the sections
// it kept).
std::string ShortEndingText(const LoadedApplication& application);
// The same in full, for show: "stopped after 2 sections (hang-up)".
std::string EndingText(const LoadedApplication& application);

// One application's row, before the columns are fitted.
struct ListRow {
  std::array<std::string, 8> cells;
  Ending ending = Ending::Finished;
};
ListRow MakeListRow(const LoadedApplication& application);

// The columns' widths the rows need, gathered one row at a time, so that
// the rows need not all be kept to be laid out.
struct ListWidths {
  ListWidths();
  void add(const ListRow& row);
  std::array<std::size_t, 8> natural{};
  std::size_t rows = 0;
};

// How every row is laid out in the width: which columns are shown, how
// wide, and whether REF goes on a line of its own.
struct ListLayout {
  ListStyle style;
  std::array<std::size_t, 8> widths{};
  std::array<bool, 8> shown{};
  bool refApart = false;
  bool tooNarrow = false;  // even so, lines are cut at the width
};
ListLayout FitList(const ListWidths& widths, const ListStyle& style);

// The header row, and one row; each ends in a newline.
std::string FormatHeader(const ListLayout& layout);
std::string FormatRow(const ListLayout& layout, const ListRow& row);

// The header row and one row per application; nothing at all without rows.
std::string FormatList(const std::vector<ListRow>& rows, const ListStyle& style);
