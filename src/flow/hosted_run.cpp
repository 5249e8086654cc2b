#include "flow/hosted_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "flow/main_flow.h"
#include "flow/run_state.h"
#include "pc/printable.h"
#include "screen/text_file.h"

HostedRun::Visitor HostedRun::Visitor::ofProcess() {
  const char* term = std::getenv("TERM");
  return {ParseSshConnection(std::getenv("SSH_CONNECTION")), term ? term : ""};
}

HostedRun::HostedRun(const Options& options, Visitor visitor)
    : options_(options),
      visitor_(std::move(visitor)),
      log_(ResolveLogTarget(options.log, !options.inbox.empty())),
      started_(std::time(nullptr)) {}

RunStart HostedRun::who() const {
  return {folder_.name(),       visitor_.client.address,
          visitor_.client.port, visitor_.term,
          visitor_.doorHandle,  visitor_.doorNode ? std::to_string(*visitor_.doorNode) : std::string()};
}

std::string HostedRun::enter() {
  log_.check();
  if (options_.inbox.empty()) return {};
  RunFolderResult made = EnterRunFolder(options_.inbox, options_.minFreeBytes);
  if (!made.fault.empty()) {
    log_.warning(RefusedLine(made.fault, who()));
    return made.fault;
  }
  folder_ = std::move(made.folder);
  started_ = folder_.startedAt();
  return {};
}

void HostedRun::refuse(std::string_view reason) {
  // Nothing was written: the folder holds nothing and goes.
  DeliverRunFolder(folder_, "");
  log_.warning(RefusedLine(reason, who()));
}

void HostedRun::started() { log_.info(StartLine(who())); }

std::string HostedRun::finish(const pc::ProgramExit& end, bool hungUp, std::string_view colourMode) {
  RunRecord record = RecordOfRun(folder_, end, hungUp, colourMode, visitor_);
  record.started = started_;
  std::string fault = DeliverRunFolder(folder_, FormatRunRecord(record));
  std::optional<std::uint64_t> lines;
  if (!record.file.empty()) lines = record.lines.value_or(0);
  struct stat kept;
  RunFinish finish{folder_.name(),
                   RunEndName(record.ended),
                   end.code,
                   lines,
                   record.endedAt - started_,
                   fault,
                   folder_.made() && ::stat(folder_.path().c_str(), &kept) == 0};
  // The server's log names the file where it failed, with the folder and why.
  if (end.kind == pc::ExitKind::RuntimeError && !end.errorFile.empty())
    finish.error = end.errorFile + " in " + end.errorFolder + ": " + end.errorReason;
  if (fault.empty()) {
    log_.info(EndLine(finish));
  } else {
    // The log names the folder; the applicant is told the reference.
    log_.warning(EndLine(finish));
    return std::string(pc::kMessagePrefix) + "not delivered (reference " +
           pc::printableLocation(folder_.name()) + "): " + folder_.undelivered() + "\n";
  }
  if (!folder_.delivered() || end.kind != pc::ExitKind::Normal) return {};
  std::string line = std::string(pc::kMessagePrefix) + "received " + ShownFileName();
  if (record.lines)
    line.append(" (").append(std::to_string(*record.lines)).append(*record.lines == 1 ? " line)" : " lines)");
  return line + ", reference " + pc::printableLocation(folder_.name()) + "\n";
}

RunRecord RecordOfRun(const RunFolder& folder, const pc::ProgramExit& end, bool hungUp,
                      std::string_view colourMode, const HostedRun::Visitor& visitor) {
  RunRecord record;
  record.ref = folder.name();
  record.ended = RunEndOf(end, hungUp);
  record.exitCode = end.code;
  if (record.ended == RunEnd::FileError) record.errorCode = end.code;
  record.started = folder.startedAt();
  record.endedAt = std::time(nullptr);
  // In the run's own folder a file of that name is the run's, even when the
  // disk filled before its header was whole.
  if (FileCreated || (folder.made() && TextFile::CountLines(ApplicationFileName))) {
    record.file = TextFile::SystemName(ApplicationFileName);
    if (std::optional<std::size_t> lines = TextFile::CountLines(ApplicationFileName)) record.lines = *lines;
    struct stat status;
    if (::stat(TextFile::SystemName(ApplicationFileName).c_str(), &status) == 0) {
      record.bytes = static_cast<std::uint64_t>(status.st_size);
    }
    record.sections = FinishedSections;
  }
  record.client = visitor.client;
  record.host = ThisHostName();
  record.term = visitor.term;
  record.colourMode = std::string(colourMode);
  record.doorHandle = visitor.doorHandle;
  record.doorNode = visitor.doorNode;
  return record;
}
