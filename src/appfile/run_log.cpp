#include "appfile/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "appfile/run_record.h"
#include "pc/printable.h"

namespace {

constexpr std::string_view kLogRule = "log must be syslog, off or an absolute path";

// "client 203.0.113.5 port 50022, TERM xterm" (and a door's ", door handle
// Q-Ball node 3"); what is not known is left out.
std::string Who(const RunStart& who) {
  std::string text;
  if (!who.clientAddress.empty()) {
    text.append("client ").append(pc::printable(who.clientAddress));
    if (!who.clientPort.empty()) text.append(" port ").append(pc::printable(who.clientPort));
  } else {
    text.append("local");
  }
  text.append(", TERM ").append(who.term.empty() ? "unset" : pc::printable(who.term));
  if (!who.doorNode.empty()) {
    text.append(", door handle ").append(pc::printable(who.doorHandle)).append(" node ").append(who.doorNode);
  }
  return text;
}

// The reference and the host are the program's own and name a folder and a
// machine: never cut short, however long the host's name.
std::string Ref(const std::string& ref) { return ref.empty() ? "run" : "run " + pc::printableLocation(ref); }

}  // namespace

std::string ParseLogTarget(std::string_view value, LogTarget& target) {
  if (value == "syslog") {
    target = {LogTarget::Kind::Syslog, ""};
  } else if (value == "off") {
    target = {LogTarget::Kind::Off, ""};
  } else if (value.starts_with('/') && value.size() > 1 && !value.ends_with('/')) {
    target = {LogTarget::Kind::File, std::string(value)};
  } else {
    return std::string(kLogRule);
  }
  return {};
}

LogTarget ResolveLogTarget(const LogTarget& target, bool hasInbox) {
  if (target.kind != LogTarget::Kind::Default) return target;
  return {hasInbox ? LogTarget::Kind::Syslog : LogTarget::Kind::Off, ""};
}

std::string StartLine(const RunStart& start) { return Ref(start.ref) + " started: " + Who(start); }

std::string EndLine(const RunFinish& finish) {
  std::string line = Ref(finish.ref) + " ended: " + std::string(finish.how) + ", exit code " +
                     std::to_string(finish.exitCode) + ", ";
  if (!finish.lines) {
    line += "nothing written, ";
    if (!finish.ref.empty()) line += finish.folderKept ? "folder kept, " : "no folder kept, ";
  } else {
    line += std::to_string(*finish.lines) + (*finish.lines == 1 ? " line, " : " lines, ");
  }
  line += std::to_string(finish.seconds) + " s";
  if (!finish.error.empty()) line.append("; ").append(finish.error);
  if (!finish.fault.empty()) line.append("; not delivered: ").append(finish.fault);
  return line;
}

std::string RefusedLine(std::string_view reason, const RunStart& who) {
  return "refused: " + std::string(reason) + " (" + Who(who) + ")";
}

std::string FileLogLine(std::time_t at, std::string_view host, long pid, std::string_view line) {
  return IsoUtc(at) + " " + pc::printableLocation(host) + " jixgen[" + std::to_string(pid) +
         "]: " + std::string(line) + "\n";
}

RunLog::~RunLog() {
  if (syslogOpen_) ::closelog();
}

namespace {

// The log file, opened for one line; -1 and why not. Opened for each line,
// so that a log moved away by rotation is made anew at the next line; only
// a regular file is written to.
int OpenLog(const std::string& path, std::string& fault) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
  if (fd < 0) {
    fault = std::strerror(errno);
    return -1;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    fault = "not a regular file";
    return -1;
  }
  return fd;
}

}  // namespace

void RunLog::check() {
  if (target_.kind != LogTarget::Kind::File) return;
  std::string fault;
  int fd = OpenLog(target_.path, fault);
  if (fd < 0) return fallBack(fault);
  ::close(fd);
}

void RunLog::fallBack(const std::string& fault) {
  const std::string path = target_.path;
  target_ = {LogTarget::Kind::Syslog, ""};
  write(true,
        "log " + pc::printableLocation(path) + " cannot be written (" + fault + "); its lines go to syslog");
}

void RunLog::write(bool warning, std::string_view line) {
  switch (target_.kind) {
    case LogTarget::Kind::Default:
    case LogTarget::Kind::Off:
      return;
    case LogTarget::Kind::Syslog:
      if (!syslogOpen_) {
        ::openlog("jixgen", LOG_PID | LOG_NDELAY, LOG_USER);
        syslogOpen_ = true;
      }
      ::syslog(warning ? LOG_WARNING : LOG_INFO, "%.*s", static_cast<int>(line.size()), line.data());
      return;
    case LogTarget::Kind::File:
      break;
  }
  std::string fault;
  int fd = OpenLog(target_.path, fault);
  if (fd < 0) {
    // A line is never lost without a word: it goes to syslog after the reason.
    fallBack(fault);
    return write(warning, line);
  }
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::string text = FileLogLine(std::time(nullptr), host, static_cast<long>(::getpid()), line);
  // One write, so that lines of runs at the same moment never mix.
  ssize_t ignored;
  do {
    ignored = ::write(fd, text.data(), text.size());
  } while (ignored < 0 && errno == EINTR);
  ::close(fd);
}
