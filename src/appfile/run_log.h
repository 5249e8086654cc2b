// The server's record of every run: a line when a run starts, when it ends
// and when one is refused before the screen opens, so that a sysop sees who
// was served and who was turned away. Everything else jixgen says goes to
// the applicant's terminal only.
//
// The `log` setting (or --log) says where the lines go: "syslog" (syslog(3),
// ident jixgen, facility user), an absolute PATH (each line appended with a
// single write, so runs at once never mix their lines), or "off". Unset, it
// is syslog when runs go into an inbox and off otherwise.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct LogTarget {
  enum class Kind { Default, Off, Syslog, File };
  Kind kind = Kind::Default;
  std::string path;  // with File
};

// The setting's value as a target: empty when taken, else what is wrong.
std::string ParseLogTarget(std::string_view value, LogTarget& target);

// What Default means for a run with or without an inbox.
LogTarget ResolveLogTarget(const LogTarget& target, bool hasInbox);

// The lines, without the time and program name that the log puts before
// them. Values from outside are made printable.
struct RunStart {
  std::string ref;  // the run folder's name; empty without an inbox
  std::string clientAddress, clientPort;
  std::string term;
  // A door's caller, from the board's drop file; empty otherwise.
  std::string doorHandle = {};
  std::string doorNode = {};
};
std::string StartLine(const RunStart& start);

struct RunFinish {
  std::string ref;
  std::string_view how;  // finished, stopped, ...
  int exitCode = 0;
  std::optional<std::uint64_t> lines;  // none: the run wrote no file
  std::int64_t seconds = 0;
  std::string fault;        // a delivery that failed; empty when all is well
  bool folderKept = false;  // the run's folder is still there, in new/ or tmp/
  std::string error = {};   // a run-time error, "FILE in FOLDER: REASON"; empty when none
};
std::string EndLine(const RunFinish& finish);

std::string RefusedLine(std::string_view reason, const RunStart& who);

class RunLog {
 public:
  RunLog() = default;
  explicit RunLog(LogTarget target) : target_(std::move(target)) {}
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Before the run: a log file that cannot be appended to (a wrong path, a
  // folder the account may not write) is named in a warning on syslog, and
  // every line goes to syslog from then on, so that no run goes unrecorded
  // and the sysop learns why. A file that fails later does the same.
  void check();
  // An ordinary event (a run started or ended).
  void info(std::string_view line) { write(false, line); }
  // A run turned away, or a run whose file could not be delivered.
  void warning(std::string_view line) { write(true, line); }

 private:
  void write(bool warning, std::string_view line);
  void fallBack(const std::string& fault);

  LogTarget target_;
  bool syslogOpen_ = false;
};

// The line as a log file holds it: the UTC time, the host name and
// jixgen[PID] before it, as syslog would write it, and a line end.
std::string FileLogLine(std::time_t at, std::string_view host, long pid, std::string_view line);
