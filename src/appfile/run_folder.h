// A folder of its own for each run inside the inbox, delivered the way mail
// systems deliver into a maildir: the folder is made in INBOX/tmp/, the run
// writes there, and when the run ends in any way the process lives through
// the folder is renamed in one step into INBOX/new/. Readers and copy jobs
// look only in new/ (and move what they took into cur/), so they never see
// a file that is still being written; a run killed outright stays in tmp/.
//
// The name sorts by time and stays unique when several hosts share one inbox
// over a network file system: the UTC start time, the process id, a random
// part (two sessions in separate pid namespaces may have the same process
// id) and the host name, e.g. 20261225T043000Z.P4242R9f3a6c01.boardhost.
// mkdir makes it, so two runs can never both get one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The three folders of an inbox.
inline constexpr std::string_view kRunningFolder = "tmp";
inline constexpr std::string_view kDeliveredFolder = "new";
inline constexpr std::string_view kTakenFolder = "cur";

// The UTC stamp a run folder's name begins with, "20261225T043000Z".
inline constexpr std::size_t kRunStampLength = 16;
std::string RunStamp(std::time_t at);

// The name for a run started at that time by that process on that host;
// unique is the random part. A host name is kept to letters, digits, '-',
// '_' and inner dots, and to 64 of them.
std::string RunFolderName(std::time_t startedAt, pid_t pid, std::uint32_t unique, std::string_view host);

// This machine's host name, as a run folder name holds it.
std::string ThisHostName();

struct RunFolderResult;
class RunFolder;
RunFolderResult EnterRunFolder(const std::string& inbox, std::uint64_t minFreeBytes);
std::string DeliverRunFolder(RunFolder& folder, std::string_view record);

class RunFolder {
 public:
  RunFolder() = default;
  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&& other) noexcept;
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder();

  // Whether there is a folder (an inbox was set and the folder was made).
  bool made() const { return inboxFd_ >= 0; }
  // The folder's name: the run's reference.
  const std::string& name() const { return name_; }
  // Where the folder is now, as an absolute path.
  std::string path() const;
  std::time_t startedAt() const { return startedAt_; }
  bool delivered() const { return delivered_; }
  // Why the last delivery failed, without the folder's path (for the
  // applicant, who is told the reference instead); empty after none.
  const std::string& undelivered() const { return undelivered_; }

 private:
  friend RunFolderResult EnterRunFolder(const std::string& inbox, std::uint64_t minFreeBytes);
  friend std::string DeliverRunFolder(RunFolder& folder, std::string_view record);

  int inboxFd_ = -1;   // the inbox, held open so that a rename never depends on the working directory
  int recordFd_ = -1;  // the run record, made with its room reserved as the folder is made
  std::string inbox_;  // as an absolute path, for messages
  std::string undelivered_;
  std::string name_;
  std::time_t startedAt_ = 0;
  bool delivered_ = false;
};

struct RunFolderResult {
  RunFolder folder;   // made() is false on a fault
  std::string fault;  // empty when all is well; else one line for standard error and the log
};

// The name of the file in each delivered folder that says how the run went.
inline constexpr std::string_view kRunRecordName = "run";
// The disk space taken for it as the folder is made: well over the longest
// record (every value from outside at its longest, escaped).
inline constexpr std::size_t kRunRecordRoom = 8192;

// Makes this run's folder in inbox's tmp/ and changes into it; tmp/, new/
// and cur/ are made first where they are missing. The folder's record file
// is made at once, empty, with the room its text will need reserved on the
// disk, so that however full the disk is at the end a run is delivered
// with its record. A fault (the inbox missing, not a folder, not writable,
// with less than minFreeBytes free on its file system, or without the
// record's room) means the run must stop before the screen opens.
RunFolderResult EnterRunFolder(const std::string& inbox, std::uint64_t minFreeBytes);

// At the end of a run. A folder the run left with nothing but the record's
// room (nobody got past the initials) goes again, so the inbox holds only
// applications. Otherwise record is written into the room reserved for it
// as the file named kRunRecordName, the files are flushed to the disk, and
// the folder moves from tmp/ to new/ in one rename. Empty when all is well
// (or there was no folder), else one line saying what failed, with the
// folder's path (for the log); the folder then stays in tmp/.
std::string DeliverRunFolder(RunFolder& folder, std::string_view record);
