// The drop file a board writes for a door: who the caller is, how long they
// may stay and how their connection reaches the program. Two formats are
// read: DOOR32.SYS (11 lines, the handle of the caller's socket or serial
// port) and DOOR.SYS (52 lines, or the older 31), told apart by the file's
// name in any case, as boards on Linux write it in lower case. Parsing is
// pure; readDropFile() reads the file and checkLink() looks at the handle.
// Every fault is one line, "FILE:LINE: what is wrong" (FILE: alone when the
// file cannot be read at all).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::door {

enum class DropFormat { Door32, DoorSys };

// How the caller is connected: the board's own console (or a door wired to
// standard input and output), a serial port, a telnet socket.
enum class Comm { Local, Serial, Telnet };

struct DropFile {
  DropFormat format = DropFormat::Door32;
  Comm comm = Comm::Local;
  int handle = -1;   // the socket or serial port's descriptor; -1: none (standard I/O)
  bool ansi = true;  // the caller's terminal takes ANSI
  int minutesLeft = 0;
  int node = 0;
  // UTF-8 without control characters: a board's names are code page 437,
  // unless they are well-formed UTF-8 already.
  std::string alias, realName;
};

struct DropFileResult {
  std::optional<DropFile> drop;
  std::string fault;
};

// The format a file's name says (the name alone, not its folder), if any.
std::optional<DropFormat> dropFormatOf(std::string_view path);

// Parses a drop file's text (CR LF or LF line ends); shownName leads every
// fault.
DropFileResult parseDropFile(std::string_view text, DropFormat format, std::string_view shownName);

// Reads and parses the file at path; the format comes from its name.
DropFileResult readDropFile(const std::string& path);

// Whether a telnet or serial drop file's handle is -1 or names no open
// descriptor: what boards that run their doors on standard I/O write.
bool namesNoDescriptor(const DropFile& drop);

// Empty when the drop file's connection can be used: a telnet handle must
// be a connected socket, a serial one an open terminal. Else the fault, for
// the line that names the handle.
std::string checkLink(const DropFile& drop, std::string_view shownName);

}  // namespace host::door
