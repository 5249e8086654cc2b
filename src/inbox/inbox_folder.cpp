#include "inbox/inbox_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "appfile/run_folder.h"
#include "inbox/work_threads.h"
#include "pc/printable.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".APP";
// An application is a few kilobytes; a bigger file is no application and is not read whole.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

bool IsApplicationName(const std::string& name) {
  if (name.size() <= kSuffix.size()) return false;
  std::string_view end = std::string_view(name).substr(name.size() - kSuffix.size());
  return std::equal(end.begin(), end.end(), kSuffix.begin(),
                    [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

bool IsDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// What a folder holds, sorted by name so every listing is the same. The
// kinds come with the names from the folder itself (no stat for each);
// a symbolic link counts as what it points to.
struct Named {
  std::string name;
  bool folder = false;
  bool file = false;
};
std::vector<Named> Names(const fs::path& folder, std::string& fault) {
  std::vector<Named> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    names.push_back({it->path().filename().string(), it->is_directory(kind), it->is_regular_file(kind)});
  }
  if (error) fault = folder.string() + ": " + error.message();
  std::sort(names.begin(), names.end(), [](const Named& a, const Named& b) { return a.name < b.name; });
  return names;
}

// The application files of one run folder (normally one) as entries.
void AddRunFolder(const fs::path& folder, RunState state, FoundEntries& found) {
  std::string fault;
  std::vector<std::string> apps;
  std::string run;
  for (const Named& named : Names(folder, fault)) {
    if (named.file && IsApplicationName(named.name)) apps.push_back(named.name);
    if (named.file && named.name == kRunRecordName) run = (folder / kRunRecordName).string();
  }
  if (!fault.empty()) found.faults.push_back(fault);
  std::string ref = folder.filename().string();
  if (apps.empty()) {
    // A run that has not written its file yet; a delivered one without a file is a fault.
    if (state == RunState::Tmp) {
      found.entries.push_back({ref, "", run, state, folder.string()});
    } else if (!run.empty()) {
      found.faults.push_back(folder.string() + ": no application file in the run folder");
    }
    return;
  }
  for (const std::string& app : apps) {
    found.entries.push_back(
        {apps.size() == 1 ? ref : ref + "/" + app, (folder / app).string(), run, state, folder.string()});
  }
}

}  // namespace

std::string ReadWhole(const std::string& path, std::string& fault) {
  std::string bytes;
  // No wait on a FIFO put where a file should be.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    fault = path + ": " + std::strerror(errno);
    return bytes;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    fault = path + ": not a regular file";
    ::close(fd);
    return bytes;
  }
  auto tooBig = [&path] {
    return path + ":1: larger than any application (over " + std::to_string(kMaxFileSize) + " bytes)";
  };
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileSize) {
    fault = tooBig();
    ::close(fd);
    return bytes;
  }
  // Read straight into the string, sized by the file (one byte more, to see
  // the end at once); a file still growing is read on up to the cap.
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kMaxFileSize + 1));
    ssize_t count = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      fault = path + ": " + std::strerror(errno);
      break;
    }
    if (count == 0) break;
    have += static_cast<std::size_t>(count);
    if (have > kMaxFileSize) {
      fault = tooBig();
      break;
    }
  }
  bytes.resize(have);
  ::close(fd);
  return bytes;
}

namespace {

std::time_t ChangedAt(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// QX-JIX.APP gives QX.
std::string InitialsOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  std::size_t dash = name.rfind('-');
  return dash == std::string::npos ? name.substr(0, name.size() - kSuffix.size()) : name.substr(0, dash);
}

// A run reference names one folder inside new/, cur/ or tmp/: no path.
bool IsPlainName(const std::string& ref) {
  return !ref.empty() && ref != "." && ref != ".." && ref.find('/') == std::string::npos;
}

}  // namespace

const char* RunStateName(RunState state) {
  switch (state) {
    case RunState::New:
      return "new";
    case RunState::Cur:
      return "cur";
    case RunState::Tmp:
      return "tmp";
    case RunState::Plain:
      break;
  }
  return "file";
}

