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

// Writes the whole text into a new file at at/name and flushes it to the disk.
bool WriteFileAt(int at, const std::string& name, std::string_view text) {
  int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  int error = errno;
  ::close(fd);
  errno = error;
  return ok;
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

std::string RunFolderName(std::time_t startedAt, pid_t pid, std::uint32_t unique, std::string_view host) {
  std::tm utc{};
  ::gmtime_r(&startedAt, &utc);
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02dT%02d%02d%02dZ.P%ldR%08x.", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(pid),
                unique);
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
      inbox_(std::move(other.inbox_)),
      name_(std::move(other.name_)),
      startedAt_(other.startedAt_),
      delivered_(other.delivered_) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    if (inboxFd_ >= 0) ::close(inboxFd_);
    inboxFd_ = std::exchange(other.inboxFd_, -1);
    inbox_ = std::move(other.inbox_);
    name_ = std::move(other.name_);
    startedAt_ = other.startedAt_;
    delivered_ = other.delivered_;
  }
  return *this;
}

RunFolder::~RunFolder() {
  if (inboxFd_ >= 0) ::close(inboxFd_);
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
  if (::fchdir(folder.inboxFd_) != 0 || ::chdir(Join(kRunningFolder, folder.name_).c_str()) != 0) {
    int error = errno;
    ::unlinkat(folder.inboxFd_, Join(kRunningFolder, folder.name_).c_str(), AT_REMOVEDIR);
    return fault("enter the folder for this run", error);
  }
  return {std::move(folder), ""};
}

std::string DeliverRunFolder(RunFolder& folder, std::string_view record) {
  if (!folder.made() || folder.delivered_) return {};
  const std::string running = Join(kRunningFolder, folder.name_);
  // rmdir takes only an empty folder, so a file in it keeps it.
  if (::unlinkat(folder.inboxFd_, running.c_str(), AT_REMOVEDIR) == 0) return {};
  auto fault = [&folder](const char* what) {
    return "cannot " + std::string(what) + " " + pc::printableLocation(folder.path()) + ": " +
           std::strerror(errno);
  };
  int fd = ::openat(folder.inboxFd_, running.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fault("open the run folder");
  if (!WriteFileAt(fd, std::string(kRunRecordName), record)) {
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
