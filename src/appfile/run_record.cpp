#include "appfile/run_record.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "pc/text.h"

namespace {

using Value = std::optional<std::string>;

// At most this many bytes of a value from outside are kept.
constexpr std::size_t kMaxValue = 255;

// Controls (C0, DEL, C1), bytes that are not well-formed UTF-8 and a
// space at either end as \xHH, a backslash as \\: a value never breaks its
// line or loses a space to the reader's trimming, the record stays UTF-8
// whatever the outside sent, and a name in any script is kept as it is.
// Cut to kMaxValue bytes, never inside a character.
std::string Escaped(std::string_view text) {
  std::string out;
  auto hex = [&out](std::string_view bytes) {
    for (unsigned char c : bytes) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "\\x%02x", c);
      out += digits;
    }
  };
  // Where the cut falls: the last whole character within kMaxValue bytes.
  std::size_t end = 0;
  for (char32_t codePoint = 0; end < text.size();) {
    std::size_t length = std::max<std::size_t>(pc::cp437::decodeUtf8(text, end, codePoint), 1);
    if (end + length > kMaxValue) break;
    end += length;
  }
  text = text.substr(0, end);
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    std::size_t length = pc::cp437::decodeUtf8(text, at, codePoint);
    if (length == 0) {
      hex(text.substr(at, 1));
      length = 1;
    } else if (codePoint == '\\') {
      out += "\\\\";
    } else if (pc::isControl(codePoint) || (codePoint == ' ' && (at == 0 || at + 1 == text.size()))) {
      hex(text.substr(at, length));
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
  return out;
}

Value Text(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return Escaped(text);
}

template <typename T>
Value Number(const std::optional<T>& number) {
  if (!number) return std::nullopt;
  return std::to_string(*number);
}

Value Time(std::time_t at) {
  if (at == 0) return std::nullopt;
  return IsoUtc(at);
}

// One key of the record, in the order written, and whether its value is
// a whole number (as readers take it). A new key is a field of RunRecord
// and a row here.
struct Key {
  std::string_view name;
  bool number;
  Value (*value)(const RunRecord&);
};

constexpr Key kKeys[] = {
    {"version", true, [](const RunRecord&) -> Value { return std::to_string(RunRecord::kVersion); }},
    {"ref", false, [](const RunRecord& r) { return Text(r.ref); }},
    {"ended", false, [](const RunRecord& r) -> Value { return std::string(RunEndName(r.ended)); }},
    {"exit_code", true, [](const RunRecord& r) -> Value { return std::to_string(r.exitCode); }},
    {"error_code", true,
     [](const RunRecord& r) { return r.ended == RunEnd::FileError ? Number(r.errorCode) : std::nullopt; }},
    {"started", false, [](const RunRecord& r) { return Time(r.started); }},
    {"ended_at", false, [](const RunRecord& r) { return Time(r.endedAt); }},
    {"file", false, [](const RunRecord& r) { return Text(r.file); }},
    {"lines", true, [](const RunRecord& r) { return Number(r.lines); }},
    {"bytes", true, [](const RunRecord& r) { return Number(r.bytes); }},
    {"sections", true, [](const RunRecord& r) { return Number(r.sections); }},
    {"client_address", false, [](const RunRecord& r) { return Text(r.client.address); }},
    {"client_port", true, [](const RunRecord& r) { return Text(r.client.port); }},
    {"host", false, [](const RunRecord& r) { return Text(r.host); }},
    {"term", false, [](const RunRecord& r) { return Text(r.term); }},
    {"colour_mode", false, [](const RunRecord& r) { return Text(r.colourMode); }},
    {"door_handle", false, [](const RunRecord& r) { return Text(r.doorHandle); }},
    {"door_node", true, [](const RunRecord& r) { return Number(r.doorNode); }},
};

constexpr auto kKeyNames = [] {
  std::array<std::string_view, std::size(kKeys)> names{};
  for (std::size_t at = 0; at < names.size(); ++at) names[at] = kKeys[at].name;
  return names;
}();

}  // namespace

std::span<const std::string_view> RunRecordKeys() { return kKeyNames; }

bool RunRecordKeyIsNumber(std::string_view key) {
  return std::any_of(std::begin(kKeys), std::end(kKeys),
                     [key](const Key& known) { return known.name == key && known.number; });
}

std::string_view RunEndName(RunEnd end) {
  switch (end) {
    case RunEnd::Finished:
      return "finished";
    case RunEnd::Stopped:
      return "stopped";
    case RunEnd::Idle:
      return "idle";
    case RunEnd::HangUp:
      return "hang-up";
    case RunEnd::TimeUp:
      return "time-up";
    case RunEnd::FileError:
      return "file-error";
  }
  return "stopped";
}

RunEnd RunEndOf(const pc::ProgramExit& end, bool hungUp) {
  switch (end.kind) {
    case pc::ExitKind::Normal:
      return RunEnd::Finished;
    case pc::ExitKind::RuntimeError:
      return RunEnd::FileError;
    case pc::ExitKind::Break:
      break;
  }
  if (hungUp) return RunEnd::HangUp;
  if (end.cause == pc::BreakCause::TimeUp) return RunEnd::TimeUp;
  return end.cause == pc::BreakCause::Idle ? RunEnd::Idle : RunEnd::Stopped;
}

SshClient ParseSshConnection(const char* variable) {
  if (!variable) return {};
  std::string_view text = variable;
  std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return {};
  std::string_view address = text.substr(0, space);
  std::string_view rest = text.substr(space + 1);
  std::string_view port = rest.substr(0, rest.find(' '));
  auto made = [](std::string_view s, std::string_view allowed) {
    return !s.empty() && s.size() <= 64 && s.find_first_not_of(allowed) == std::string_view::npos;
  };
  // Only what an IPv4 or IPv6 address and a port can hold.
  if (!made(address, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.:%_-") ||
      !made(port, "0123456789"))
    return {};
  return {std::string(address), std::string(port)};
}

SshClient SocketPeer(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  char address[INET6_ADDRSTRLEN] = {};
  unsigned port = 0;
  if (peer.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
    if (!::inet_ntop(AF_INET, &in->sin_addr, address, sizeof address)) return {};
    port = ntohs(in->sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    port = ntohs(in6->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      in_addr v4;
      std::memcpy(&v4, in6->sin6_addr.s6_addr + 12, sizeof v4);
      if (!::inet_ntop(AF_INET, &v4, address, sizeof address)) return {};
    } else if (!::inet_ntop(AF_INET6, &in6->sin6_addr, address, sizeof address)) {
      return {};
    }
  } else {
    return {};
  }
  return {address, std::to_string(port)};
}

std::string IsoUtc(std::time_t at) {
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string FormatRunRecord(const RunRecord& record) {
  std::string text;
  for (const Key& key : kKeys) {
    if (Value value = key.value(record)) text.append(key.name).append(" = ").append(*value).append("\n");
  }
  return text;
}
