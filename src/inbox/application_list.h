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

// The header row and one row per application, each ending in a newline;
// nothing at all without rows.
std::string FormatList(const std::vector<ListRow>& rows, const ListStyle& style);