FoundEntries FindEntries(const std::string& path, StateFilter filter, bool withTmp) {
  FoundEntries found;
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    found.faults.push_back(path + ": " + (error ? error.message() : "No such file or directory"));
    return found;
  }
  if (fs::is_regular_file(status)) {
    found.entries.push_back({path, path, "", RunState::Plain, ""});
    return found;
  }
  if (!fs::is_directory(status)) {
    found.faults.push_back(path + ": neither a folder nor a file");
    return found;
  }
  fs::path folder(path);
  bool maildir = IsDirectory(folder / kDeliveredFolder) || IsDirectory(folder / kTakenFolder) ||
                 IsDirectory(folder / kRunningFolder);
  if (maildir) {
    struct Part {
      std::string_view name;
      RunState state;
      bool wanted;
    } parts[] = {
        {kRunningFolder, RunState::Tmp, withTmp && filter != StateFilter::Cur},
        {kDeliveredFolder, RunState::New, filter != StateFilter::Cur},
        {kTakenFolder, RunState::Cur, filter != StateFilter::New},
    };
    for (const Part& part : parts) {
      if (!part.wanted || !IsDirectory(folder / part.name)) continue;
      std::string fault;
      std::vector<Named> runs = Names(folder / part.name, fault);
      if (!fault.empty()) found.faults.push_back(fault);
      std::erase_if(runs, [](const Named& named) { return !named.folder || named.name.starts_with('.'); });
      std::vector<FoundEntries> each(runs.size());
      ForEachIndex(runs.size(), [&](std::size_t i) {
        AddRunFolder(folder / part.name / runs[i].name, part.state, each[i]);
      });
      for (FoundEntries& one : each) {
        std::move(one.entries.begin(), one.entries.end(), std::back_inserter(found.entries));
        std::move(one.faults.begin(), one.faults.end(), std::back_inserter(found.faults));
      }
    }
    return found;
  }
  // A plain folder: application files, and run folders one level down.
  std::string fault;
  for (const Named& named : Names(folder, fault)) {
    if (named.name.starts_with('.')) continue;
    fs::path entry = folder / named.name;
    if (named.folder) {
      AddRunFolder(entry, RunState::Plain, found);
    } else if (named.file && IsApplicationName(named.name)) {
      found.entries.push_back({named.name, entry.string(), "", RunState::Plain, ""});
    }
  }
  if (!fault.empty()) found.faults.push_back(fault);
  return found;
}

DatedEntry DateEntry(const InboxEntry& entry, std::vector<std::string>& faults) {
  DatedEntry dated;
  dated.entry = entry;
  if (!entry.runFile.empty()) {
    std::string fault;
    std::string text = ReadWhole(entry.runFile, fault);
    if (!fault.empty()) {
      faults.push_back(fault);
    } else {
      RunFieldsResult run = ReadRunFields(text);
      if (run.faultLine != 0) {
        faults.push_back(entry.runFile + ":" + std::to_string(run.faultLine) + ": " + run.fault);
      }
      dated.run = std::move(run.record);
    }
  }
  std::optional<std::time_t> started;
  if (auto text = dated.run.get("started")) started = ParseUtcTime(*text);
  // A delivered run's record says when it started; the file's time is
  // needed without one, and for a run still in tmp/.
  if (!started || entry.state == RunState::Tmp)
    dated.changed = ChangedAt(entry.file.empty() ? entry.folder : entry.file);
  dated.time = started.value_or(dated.changed);
  return dated;
}

void SortByTime(std::vector<DatedEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const DatedEntry& a, const DatedEntry& b) {
    return a.time != b.time ? a.time < b.time : a.entry.ref < b.entry.ref;
  });
}

