#include "host/door/drop_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "pc/cp437.h"
#include "pc/printable.h"
#include "pc/text.h"

namespace host::door {
namespace {

// Longer than any drop file a board writes: a bigger one is not a drop file.
constexpr std::size_t kLargestFile = 64 * 1024;
// DOOR32.SYS lines (1-based).
constexpr int kCommType = 1, kCommHandle = 2, kRealName = 6, kAlias = 7, kMinutes = 9, kEmulation = 10,
              kNode = 11, kDoor32Lines = 11;
// DOOR.SYS lines; the handle came with the 52-line format.
constexpr int kComPort = 1, kSysNode = 4, kFullName = 10, kSysMinutes = 19, kGraphics = 20, kSysAlias = 36,
              kDoorSysLines = 31;
constexpr int kMostMinutes = 999999, kMostNode = 65535;

// A line without its blanks and without a DOS line end's CR.
std::string_view trimmed(std::string_view s) {
  return pc::trimmed(s.substr(0, s.find_last_not_of(" \t\r") + 1));
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A whole number from 0 to most, digits only.
std::optional<int> number(std::string_view s, int most) {
  std::optional<std::uint64_t> value = pc::wholeNumber(s, static_cast<std::uint64_t>(most), 9);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

class Lines {
 public:
  Lines(std::string_view text, std::string_view shownName) : shown_(pc::printable(shownName)) {
    // A last line end ends the last line; it does not start another.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.empty()) return;
    for (std::size_t at = 0;;) {
      std::size_t end = text.find('\n', at);
      lines_.push_back(trimmed(text.substr(at, end == std::string_view::npos ? text.npos : end - at)));
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
  }
  int count() const { return static_cast<int>(lines_.size()); }
  std::string_view operator[](int line) const { return lines_[static_cast<std::size_t>(line - 1)]; }
  std::string fault(int line, std::string_view what) const {
    return shown_ + ":" + std::to_string(line) + ": " + std::string(what);
  }
  // The quoted value of a line, for a fault.
  std::string quoted(int line) const { return "'" + pc::printable((*this)[line]) + "'"; }

 private:
  std::string shown_;
  std::vector<std::string_view> lines_;
};

// A name as UTF-8: kept as it is when it is UTF-8 already (a board that
// writes non-ASCII names so), else each byte as its code page 437 glyph.
// Control characters go, so the name is safe in a message or a record.
std::string nameOf(std::string_view line) {
  const bool utf8 = pc::isUtf8(line);
  std::string name;
  for (std::size_t at = 0; at < line.size();) {
    char32_t c = static_cast<std::uint8_t>(line[at]);
    std::size_t length = 1;
    if (utf8) {
      length = pc::cp437::decodeUtf8(line, at, c);
    } else if (c >= 0x80) {
      c = pc::cp437::glyph(static_cast<std::uint8_t>(c));
    }
    at += length;
    if (pc::isControl(c)) continue;
    pc::cp437::appendUtf8(name, c);
  }
  return name;
}

DropFileResult fail(std::string fault) { return {std::nullopt, std::move(fault)}; }

DropFileResult parseDoor32(const Lines& lines) {
  DropFile drop;
  drop.format = DropFormat::Door32;
  std::optional<int> comm = number(lines[kCommType], 2);
  if (!comm) {
    return fail(lines.fault(
        kCommType, "comm type " + lines.quoted(kCommType) + " is not 0 (local), 1 (serial) or 2 (telnet)"));
  }
  drop.comm = *comm == 0 ? Comm::Local : *comm == 1 ? Comm::Serial : Comm::Telnet;
  if (drop.comm != Comm::Local) {
    // -1 is how boards that run their doors on standard I/O say there is
    // no handle to inherit.
    std::optional<int> handle = lines[kCommHandle] == "-1" ? -1 : number(lines[kCommHandle], 1 << 20);
    if (!handle) {
      return fail(lines.fault(kCommHandle, "comm handle " + lines.quoted(kCommHandle) +
                                               " is not the number of an open descriptor"));
    }
    drop.handle = *handle;
  }
  std::optional<int> minutes = number(lines[kMinutes], kMostMinutes);
  if (!minutes) {
    return fail(lines.fault(kMinutes, "minutes left " + lines.quoted(kMinutes) +
                                          " is not a number from 0 to " + std::to_string(kMostMinutes)));
  }
  drop.minutesLeft = *minutes;
  std::optional<int> emulation = number(lines[kEmulation], 4);
  if (!emulation) {
    return fail(
        lines.fault(kEmulation, "emulation " + lines.quoted(kEmulation) +
                                    " is not 0 (ASCII), 1 (ANSI), 2 (Avatar), 3 (RIP) or 4 (Max Graphics)"));
  }
  // Avatar, RIP and Max Graphics terminals all take ANSI as well.
  drop.ansi = *emulation != 0;
  std::optional<int> node = number(lines[kNode], kMostNode);
  if (!node) {
    return fail(lines.fault(
        kNode, "node " + lines.quoted(kNode) + " is not a number from 0 to " + std::to_string(kMostNode)));
  }
  drop.node = *node;
  drop.realName = nameOf(lines[kRealName]);
  drop.alias = nameOf(lines[kAlias]);
  if (drop.alias.empty()) drop.alias = drop.realName;
  return {drop, {}};
}

DropFileResult parseDoorSys(const Lines& lines) {
  DropFile drop;
  drop.format = DropFormat::DoorSys;
  // COM0: is the board's own console; any other port reaches the door as
  // its standard input and output, as boards on Linux wire it.
  std::string_view port = lines[kComPort];
  if (!port.empty() && port.back() == ':') port.remove_suffix(1);
  if (port.size() < 4 || !sameLetters(port.substr(0, 3), "com") || !number(port.substr(3), 255)) {
    return fail(lines.fault(kComPort, "comm port " + lines.quoted(kComPort) + " is not COM0: to COM255:"));
  }
  drop.comm = *number(port.substr(3), 255) == 0 ? Comm::Local : Comm::Serial;
  std::optional<int> node = number(lines[kSysNode], kMostNode);
  if (!node) {
    return fail(lines.fault(kSysNode, "node " + lines.quoted(kSysNode) + " is not a number from 0 to " +
                                          std::to_string(kMostNode)));
  }
  drop.node = *node;
  std::optional<int> minutes = number(lines[kSysMinutes], kMostMinutes);
  if (!minutes) {
    return fail(lines.fault(kSysMinutes, "minutes left " + lines.quoted(kSysMinutes) +
                                             " is not a number from 0 to " + std::to_string(kMostMinutes)));
  }
  drop.minutesLeft = *minutes;
  std::string_view graphics = lines[kGraphics];
  if (sameLetters(graphics, "GR")) {
    drop.ansi = true;
  } else if (sameLetters(graphics, "NG") || sameLetters(graphics, "7E")) {
    drop.ansi = false;
  } else {
    return fail(lines.fault(kGraphics, "graphics mode " + lines.quoted(kGraphics) + " is not GR, NG or 7E"));
  }
  drop.realName = nameOf(lines[kFullName]);
  if (lines.count() >= kSysAlias) drop.alias = nameOf(lines[kSysAlias]);
  if (drop.alias.empty()) drop.alias = drop.realName;
  return {drop, {}};
}

}  // namespace

std::optional<DropFormat> dropFormatOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (sameLetters(name, "door32.sys")) return DropFormat::Door32;
  if (sameLetters(name, "door.sys")) return DropFormat::DoorSys;
  return std::nullopt;
}

DropFileResult parseDropFile(std::string_view text, DropFormat format, std::string_view shownName) {
  Lines lines(text, shownName);
  const int needed = format == DropFormat::Door32 ? kDoor32Lines : kDoorSysLines;
  if (lines.count() < needed) {
    std::string what = lines.count() == 0 ? std::string("the file is empty")
                                          : "the file ends after line " + std::to_string(lines.count());
    what += format == DropFormat::Door32 ? "; a DOOR32.SYS has 11 lines" : "; a DOOR.SYS has 31 or 52 lines";
    return fail(lines.fault(lines.count() + 1, what));
  }
  return format == DropFormat::Door32 ? parseDoor32(lines) : parseDoorSys(lines);
}

DropFileResult readDropFile(const std::string& path) {
  const std::string shown = pc::printable(path);
  std::optional<DropFormat> format = dropFormatOf(path);
  if (!format) return fail(shown + ": a drop file is named DOOR32.SYS or DOOR.SYS (in any case)");
  // Plain POSIX reads: file streams would bring locales into the program.
  // Opened without blocking, so that a FIFO (or a device) in its place
  // cannot hold the door before it is seen to be no file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(shown + ": cannot read it: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(shown + ": not a regular file");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail(shown + ": cannot read it: " + std::strerror(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLargestFile) {
      ::close(fd);
      return fail(shown + ": too large for a drop file");
    }
  }
  ::close(fd);
  return parseDropFile(text, *format, path);
}

bool namesNoDescriptor(const DropFile& drop) {
  struct stat st {};
  return drop.format == DropFormat::Door32 && drop.comm != Comm::Local &&
         (drop.handle < 0 || fstat(drop.handle, &st) != 0);
}

std::string checkLink(const DropFile& drop, std::string_view shownName) {
  // DOOR.SYS names a port, never a handle: its caller is on standard I/O.
  if (drop.comm == Comm::Local || drop.format == DropFormat::DoorSys) return {};
  const std::string where = pc::printable(shownName) + ":" + std::to_string(kCommHandle) + ": ";
  const std::string handle = "comm handle " + std::to_string(drop.handle);
  struct stat st {};
  if (drop.handle < 0 || fstat(drop.handle, &st) != 0) return where + handle + " is not an open descriptor";
  if (drop.comm == Comm::Telnet) {
    int value = 0;
    socklen_t length = sizeof value;
    if (!S_ISSOCK(st.st_mode) || getsockopt(drop.handle, SOL_SOCKET, SO_TYPE, &value, &length) != 0 ||
        value != SOCK_STREAM) {
      return where + handle + " is not an open stream socket";
    }
    // A socket the board listens on, or one never connected, has no caller
    // at its end: the run would end at once with nothing said.
    length = sizeof value;
    if (getsockopt(drop.handle, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) == 0 && value != 0) {
      return where + handle + " is a listening socket, not a caller's connection";
    }
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(drop.handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
      return where + handle + " is a socket with no caller connected";
    }
  } else if (!isatty(drop.handle)) {
    return where + handle + " is not an open serial port";
  }
  return {};
}

}  // namespace host::door
