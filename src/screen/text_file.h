// Text files the way the DOS run-time library wrote them: a file variable
// with a 128-byte buffer, output going to the file system a whole block at a
// time, lines ended by CR LF, and errors left in the I/O result
// (screen/io_error.h) for the FailOnIoError that follows every operation.
// While an error is pending, every operation here does nothing.
//
// Names are CP437 bytes, cut to 79 characters as DOS names were. The file
// system is given each byte as the UTF-8 of its CP437 glyph
// (pc::cp437::toUtf8), so ASCII names are unchanged and "ä" (84h) becomes
// U+00E4. An empty name is refused as not found.
//
// Only a regular file is opened: a name that is a symbolic link (followed
// never, dangling or not), a FIFO, a device or a socket is refused with code
// 5 without being opened, a directory with code 5 as well, and no open can
// wait on a FIFO.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pc/counted_string.h"

namespace TextFile {

constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kMaxNameLength = 79;

// A file variable: closed until Create or Append opens it. Write or Close on
// a closed one sets code 103. Destroying an open File closes it without
// writing what is still buffered, as when a program ends without closing
// its file.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return fd_ >= 0; }
  // The name as given to the file system (UTF-8).
  const std::string& name() const { return name_; }

 private:
  friend void Create(File&, const pc::CountedString<>&);
  friend void Append(File&, const pc::CountedString<>&);
  friend void Write(File&, std::string_view);
  friend void Close(File&);

  // Opens the named file with these open(2) flags; false (and the I/O
  // result set) when it cannot.
  bool open(const pc::CountedString<>& name, int flags);
  // Sends the buffered bytes to the file system.
  void flush();
  void closeDescriptor();

  int fd_ = -1;
  std::string name_;
  std::array<char, kBlockSize> buffer_{};
  std::size_t used_ = 0;
};

// The name as the file system is given it: UTF-8, cut to 79 characters.
std::string SystemName(const pc::CountedString<>& name);

// The number of lines in the named file, or nothing when it cannot be read.
std::optional<std::size_t> CountLines(const pc::CountedString<>& name);

// Creates the file, or truncates an existing one to nothing, for writing.
void Create(File& file, const pc::CountedString<>& name);

// Opens an existing file for writing at its end. A Ctrl-Z (1Ah) in the last
// 128 bytes marks the old end of file: the file is first cut at the first
// one there.
void Append(File& file, const pc::CountedString<>& name);

// CP437 bytes as they are.
void Write(File& file, std::string_view text);

// CR LF.
void NewLine(File& file);

// Writes what is buffered and closes the file.
void Close(File& file);

// Sets the I/O result that Create or Append would set if they cannot use
// the file (the directory not writable, an existing file of that name not
// both readable and writable, or not a regular file), without creating,
// opening or touching anything.
void CheckCreatable(const pc::CountedString<>& name);

}  // namespace TextFile
