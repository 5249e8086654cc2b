#include "appfile/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pc/printable.h"

namespace {

// A random part that is already taken (it would take two runs of the same
// second, process id and host) is drawn again, a few times.
constexpr int kNameTries = 8;
constexpr std::size_t kMaxHostName = 64;

std::uint32_t RandomPart() {
  std::uint32_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  // No entropy yet (early boot): the clock's nanoseconds still tell two
  // processes of the same id apart.
  return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                    std::chrono::system_clock::now().time_since_epoch().count());
}

std::string CurrentDirectory() {
  std::string path(4096, '\0');
  if (!::getcwd(path.data(), path.size())) return {};
  path.resize(std::strlen(path.c_str()));
  return path;
}

std::string Join(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined.append("/").append(b);
  return joined;
}

std::string MiB(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

bool MakeFolderAt(int at, std::string_view name) {
  return ::mkdirat(at, std::string(name).c_str(), 0777) == 0 || errno == EEXIST;
}

// Writes the whole text at offset 0 of fd, cuts the file there and flushes
// it to the disk.
bool WriteWholeAt(int fd, std::string_view text) {
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ok = ok && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  return ::fsync(fd) == 0 && ok;
}

// Writes the whole text into a new file at at/name and flushes it to the disk.
bool WriteFileAt(int at, const std::string& name, std::string_view text) {
  int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteWholeAt(fd, text);
  int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

// Takes the disk space the record will need in the empty file fd, so that
// a disk that fills during the run cannot keep a finished run from its
// record. The file stays empty to readers (the room lies past its end);
// a file system without fallocate gets the room written, as blank lines,
// which readers of the record skip and the record is later written over.
bool ReserveRecordRoom(int fd) {
#ifdef FALLOC_FL_KEEP_SIZE
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kRunRecordRoom) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
#endif
  const std::string blank(kRunRecordRoom, '\n');
  for (std::size_t done = 0; done < blank.size();) {
    ssize_t n = ::write(fd, blank.data() + done, blank.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the folder holds nothing but the record's reserved file (or not
// even that): nobody got past the initials.
bool HoldsOnlyTheRecord(int folder) {
  int listed = ::dup(folder);
  if (listed < 0) return false;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return false;
  }
  bool only = true;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != kRunRecordName) only = false;
  }
  ::closedir(dir);
  return only;
}

// Flushes every file in the folder, and the folder itself, to the disk, so
// that what new/ shows after the rename is there whole after a power loss.
void SyncFolder(int folder) {
  int listed = ::dup(folder);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) ::fsync(fd);
    ::close(fd);
  }
  ::closedir(dir);
  ::fsync(folder);
}

}  // namespace

std::string RunStamp(std::time_t at) {
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return stamp;
}

std::string RunFolderName(std::time_t startedAt, pid_t pid, std::uint32_t unique, std::string_view host) {
  char rest[48];
  std::snprintf(rest, sizeof rest, ".P%ldR%08x.", static_cast<long>(pid), unique);
  const std::string name = RunStamp(startedAt) + rest;
  std::string kept;
  for (char c : host.substr(0, kMaxHostName)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || (c == '.' && !kept.empty());
    kept += plain ? c : '_';
  }
  while (!kept.empty() && kept.back() == '.') kept.pop_back();
  return name + (kept.empty() ? std::string("unknown") : kept);
}

std::string ThisHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

RunFolder::RunFolder(RunFolder&& other) noexcept
    : inboxFd_(std::exchange(other.inboxFd_, -1)),
      recordFd_(std::exchange(other.recordFd_, -1)),
      inbox_(std::move(other.inbox_)),
      name_(std::move(other.name_)),
      startedAt_(other.startedAt_),
      delivered_(other.delivered_) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    if (inboxFd_ >= 0) ::close(inboxFd_);
    if (recordFd_ >= 0) ::close(recordFd_);
    inboxFd_ = std::exchange(other.inboxFd_, -1);
    recordFd_ = std::exchange(other.recordFd_, -1);
    inbox_ = std::move(other.inbox_);
    name_ = std::move(other.name_);
    startedAt_ = other.startedAt_;
    delivered_ = other.delivered_;
  }
  return *this;
}

RunFolder::~RunFolder() {
  if (inboxFd_ >= 0) ::close(inboxFd_);
  if (recordFd_ >= 0) ::close(recordFd_);
}

std::string RunFolder::path() const {
  if (!made()) return {};
  return Join(Join(inbox_, delivered_ ? kDeliveredFolder : kRunningFolder), name_);
}

