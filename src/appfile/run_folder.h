// A folder of its own for each run inside the inbox, so that applicants who
// share initials (or connect at the same moment) never touch each other's
// file. The name sorts by time and never collides: the UTC date and time,
// then the process id, e.g. 20261222T031500Z-4242; mkdir makes it, so two
// runs can never both get one.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

// The name for a run started at that time by that process.
std::string RunFolderName(std::time_t startedAt, pid_t pid);

struct RunFolderResult {
  std::string path;   // the folder made, as an absolute path; empty on a fault
  std::string fault;  // empty when all is well; else one line for standard error
};

// Makes this run's folder inside inbox and changes into it. A fault (the
// inbox missing, not a folder, not writable) means the run must stop
// before the screen opens.
RunFolderResult EnterRunFolder(const std::string& inbox);

// At the end of a run: a folder the run left empty (nobody got past the
// initials) goes again, so the inbox holds only applications.
void RemoveRunFolderIfEmpty(const std::string& path);
