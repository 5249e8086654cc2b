// The I/O result and the run-time error report.
//
// As in the DOS run-time library, a failed file operation does not stop the
// program by itself: it leaves its error code in the I/O result, every later
// file operation does nothing while that result is set, and the
// FailOnIoError that follows each operation turns it into the run-time error
// report and ends the program.
//
// Linux errors map onto the DOS codes the program knows, in one table:
//
//   errno                                        code  DOS meaning
//   ENOENT                                          2  file not found
//   ENOTDIR, ENAMETOOLONG, ELOOP, EINVAL, EILSEQ    3  path not found (a name
//                                                      the file system refuses)
//   EMFILE, ENFILE                                  4  too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY                  5  access denied
//   ENOSPC, EDQUOT, EFBIG (and a short write)     101  disk write error
//   (write or close on a file that is not open)   103  file not open
//   EROFS                                         150  disk is write-protected
//   ENXIO, ENODEV                                 152  drive not ready
//   EIO and every other error                     162  hardware failure
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace IoError {

// The codes the program's own checks set, beside those from the table
// (access denied also for a name that is not a regular file).
constexpr int kAccessDenied = 5;
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;

// The DOS code for a Linux errno value (the table above).
int CodeForErrno(int errnoValue);

// Records a failure unless one is already pending (the first one counts).
// fileName is the name as given to the file system (UTF-8); reason is what
// the system says went wrong, for the line on standard error.
void Set(int code, std::string_view fileName, std::string_view reason);
void SetFromErrno(int errnoValue, std::string_view fileName);

// The pending code, 0 when the last operations all succeeded.
int Pending();
void Clear();

// Takes the current directory as the folder of every name without a "/"
// from now on: a folder deleted during the run is still named by the path
// it had at the start. ForgetWorkingDirectory goes back to asking each time.
void RememberWorkingDirectory();
void ForgetWorkingDirectory();

// A file as messages name it: its own name and the absolute folder it is in
// (the current directory, or the one remembered, for a name without a "/"),
// so that the user can find it whatever directory the program was started
// from.
struct FileLocation {
  std::string name;
  std::string directory;
};
FileLocation Locate(std::string_view path);

// Where a check stands in the source. (std::source_location would do, but
// clang 14 cannot build it with this standard library.)
struct Site {
  const char* file = "";
  std::uint_least32_t line = 0;
  static constexpr Site current(const char* file = __builtin_FILE(),
                                std::uint_least32_t line = __builtin_LINE()) {
    return Site{file, line};
  }
};

// The place in the report, "XXXX:YYYY": a hash of the source file's base
// name, then the line number, both as four upper-case hex digits. The base
// name keeps the place the same whatever folder the program is built in.
std::string Place(std::string_view sourceFile, std::uint_least32_t line);

}  // namespace IoError

// Called after every file operation. With no failure pending it does
// nothing; otherwise it clears the I/O result and throws pc::ProgramExit
// with the error code as exit code, "Runtime error NNN at XXXX:YYYY." and
// CR LF for standard output, naming the caller's source line, and
// "jixgen: FILE in DIRECTORY: REASON" for standard error.
void FailOnIoError(IoError::Site where = IoError::Site::current());
