#include "inbox/inbox_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

struct FoundEntries {
  std::vector<InboxEntry> entries;
  std::vector<std::string> faults;
};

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

namespace {

// The stamp's 16 characters, "20261225T043000Z", as the run's folder was named.
constexpr std::size_t kStampLength = kRunStampLength;

// Adds one name of a folder to the listing. A name that begins with its
// time's stamp and ends in a host, as the hosting names its runs
// ("20261225T043000Z.P4242R9f3a6c01.boardhost"), keeps only its middle
// (".P4242R9f3a6c01") and the host's number; any other is kept whole.
void AddListed(Listing& listing, std::string_view name, std::uint32_t place, bool runFolder, RunState state,
               std::time_t changed) {
  Listed entry;
  entry.place = place;
  entry.runFolder = runFolder;
  entry.state = state;
  std::optional<std::time_t> stamp = ParseStamp(name.substr(0, kStampLength));
  entry.time = stamp.value_or(changed);
  std::string_view kept = name;
  const std::size_t hostDot = name.rfind('.');
  if (stamp && name.size() > kStampLength && name[kStampLength] == '.' && hostDot > kStampLength &&
      hostDot + 1 < name.size()) {
    const std::string_view host = name.substr(hostDot + 1);
    auto known = std::find(listing.hosts.rbegin(), listing.hosts.rend(), host);
    if (known != listing.hosts.rend()) {
      entry.host = static_cast<std::uint16_t>(listing.hosts.rend() - known - 1);
      entry.stamped = true;
    } else if (listing.hosts.size() < 0xFFFF) {
      entry.host = static_cast<std::uint16_t>(listing.hosts.size());
      listing.hosts.emplace_back(host);
      entry.stamped = true;
    }
    if (entry.stamped) kept = name.substr(kStampLength, hostDot - kStampLength);
  }
  entry.offset = static_cast<std::uint32_t>(listing.names.size());
  entry.length = static_cast<std::uint16_t>(kept.size());
  listing.names.append(kept);
  listing.entries.push_back(entry);
}

// The runs of one folder (and, in a plain folder, its .APP files), straight
// from the folder into the listing: a stat only where the folder does not
// say an entry's kind (or it is a symbolic link, which counts as what it
// points to) and for a name without a stamp.
void ListFolder(const std::string& folder, RunState state, bool files, Listing& listing) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    listing.faults.push_back(folder + ": " + std::strerror(errno));
    return;
  }
  const int fd = ::dirfd(dir);
  struct stat info {};
  // A folder's link count is 2 and one for each folder in it: room for them
  // all at once, as regrowing would hold the old and the new copy at once.
  // Room the names do not take is never touched, so it costs no memory.
  if (::fstat(fd, &info) == 0 && info.st_nlink > 2) {
    const std::size_t more = static_cast<std::size_t>(info.st_nlink - 2);
    listing.entries.reserve(listing.entries.size() + more);
    listing.names.reserve(listing.names.size() + more * 32);
  }
  const auto place = static_cast<std::uint32_t>(listing.places.size());
  listing.places.push_back(folder);
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(dir);
    if (!found) {
      if (errno != 0) listing.faults.push_back(folder + ": " + std::strerror(errno));
      break;
    }
    const std::string_view name = found->d_name;
    if (name.starts_with('.') || name.size() > 0xFFFF) continue;
    bool isFolder = found->d_type == DT_DIR, isFile = found->d_type == DT_REG;
    const bool stamped = ParseStamp(name.substr(0, kStampLength)).has_value();
    if (!isFolder && !isFile && found->d_type != DT_UNKNOWN && found->d_type != DT_LNK) continue;
    if (!files && isFile) continue;
    std::time_t changed = 0;
    if ((!isFolder && !isFile) || !stamped) {
      if (::fstatat(fd, found->d_name, &info, 0) != 0) continue;
      isFolder = S_ISDIR(info.st_mode);
      isFile = S_ISREG(info.st_mode);
      changed = info.st_mtime;
    }
    if (isFolder) {
      AddListed(listing, name, place, true, state, changed);
    } else if (files && isFile && IsApplicationName(std::string(name))) {
      AddListed(listing, name, place, false, state, changed);
    }
  }
  ::closedir(dir);
}

// An entry with its run record read and its time known, before its file is.
struct DatedEntry {
  InboxEntry entry;
  RunFields run;
  std::time_t time = 0;     // as LoadedApplication::time
  std::time_t changed = 0;  // the file's last change (the folder's while it has none)
};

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

}  // namespace

std::string Listing::ref(const Listed& entry) const {
  std::string_view kept(names.data() + entry.offset, entry.length);
  if (entry.stamped) return RunStamp(entry.time) + std::string(kept) + "." + hosts[entry.host];
  return entry.length == 0 ? places[entry.place] : std::string(kept);
}

std::string Listing::path(const Listed& entry) const {
  return entry.length == 0 && !entry.stamped ? places[entry.place] : places[entry.place] + "/" + ref(entry);
}

void ListEntries(const std::string& path, StateFilter filter, bool withTmp, Listing& listing) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    listing.faults.push_back(path + ": " + (error ? error.message() : "No such file or directory"));
    return;
  }
  if (fs::is_regular_file(status)) {
    // A file named alone: its path is its place and its reference.
    listing.places.push_back(path);
    Listed entry;
    entry.place = static_cast<std::uint32_t>(listing.places.size() - 1);
    entry.time = ChangedAt(path);
    listing.entries.push_back(entry);
    return;
  }
  if (!fs::is_directory(status)) {
    listing.faults.push_back(path + ": neither a folder nor a file");
    return;
  }
  fs::path folder(path);
  bool maildir = IsDirectory(folder / kDeliveredFolder) || IsDirectory(folder / kTakenFolder) ||
                 IsDirectory(folder / kRunningFolder);
  if (!maildir) {
    // A plain folder: application files, and run folders one level down.
    ListFolder(path, RunState::Plain, true, listing);
    return;
  }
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
    if (part.wanted && IsDirectory(folder / part.name))
      ListFolder((folder / part.name).string(), part.state, false, listing);
  }
}

void SortListing(Listing& listing) {
  std::sort(listing.entries.begin(), listing.entries.end(), [&listing](const Listed& a, const Listed& b) {
    if (a.time != b.time) return a.time < b.time;
    // The same second: by reference (rare enough to make the names for).
    return listing.ref(a) < listing.ref(b);
  });
}

void ReadListed(const Listing& listing, const Listed& entry, std::time_t now, std::time_t abandonedAfter,
                std::vector<LoadedApplication>& applications, std::vector<std::string>& faults) {
  FoundEntries found;
  if (entry.runFolder) {
    AddRunFolder(listing.path(entry), entry.state, found);
  } else {
    found.entries.push_back({listing.ref(entry), listing.path(entry), "", RunState::Plain, ""});
  }
  std::move(found.faults.begin(), found.faults.end(), std::back_inserter(faults));
  for (const InboxEntry& one : found.entries) {
    DatedEntry dated = DateEntry(one, faults);
    if (auto application = ReadEntry(std::move(dated), now, abandonedAfter, faults))
      applications.push_back(std::move(*application));
  }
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

std::optional<std::time_t> ParseStamp(std::string_view text) {
  if (text.size() != kStampLength || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
  auto number = [&](std::size_t at, std::size_t digits) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  const int hour = number(9, 2), minute = number(11, 2), second = number(13, 2);
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  // Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400, yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long days = era * 146097LL + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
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
