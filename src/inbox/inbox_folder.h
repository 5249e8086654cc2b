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

// What the listing keeps of each run or file until its batch is read: its
// place in the order and where it is, a few bytes each, so that an inbox of
// a million runs is listed and sorted in a few dozen megabytes. The run
// record and the application are read only when its batch is.
struct Listed {
  std::time_t time = 0;      // the order: the time the name begins with, else the last change
  std::uint32_t offset = 0;  // the name's kept part in Listing::names
  std::uint32_t place = 0;   // the folder it is in, in Listing::places
  std::uint16_t length = 0;
  std::uint16_t host = 0;  // the name's last part, in Listing::hosts, when stamped
  bool stamped = false;    // the name is the stamp of time, the kept part, '.' and the host
  bool runFolder = false;  // a run's folder; else an application file
  RunState state = RunState::Plain;
};
static_assert(sizeof(Listed) <= 24, "a million runs are listed in a few dozen megabytes");

struct Listing {
  std::vector<std::string> places;  // the folders listed; a FILE named alone is a place of its own
  std::vector<std::string> hosts;
  std::string names;
  std::vector<Listed> entries;
  std::vector<std::string> faults;  // one line each, for standard error

  // The run folder's or the file's name (for a FILE named alone, its path).
  std::string ref(const Listed& entry) const;
  std::string path(const Listed& entry) const;
};

// Adds everything one argument names to the listing. Tmp runs only when withTmp.
void ListEntries(const std::string& path, StateFilter filter, bool withTmp, Listing& listing);
// Oldest first; the same time sorts by reference.
void SortListing(Listing& listing);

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

// Reads a listed run (each application file of its folder, normally one)
// or file; adds what was read to applications and what went wrong to faults.
void ReadListed(const Listing& listing, const Listed& entry, std::time_t now, std::time_t abandonedAfter,
                std::vector<LoadedApplication>& applications, std::vector<std::string>& faults);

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
// "20261225T043000Z", as a run folder's name begins, to a time.
std::optional<std::time_t> ParseStamp(std::string_view text);

// The file of a run: REF in new/, cur/ or tmp/ of the inbox, or a run folder
// or file of that name in it. Empty when there is none.
std::optional<InboxEntry> FindRun(const std::string& inbox, const std::string& ref);

// Moves new/REF to cur/REF and sets the folder's modification time to now,
// the time retention counts from. Empty when done, else what went wrong.
std::string TakeRun(const std::string& inbox, const std::string& ref);
