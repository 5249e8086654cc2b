#include "screen/io_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "pc/printable.h"
#include "pc/program_exit.h"
#include "screen/program_state.h"

namespace IoError {
namespace {

struct Result {
  int code = 0;
  std::string fileName;
  std::string reason;
};

// One program, one thread: the I/O result is global, as it was under DOS.
Result& Current() {
  static Result result;
  return result;
}
const ProgramState::Joined kJoinedResult(Clear);

std::string_view BaseName(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int CodeForErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EILSEQ:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
      return 152;
    default:  // EIO among them
      return 162;
  }
}

void Set(int code, std::string_view fileName, std::string_view reason) {
  Result& result = Current();
  if (result.code != 0) return;
  result.code = code;
  result.fileName = fileName;
  result.reason = reason;
}

void SetFromErrno(int errnoValue, std::string_view fileName) {
  Set(CodeForErrno(errnoValue), fileName, std::strerror(errnoValue));
}

int Pending() { return Current().code; }

void Clear() { Current() = Result{}; }

namespace {
// The working directory, or empty when it cannot be told (getcwd, not
// std::filesystem: that one brings streams and locales into the program).
std::string WorkingDirectory() {
  std::string directory(256, '\0');
  for (;;) {
    if (::getcwd(directory.data(), directory.size())) {
      directory.resize(std::strlen(directory.c_str()));
      return directory;
    }
    if (errno != ERANGE) return {};
    directory.resize(directory.size() * 2);
  }
}

std::string& RememberedDirectory() {
  static std::string directory;
  return directory;
}
const ProgramState::Joined kJoinedDirectory(ForgetWorkingDirectory);
}  // namespace

void RememberWorkingDirectory() { RememberedDirectory() = WorkingDirectory(); }

void ForgetWorkingDirectory() { RememberedDirectory().clear(); }

FileLocation Locate(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  FileLocation location;
  location.name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash);
  if (path.starts_with('/')) {
    location.directory = folder.empty() ? "/" : std::string(folder);
    return location;
  }
  std::string directory = RememberedDirectory();
  if (directory.empty()) directory = WorkingDirectory();
  if (directory.empty()) directory = ".";
  if (!folder.empty()) {
    if (!directory.ends_with('/')) directory += '/';
    directory.append(folder);
  }
  location.directory = std::move(directory);
  return location;
}

std::string Place(std::string_view sourceFile, std::uint_least32_t line) {
  // FNV-1a over the base name, folded to 16 bits.
  std::uint32_t hash = 2166136261u;
  for (char c : BaseName(sourceFile)) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>((hash >> 16) ^ (hash & 0xFFFF)),
                static_cast<unsigned>(line & 0xFFFF));
  return text;
}

}  // namespace IoError

void FailOnIoError(IoError::Site where) {
  IoError::Result failure = IoError::Current();
  if (failure.code == 0) return;
  IoError::Clear();
  char report[48];
  std::snprintf(report, sizeof report, "Runtime error %03d at %s.\r\n", failure.code,
                IoError::Place(where.file, where.line).c_str());
  // Appended piece by piece: g++ 12 at -O3 warns falsely on chained string +.
  IoError::FileLocation location = IoError::Locate(failure.fileName);
  pc::ProgramExit end{failure.code, pc::ExitKind::RuntimeError, report, ""};
  // The place is the program's own and is never cut; the reason may be anything.
  end.errorFile = pc::printableLocation(location.name);
  end.errorFolder = pc::printableLocation(location.directory);
  end.errorReason = pc::printable(failure.reason);
  end.stderrText.append(pc::kMessagePrefix).append(end.errorFile).append(" in ");
  end.stderrText.append(end.errorFolder).append(": ").append(end.errorReason).append("\n");
  throw end;
}
