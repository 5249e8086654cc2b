#include "appfile/upload_notice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/printable.h"

namespace {

constexpr std::string_view kFileName = "jixgen.conf";
constexpr std::string_view kPaceRule = "pace must be a whole number from 0 to 1000";
constexpr std::string_view kIdleTimeoutRule =
    "idle_timeout must be a whole number of seconds from 0 to 86400";
constexpr std::string_view kPaletteRule = "palette must be auto, on or off";
constexpr std::string_view kMotionRule = "motion must be full or reduced";

bool Given(const std::optional<std::string>& variable) { return variable && !variable->empty(); }

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The whole file, or why it cannot be read. Only a small regular file is
// read: O_NONBLOCK keeps a FIFO from holding the open, the fstat refuses it
// (and a device such as /dev/zero) before a byte is read, and the size is
// checked again while reading in case the file grows.
std::string ReadWholeFile(const std::string& path, std::string& text) {
  const std::string shown = pc::printable(path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return shown + ": " + std::strerror(errno);
  auto fail = [&](std::string reason) {
    ::close(fd);
    return shown + ": " + reason;
  };
  struct stat status;
  if (::fstat(fd, &status) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return fail(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail("Not a regular file");
  const std::string tooLarge = "Larger than " + std::to_string(kMaxSettingsFileSize / 1024) + " KiB";
  if (status.st_size > static_cast<off_t>(kMaxSettingsFileSize)) return fail(tooLarge);
  char block[4096];
  for (;;) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(std::strerror(errno));
    if (got == 0) break;
    text.append(block, static_cast<std::size_t>(got));
    if (text.size() > kMaxSettingsFileSize) return fail(tooLarge);
  }
  ::close(fd);
  return {};
}

std::string_view Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Whether the value is UTF-8 free of control characters, and, with bytes
// given, its CP437 bytes (a value printed in the file must have them all).
bool CheckValue(std::string_view text, std::string* bytes, std::string& problem) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    std::size_t length = pc::cp437::decodeUtf8(text, at, codePoint);
    if (length == 0) {
      problem = "is not valid UTF-8";
      return false;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(codePoint));
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
      problem = std::string("holds a control character (") + hex + ")";
      return false;
    }
    if (bytes) {
      std::optional<std::uint8_t> byte = pc::cp437::fromUnicode(codePoint);
      if (!byte) {
        problem = std::string("holds a character that code page 437 lacks (") + hex + ")";
        return false;
      }
      *bytes += static_cast<char>(*byte);
    }
    at += length;
  }
  return true;
}

// A whole number from 0 to limit (leading zeros allowed).
bool ParseWhole(std::string_view text, int limit, int& result) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
  if (digits.size() > 9) return false;
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  if (value > limit) return false;
  result = value;
  return true;
}

bool ParsePace(std::string_view text, int& pace) { return ParseWhole(text, kMaxPace, pace); }

// One of a few words, each naming a value.
template <typename Value>
bool ParseWord(std::string_view text, std::initializer_list<std::pair<std::string_view, Value>> words,
               Value& result) {
  for (const auto& [word, value] : words) {
    if (text == word) {
      result = value;
      return true;
    }
  }
  return false;
}

bool ParseMotion(std::string_view text, MotionSetting& motion) {
  return ParseWord(text, {{"full", MotionSetting::Full}, {"reduced", MotionSetting::Reduced}}, motion);
}

bool ParsePalette(std::string_view text, PaletteSetting& palette) {
  return ParseWord(text,
                   {{"auto", PaletteSetting::Auto}, {"on", PaletteSetting::On}, {"off", PaletteSetting::Off}},
                   palette);
}

std::string Fault(const std::string& file, int line, std::string_view what) {
  return pc::printable(file) + ":" + std::to_string(line) + ": " + std::string(what);
}

