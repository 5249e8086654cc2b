// The server's side of a run: the run's folder in the inbox, the server log
// and, at the end, the run record and the delivery into new/. main calls it
// around the run; without an inbox and with the log off it does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "appfile/run_folder.h"
#include "appfile/run_log.h"
#include "appfile/run_record.h"
#include "pc/program_exit.h"

class HostedRun {
 public:
  struct Options {
    std::string inbox;  // empty: the run writes in the working directory
    std::uint64_t minFreeBytes = 0;
    LogTarget log;
  };
  // Where the applicant is, from the environment (SSH_CONNECTION, TERM).
  struct Visitor {
    SshClient client;
    std::string term;
    // A door's caller, from the board's drop file: their handle (UTF-8)
    // and the node they called on.
    std::string doorHandle = {};
    std::optional<int> doorNode = {};
    static Visitor ofProcess();
  };

  HostedRun(const Options& options, Visitor visitor);

  // Before the screen opens: checks that a log file can be written (see
  // RunLog::check), makes the run's folder and changes into it.
  // Empty when all is well; else the fault, already in the log as a
  // refusal, for standard error.
  std::string enter();
  // A run turned away before the screen opened for another reason (bad
  // settings, no terminal): the log's line. The folder, if made, goes again.
  void refuse(std::string_view reason);
  // The screen is open: the log's start line.
  void started();
  // A door's caller's own terminal, as it said (the board's TERM is not
  // the caller's): what the record's term names.
  void callerTerminal(std::string term) { visitor_.term = std::move(term); }
  // Something the sysop should know of a run that goes on anyway.
  void warn(std::string_view line) { log_.warning(line); }

  // After the terminal is given back: writes the record, delivers the folder
  // into new/ and logs the end. colourMode is how the screen was drawn.
  // Returns the line for the applicant after a finished run in an inbox
  // (a receipt: the file, its lines and the run's reference), or, when the
  // delivery failed, that fault as a line; empty otherwise.
  std::string finish(const pc::ProgramExit& end, bool hungUp, std::string_view colourMode);

  bool inInbox() const { return folder_.made(); }
  const RunFolder& folder() const { return folder_; }

 private:
  RunStart who() const;

  Options options_;
  Visitor visitor_;
  RunLog log_;
  RunFolder folder_;
  std::time_t started_ = 0;
};

// The record of a run that ended so, taken from the run's state.
RunRecord RecordOfRun(const RunFolder& folder, const pc::ProgramExit& end, bool hungUp,
                      std::string_view colourMode, const HostedRun::Visitor& visitor);