std::optional<LoadedApplication> ReadEntry(DatedEntry dated, std::time_t now, std::time_t abandonedAfter,
                                           std::vector<std::string>& faults) {
  LoadedApplication app;
  const InboxEntry& entry = dated.entry;
  const bool growing = entry.state == RunState::Tmp;
  if (!entry.file.empty()) {
    std::string fault;
    std::string bytes = ReadWhole(entry.file, fault);
    if (!fault.empty()) {
      faults.push_back(fault);
      return std::nullopt;
    }
    ReadResult read = ReadApplication(bytes, growing ? Reading::Growing : Reading::Whole);
    if (read.problem) {
      faults.push_back(entry.file + ":" + std::to_string(read.problem->line) + ": " + read.problem->what);
      return std::nullopt;
    }
    app.app = std::move(read.application);
    app.initials = InitialsOf(entry.file);
  }
  if (growing) {
    app.ending = now - dated.changed > abandonedAfter ? Ending::Abandoned : Ending::InProgress;
  } else {
    app.ending = app.app.finished ? Ending::Finished : Ending::Stopped;
  }
  app.time = dated.time;
  app.run = std::move(dated.run);
  app.entry = std::move(dated.entry);
  return app;
}

Loaded LoadEntry(const InboxEntry& entry, std::time_t now, std::time_t abandonedAfter) {
  Loaded loaded;
  DatedEntry dated = DateEntry(entry, loaded.faults);
  loaded.application = ReadEntry(std::move(dated), now, abandonedAfter, loaded.faults);
  return loaded;
}

std::string Shown(std::string_view name) { return pc::printableLocation(name); }

std::optional<std::time_t> ParseUtcTime(std::string_view text) {
  struct tm parts {};
  std::string copy(text);
  const char* end = ::strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (!end || *end != '\0') return std::nullopt;
  return ::timegm(&parts);
}

std::optional<InboxEntry> FindRun(const std::string& inbox, const std::string& ref) {
  if (!IsPlainName(ref)) return std::nullopt;
  fs::path folder(inbox);
  struct Place {
    std::string_view part;
    RunState state;
  } places[] = {{kDeliveredFolder, RunState::New},
                {kTakenFolder, RunState::Cur},
                {kRunningFolder, RunState::Tmp},
                {"", RunState::Plain}};
  for (const Place& place : places) {
    fs::path run = place.part.empty() ? folder / ref : folder / place.part / ref;
    std::error_code error;
    if (IsDirectory(run)) {
      FoundEntries found;
      AddRunFolder(run, place.state, found);
      if (!found.entries.empty() && !found.entries.front().file.empty()) return found.entries.front();
    } else if (place.part.empty() && fs::is_regular_file(run, error)) {
      return InboxEntry{ref, run.string(), "", RunState::Plain, ""};
    }
  }
  return std::nullopt;
}

std::string OutsideFault(const std::string& file, const std::string& folder) {
  char* real = ::realpath(file.c_str(), nullptr);
  char* within = ::realpath(folder.c_str(), nullptr);
  std::string fault;
  if (!real || !within) {
    fault = file + ": " + std::strerror(errno);
  } else if (std::string_view inside = real, top = within;
             !(inside.starts_with(top) && (top == "/" || inside.substr(top.size()).starts_with('/')))) {
    fault = file + ": a symbolic link out of " + folder;
  }
  std::free(real);
  std::free(within);
  return fault;
}

std::string TakeRun(const std::string& inbox, const std::string& ref) {
  if (!IsPlainName(ref)) return "not the name of a run folder";
  fs::path from = fs::path(inbox) / kDeliveredFolder / ref, to = fs::path(inbox) / kTakenFolder / ref;
  if (!IsDirectory(from)) {
    return IsDirectory(to) ? "already taken (in cur/)"
                           : "no such run in " + (fs::path(inbox) / kDeliveredFolder).string();
  }
  if (::mkdir(to.parent_path().c_str(), 0770) != 0 && errno != EEXIST) {
    return to.parent_path().string() + ": " + std::strerror(errno);
  }
  // Never over a run of the same name already taken.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return errno == EEXIST ? "a run of that name is already in cur/" : std::string(std::strerror(errno));
  }
  // A rename keeps the folder's time, the delivery's; retention counts
  // from the taking, so the folder's time becomes now.
  if (::utimensat(AT_FDCWD, to.c_str(), nullptr, 0) != 0) {
    return "taken, but its time could not be set, so retention counts from its delivery: " +
           std::string(std::strerror(errno));
  }
  return {};
}