RunFolderResult EnterRunFolder(const std::string& inbox, std::uint64_t minFreeBytes) {
  const std::string shown = pc::printableLocation(inbox);
  auto fault = [&shown](const char* what, int error) {
    return RunFolderResult{
        {}, "cannot " + std::string(what) + " in the inbox " + shown + ": " + std::strerror(error)};
  };
  RunFolder folder;
  folder.inboxFd_ = ::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.inboxFd_ < 0) return fault("make a folder for this run", errno);
  if (minFreeBytes > 0) {
    struct statvfs space;
    if (::fstatvfs(folder.inboxFd_, &space) == 0) {
      std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
      if (free < minFreeBytes) {
        return {{},
                "the inbox " + shown + " has " + MiB(free) + " free, less than inbox_min_free (" +
                    MiB(minFreeBytes) + ")"};
      }
    }
  }
  for (std::string_view sub : {kRunningFolder, kDeliveredFolder, kTakenFolder}) {
    if (!MakeFolderAt(folder.inboxFd_, sub)) return fault("make a folder for this run", errno);
  }
  folder.inbox_ = inbox.starts_with('/') ? inbox : Join(CurrentDirectory(), inbox);
  folder.startedAt_ = std::time(nullptr);
  const std::string host = ThisHostName();
  for (int tries = 0;; ++tries) {
    folder.name_ = RunFolderName(folder.startedAt_, ::getpid(), RandomPart(), host);
    std::string running = Join(kRunningFolder, folder.name_);
    if (::mkdirat(folder.inboxFd_, running.c_str(), 0777) == 0) break;
    if (errno != EEXIST || tries + 1 == kNameTries) return fault("make a folder for this run", errno);
  }
  const std::string running = Join(kRunningFolder, folder.name_);
  const std::string record = Join(running, kRunRecordName);
  auto undo = [&folder, &running, &record] {
    int error = errno;
    if (folder.recordFd_ >= 0) ::close(std::exchange(folder.recordFd_, -1));
    ::unlinkat(folder.inboxFd_, record.c_str(), 0);
    ::unlinkat(folder.inboxFd_, running.c_str(), AT_REMOVEDIR);
    return error;
  };
  folder.recordFd_ =
      ::openat(folder.inboxFd_, record.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (folder.recordFd_ < 0 || !ReserveRecordRoom(folder.recordFd_)) {
    return fault("reserve room for the run record", undo());
  }
  if (::fchdir(folder.inboxFd_) != 0 || ::chdir(running.c_str()) != 0) {
    return fault("enter the folder for this run", undo());
  }
  return {std::move(folder), ""};
}

std::string DeliverRunFolder(RunFolder& folder, std::string_view record) {
  if (!folder.made() || folder.delivered_) return {};
  const std::string running = Join(kRunningFolder, folder.name_);
  auto fault = [&folder](std::string_view what) {
    const std::string reason = std::strerror(errno);
    // The applicant's form names no folder: "write the run record in" loses its "in".
    std::string_view bare = what.ends_with(" in") ? what.substr(0, what.size() - 3) : what;
    folder.undelivered_ = "cannot " + std::string(bare) + ": " + reason;
    return "cannot " + std::string(what) + " " + pc::printableLocation(folder.path()) + ": " + reason;
  };
  int fd = ::openat(folder.inboxFd_, running.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Gone already, or no folder to look into.
    if (::unlinkat(folder.inboxFd_, running.c_str(), AT_REMOVEDIR) == 0) return {};
    return fault("open the run folder");
  }
  if (HoldsOnlyTheRecord(fd)) {
    ::unlinkat(fd, std::string(kRunRecordName).c_str(), 0);
    ::close(fd);
    // rmdir takes only an empty folder, so a file that came meanwhile keeps it.
    if (::unlinkat(folder.inboxFd_, running.c_str(), AT_REMOVEDIR) == 0) return {};
    fd = ::openat(folder.inboxFd_, running.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fault("open the run folder");
  }
  // The record goes into the room reserved at the start, while that file is
  // still the one in the folder; else (taken away meanwhile) into a new one.
  struct stat reserved {
  }, named{};
  const bool inPlace = folder.recordFd_ >= 0 && ::fstat(folder.recordFd_, &reserved) == 0 &&
                       ::fstatat(fd, std::string(kRunRecordName).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       reserved.st_dev == named.st_dev && reserved.st_ino == named.st_ino;
  if (inPlace ? !WriteWholeAt(folder.recordFd_, record)
              : !WriteFileAt(fd, std::string(kRunRecordName), record)) {
    std::string line = fault("write the run record in");
    ::close(fd);
    return line;
  }
  SyncFolder(fd);
  ::close(fd);
  const std::string delivered = Join(kDeliveredFolder, folder.name_);
  // new/ may have been tidied away by hand since the start.
  MakeFolderAt(folder.inboxFd_, kDeliveredFolder);
  if (::renameat(folder.inboxFd_, running.c_str(), folder.inboxFd_, delivered.c_str()) != 0) {
    return fault("deliver");
  }
  folder.delivered_ = true;
  int newFd =
      ::openat(folder.inboxFd_, std::string(kDeliveredFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (newFd >= 0) {
    ::fsync(newFd);
    ::close(newFd);
  }
  return {};
}