// Reads one settings file into settings; the fault, if any.
std::string ReadSettingsFile(const std::string& path, Settings& settings) {
  std::string text;
  if (std::string fault = ReadWholeFile(path, text); !fault.empty()) return fault;
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark some editors write

  std::string_view rest = text;
  int lineNumber = 0;
  while (!rest.empty()) {
    ++lineNumber;
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);  // files written with CR LF line ends

    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trim(line.substr(0, equals)).empty()) {
      return Fault(path, lineNumber, "expected a line of the form key = value");
    }
    std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));

    pc::CountedString<>* target = nullptr;
    std::string* plain = nullptr;
    if (key == "board_name") {
      target = &settings.notice.BoardName;
    } else if (key == "board_phone") {
      target = &settings.notice.BoardPhone;
    } else if (key == "guest_alias") {
      target = &settings.notice.GuestAlias;
    } else if (key == "guest_password") {
      target = &settings.notice.GuestPassword;
    } else if (key == "inbox") {
      plain = &settings.inbox;
    } else if (key == "upload_url") {
      plain = &settings.uploadUrl;
    } else if (key != "pace" && key != "palette" && key != "motion" && key != "idle_timeout") {
      return Fault(path, lineNumber, "unknown key \"" + pc::printable(key) + "\"");
    }

    std::string bytes, problem;
    if (!CheckValue(value, plain ? nullptr : &bytes, problem)) {
      return Fault(path, lineNumber, "the value of " + pc::printable(key) + " " + problem);
    }
    if (plain) {
      plain->assign(value);
    } else if (target) {
      target->assign(bytes);
    } else if (key == "pace") {
      if (!ParsePace(value, settings.pace)) return Fault(path, lineNumber, kPaceRule);
    } else if (key == "palette") {
      if (!ParsePalette(value, settings.palette)) return Fault(path, lineNumber, kPaletteRule);
    } else if (key == "motion") {
      if (!ParseMotion(value, settings.motion)) return Fault(path, lineNumber, kMotionRule);
    } else if (!ParseWhole(value, kMaxIdleTimeout, settings.idleTimeout)) {
      return Fault(path, lineNumber, kIdleTimeoutRule);
    }
  }
  return {};
}

}  // namespace

Environment Environment::ofProcess() {
  Environment environment;
  auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  environment.jixgenConfig = variable("JIXGEN_CONFIG");
  environment.jixgenPace = variable("JIXGEN_PACE");
  environment.jixgenMotion = variable("JIXGEN_MOTION");
  environment.xdgConfigHome = variable("XDG_CONFIG_HOME");
  environment.home = variable("HOME");
  char path[4096];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    std::string executable(path, static_cast<std::size_t>(length));
    std::size_t slash = executable.find_last_of('/');
    if (slash != std::string::npos) environment.executableDirectory = executable.substr(0, slash + 1);
  }
  return environment;
}

SettingsResult LoadSettings(const Environment& environment) {
  SettingsResult result;
  if (Given(environment.jixgenConfig)) {
    result.file = *environment.jixgenConfig;
  } else {
    std::vector<std::string> candidates = {Join(environment.workingDirectory, kFileName)};
    if (!environment.executableDirectory.empty()) {
      candidates.push_back(Join(environment.executableDirectory, kFileName));
    }
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
    if (Given(environment.xdgConfigHome) && environment.xdgConfigHome->front() == '/') {
      candidates.push_back(Join(*environment.xdgConfigHome, "jixgen/jixgen.conf"));
    } else if (Given(environment.home)) {
      candidates.push_back(Join(*environment.home, ".config/jixgen/jixgen.conf"));
    }
    // A place that cannot be looked at (a home folder others may not
    // enter, say) holds no file as far as the lookup goes; a file that is
    // there but cannot be read is a fault, found when it is read.
    for (const std::string& candidate : candidates) {
      struct stat status;
      if (::stat(candidate.c_str(), &status) == 0) {
        result.file = candidate;
        break;
      }
    }
  }
  if (!result.file.empty()) {
    result.fault = ReadSettingsFile(result.file, result.settings);
    if (!result.fault.empty()) return result;
  }
  if (Given(environment.jixgenPace) && !ParsePace(Trim(*environment.jixgenPace), result.settings.pace)) {
    result.fault = "JIXGEN_PACE: " + std::string(kPaceRule);
  } else if (Given(environment.jixgenMotion) &&
             !ParseMotion(Trim(*environment.jixgenMotion), result.settings.motion)) {
    result.fault = "JIXGEN_MOTION: " + std::string(kMotionRule);
  }
  return result;
}
