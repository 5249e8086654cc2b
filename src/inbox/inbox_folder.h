// Where applications are found: an inbox laid out as a maildir (tmp/ while
// a run runs, new/ once it ended, cur/ once the staff took it; a folder per
// run holding INITIALS-JIX.APP and its `run` record), a plain folder of
// .APP files or of run folders, or one file. Finding, reading and taking.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "appfile/application_reader.h"
#include "inbox/run_fields.h"

enum class RunState : std::uint8_t { New, Cur, Tmp, Plain };
const char* RunStateName(RunState state);  // "new", "cur", "tmp", "file"

// Which runs of a maildir to look at; tmp/ comes with New and All.
enum class StateFilter : std::uint8_t { New, Cur, All };

struct InboxEntry {
  std::string ref;      // the run folder's name, or the file's name or path
  std::string file;     // the application file; empty for a run that wrote none yet
  std::string runFile;  // its run record; empty when there is none
  RunState state = RunState::Plain;
  std::string folder;  // the run folder; empty for a file on its own
};

struct FoundEntries {
  std::vector<InboxEntry> entries;
  std::vector<std::string> faults;  // one line each, for standard error
};

// Everything one argument names. Tmp runs only when withTmp.
FoundEntries FindEntries(const std::string& path, StateFilter filter, bool withTmp);

enum class Ending : std::uint8_t { Finished, Stopped, InProgress, Abandoned };

struct LoadedApplication {
  InboxEntry entry;
  Application app;
  RunFields run;
  std::time_t time = 0;  // the run's start, else the file's last change
  std::string initials;  // from the file's name
  Ending ending = Ending::Stopped;
};

struct Loaded {
  std::optional<LoadedApplication> application;  // empty: skipped
  std::vector<std::string> faults;               // "FILE:LINE: what is wrong"
};

// Reads one entry. A tmp run is in progress until it has not changed for
// abandonedAfter seconds.
Loaded LoadEntry(const InboxEntry& entry, std::time_t now, std::time_t abandonedAfter);

// The same in two steps, so that many entries are put in order by their
// run records and file times first, then read one at a time: an inbox of
// any size is never held in memory whole.
struct DatedEntry {
  InboxEntry entry;
  RunFields run;
  std::time_t time = 0;     // as LoadedApplication::time
  std::time_t changed = 0;  // the file's last change (the folder's while it has none)
};
DatedEntry DateEntry(const InboxEntry& entry, std::vector<std::string>& faults);
// Oldest first; the same time sorts by reference.
void SortByTime(std::vector<DatedEntry>& entries);
std::optional<LoadedApplication> ReadEntry(DatedEntry dated, std::time_t now, std::time_t abandonedAfter,
                                           std::vector<std::string>& faults);

// A file of the inbox read whole as the reader reads every file: a
// regular file only (never a wait on a FIFO), at most 4 MiB, as no
// application is near that. Empty, with fault set to "FILE: what is wrong",
// otherwise.
std::string ReadWhole(const std::string& path, std::string& fault);

// Empty when the file, its folders and links followed, is inside folder;
// else "FILE: a symbolic link out of FOLDER" (or why it cannot be told).
std::string OutsideFault(const std::string& file, const std::string& folder);

// A file or folder name made safe for a terminal, escaped as the program
// escapes its own paths (pc::printableLocation).
std::string Shown(std::string_view name);

// "2026-12-25T04:30:00Z" (as appfile/run_record's IsoUtc writes it) to a
// time; nothing for anything else.
std::optional<std::time_t> ParseUtcTime(std::string_view text);

// The file of a run: REF in new/, cur/ or tmp/ of the inbox, or a run folder
// or file of that name in it. Empty when there is none.
std::optional<InboxEntry> FindRun(const std::string& inbox, const std::string& ref);

// Moves new/REF to cur/REF and sets the folder's modification time to now,
// the time retention counts from. Empty when done, else what went wrong.
std::string TakeRun(const std::string& inbox, const std::string& ref);
