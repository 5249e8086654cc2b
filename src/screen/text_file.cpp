#include "screen/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/cp437.h"
#include "screen/io_error.h"

namespace TextFile {
namespace {

constexpr char kCtrlZ = 0x1A;

// The application file is a regular file in this directory: anything else
// at the name (a symbolic link, a FIFO, a device, a socket, a directory) is
// refused without being opened or followed, so no open can block on it and
// no write can land elsewhere. Sets the I/O result when status is refused.
bool RefuseUnlessRegular(const struct stat& status, const std::string& path) {
  if (S_ISREG(status.st_mode)) return false;
  if (S_ISDIR(status.st_mode)) {
    IoError::SetFromErrno(EISDIR, path);
  } else if (S_ISLNK(status.st_mode)) {
    IoError::Set(IoError::kAccessDenied, path, "Is a symbolic link");
  } else {
    IoError::Set(IoError::kAccessDenied, path, "Not a regular file");
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// In a folder anyone may write to that keeps others from deleting what is
// not theirs (/tmp, mode 1777), a file of another user can have been put at
// the name to catch the answers: it is refused, as the kernel's
// protected_regular refuses it, unless it belongs to the folder's owner.
// Sets the I/O result when refused.
bool RefuseIfPlanted(const struct stat& file, const std::string& path) {
  struct stat folder;
  if (::stat(DirectoryOf(path).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  if (!shared || file.st_uid == folder.st_uid || file.st_uid == ::geteuid()) return false;
  IoError::Set(IoError::kAccessDenied, path, "Belongs to another user, in a folder anyone may write to");
  return true;
}

}  // namespace

std::string SystemName(const pc::CountedString<>& name) {
  return pc::cp437::toUtf8(name.view().substr(0, kMaxNameLength));
}

std::optional<std::size_t> CountLines(const pc::CountedString<>& name) {
  int fd = ::open(SystemName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::size_t lines = 0;
  char block[4096];
  ssize_t count;
  while ((count = ::read(fd, block, sizeof block)) != 0) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    lines += static_cast<std::size_t>(std::count(block, block + count, '\n'));
  }
  ::close(fd);
  if (count < 0) return std::nullopt;
  return lines;
}

File::~File() { closeDescriptor(); }

void File::closeDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  used_ = 0;
}

bool File::open(const pc::CountedString<>& name, int flags) {
  name_ = SystemName(name);
  used_ = 0;
  struct stat status;
  if (!name_.empty() && ::lstat(name_.c_str(), &status) == 0 && RefuseUnlessRegular(status, name_))
    return false;
  // Without O_NONBLOCK a FIFO put there since the look would hold the open
  // until someone reads it; the fstat below then refuses it. The file is
  // emptied only once it is known to be one the run may write.
  int fd;
  do {
    fd = ::open(name_.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int error = errno;
    if (::lstat(name_.c_str(), &status) != 0 || !RefuseUnlessRegular(status, name_)) {
      IoError::SetFromErrno(error, name_);
    }
    return false;
  }
  if (::fstat(fd, &status) != 0 || RefuseUnlessRegular(status, name_) ||
      ((flags & O_CREAT) && RefuseIfPlanted(status, name_)) ||
      ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)) {
    if (!IoError::Pending()) IoError::SetFromErrno(errno, name_);
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

void File::flush() {
  std::size_t done = 0;
  while (done < used_) {
    ssize_t count = ::write(fd_, buffer_.data() + done, used_ - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      IoError::SetFromErrno(errno, name_);
      break;
    }
    if (count == 0) {
      IoError::Set(IoError::kDiskWriteError, name_, "fewer bytes written than asked");
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  used_ = 0;
}

void Create(File& file, const pc::CountedString<>& name) {
  if (IoError::Pending()) return;
  if (file.isOpen()) Close(file);
  if (IoError::Pending()) return;
  file.open(name, O_WRONLY | O_CREAT | O_TRUNC);
}

void Append(File& file, const pc::CountedString<>& name) {
  if (IoError::Pending()) return;
  if (file.isOpen()) Close(file);
  if (IoError::Pending() || !file.open(name, O_RDWR)) return;

  auto fail = [&file] {
    IoError::SetFromErrno(errno, file.name_);
    file.closeDescriptor();
  };
  off_t size = ::lseek(file.fd_, 0, SEEK_END);
  if (size < 0) return fail();
  off_t start = std::max<off_t>(0, size - static_cast<off_t>(kBlockSize));
  std::array<char, kBlockSize> tail;
  ssize_t got;
  do {
    got = ::pread(file.fd_, tail.data(), static_cast<std::size_t>(size - start), start);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail();
  auto end = tail.begin() + got;
  auto mark = std::find(tail.begin(), end, kCtrlZ);
  if (mark == end) return;
  if (::ftruncate(file.fd_, start + (mark - tail.begin())) != 0) return fail();
  if (::lseek(file.fd_, 0, SEEK_END) < 0) return fail();
}

void Write(File& file, std::string_view text) {
  if (IoError::Pending()) return;
  if (!file.isOpen()) {
    IoError::Set(IoError::kFileNotOpen, file.name_, "file not open");
    return;
  }
  while (!text.empty()) {
    std::size_t count = std::min(kBlockSize - file.used_, text.size());
    std::copy_n(text.begin(), count, file.buffer_.begin() + file.used_);
    file.used_ += count;
    text.remove_prefix(count);
    if (file.used_ == kBlockSize) {
      file.flush();
      if (IoError::Pending()) return;
    }
  }
}

void NewLine(File& file) { Write(file, "\r\n"); }

void Close(File& file) {
  if (IoError::Pending()) return;
  if (!file.isOpen()) {
    IoError::Set(IoError::kFileNotOpen, file.name_, "file not open");
    return;
  }
  file.flush();
  int result = ::close(file.fd_);
  // Linux has released the descriptor even when close reports EINTR.
  if (result != 0 && errno != EINTR) IoError::SetFromErrno(errno, file.name_);
  file.fd_ = -1;
}

void CheckCreatable(const pc::CountedString<>& name) {
  if (IoError::Pending()) return;
  std::string path = SystemName(name);
  if (path.empty()) return IoError::SetFromErrno(ENOENT, path);
  struct stat status;
  if (::lstat(path.c_str(), &status) == 0) {
    if (RefuseUnlessRegular(status, path) || RefuseIfPlanted(status, path)) return;
    // Create truncates it and Append reads its last block: the file itself
    // must take reading and writing.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) IoError::SetFromErrno(errno, path);
    return;
  }
  if (errno != ENOENT) return IoError::SetFromErrno(errno, path);
  // Create would make a new entry: the directory must take one.
  if (::faccessat(AT_FDCWD, DirectoryOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    IoError::SetFromErrno(errno, path);
  }
}

}  // namespace TextFile
