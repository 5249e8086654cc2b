#include "appfile/settings.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/printable.h"
#include "pc/text.h"

namespace {

constexpr std::string_view kFileName = "jixgen.conf";
constexpr std::string_view kPaceRule = "pace must be a whole number from 0 to 1000";
constexpr std::string_view kIdleTimeoutRule =
    "idle_timeout must be a whole number of seconds from 0 to 86400";
constexpr std::string_view kPaletteRule = "palette must be auto, on or off";
constexpr std::string_view kCharsetRule = "charset must be auto, utf-8 or cp437";
constexpr std::string_view kMotionRule = "motion must be full or reduced";
constexpr std::string_view kAccessibleRule = "accessible must be on or off";
constexpr std::string_view kUploadMethodRule = "upload_method must be post or put";
constexpr std::string_view kInboxMinFreeRule =
    "inbox_min_free must be a whole number of bytes, KiB, MiB or GiB (as 64 MiB)";

bool Given(const std::optional<std::string>& variable) { return variable && !variable->empty(); }

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// Settings decide where the run's file goes: a file that someone else
// could have written is refused, as OpenSSH refuses such a configuration.
// It must belong to the user or to root, and nobody but its owner may write
// to it (a group that is the owner's own, with no other member, may).
// Empty when the file is sound. The web page's files are its own.
std::string BadOwnerOrPermissions(const struct stat& status) {
#ifdef __EMSCRIPTEN__
  (void)status;
  return {};
#else
  if (status.st_uid != 0 && status.st_uid != ::getuid()) {
    return "Bad owner: the file belongs to user " + std::to_string(status.st_uid) + ", not to you or root";
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  const std::string othersWrite =
      std::string("Bad permissions: others can write to the file (mode ") + mode + ")";
  if (status.st_mode & S_IWOTH) return othersWrite;
  if (status.st_mode & S_IWGRP) {
    const struct passwd* owner = ::getpwuid(status.st_uid);
    const struct group* group = ::getgrgid(status.st_gid);
    const bool ownGroup =
        owner && group && owner->pw_gid == status.st_gid &&
        (!group->gr_mem[0] || (std::string_view(group->gr_mem[0]) == owner->pw_name && !group->gr_mem[1]));
    if (!ownGroup) return othersWrite;
  }
  return {};
#endif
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
  if (std::string bad = BadOwnerOrPermissions(status); !bad.empty()) return fail(bad);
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

// The bytes a text file or a terminal acts on (bell, backspace, tab, the
// line and page ends, shift out and in, DOS's end of file, escape): their
// glyphs (• ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ → ←) cannot stand in a line of the file.
bool ActsInAFile(std::uint8_t byte) { return (byte >= 0x07 && byte <= 0x0F) || byte == 0x1A || byte == 0x1B; }

// The byte that shows the character in code page 437: a printable one, or
// the glyph the page shows for a control byte (§ is 15h, ☺ 01h, ⌂ 7Fh).
std::optional<std::uint8_t> GlyphByte(char32_t codePoint) {
  if (std::optional<std::uint8_t> byte = pc::cp437::fromUnicode(codePoint)) return byte;
  for (unsigned byte = 0x01; byte <= 0x7F; byte = byte == 0x1F ? 0x7F : byte + 1) {
    if (pc::cp437::glyph(static_cast<std::uint8_t>(byte)) == codePoint)
      return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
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
    if (pc::isControl(codePoint)) {
      problem = std::string("holds a control character (") + hex + ")";
      return false;
    }
    if (bytes) {
      std::optional<std::uint8_t> byte = GlyphByte(codePoint);
      if (!byte) {
        problem = std::string("holds a character that code page 437 lacks (") + hex + ")";
        return false;
      }
      if (ActsInAFile(*byte)) {
        problem = std::string("holds a character whose byte the file would take as a control (") + hex + ")";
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
  std::optional<std::uint64_t> value = pc::wholeNumber(text, static_cast<std::uint64_t>(limit));
  if (!value) return false;
  result = static_cast<int>(*value);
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

// A size: a whole number, then (after blanks, if any) B, KiB, MiB or GiB;
// bytes without a unit. At most 1 TiB.
bool ParseSize(std::string_view text, std::uint64_t& bytes) {
  std::size_t digits = text.find_first_not_of("0123456789");
  std::string_view number = text.substr(0, digits);
  std::string_view unit = digits == std::string_view::npos ? "" : pc::trimmed(text.substr(digits));
  std::optional<std::uint64_t> value = pc::wholeNumber(number, std::uint64_t{1} << 40, 13);
  if (!value) return false;
  int shift = 0;
  if (!ParseWord(unit, {{"", 0}, {"B", 0}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30}}, shift)) return false;
  if (*value > (std::uint64_t{1} << (40 - shift))) return false;
  bytes = *value << shift;
  return true;
}

// What a table row's parser gives back: empty when the value was taken.
std::string Taken(bool taken, std::string_view rule) { return taken ? std::string() : std::string(rule); }

// Text printed in the application file: every character must be in code page 437.
std::string Cp437Text(std::string_view key, std::string_view value, pc::CountedString<>& target) {
  std::string bytes, problem;
  if (!CheckValue(value, &bytes, problem)) return "the value of " + std::string(key) + " " + problem;
  target.assign(bytes);
  return {};
}

// Text the program itself uses (a path, an address): any UTF-8.
std::string PlainText(std::string_view value, std::string& target) {
  target.assign(value);
  return {};
}

// A row's parser has the key, the value and the settings to fill in.
using S = Settings;
using V = std::string_view;

constexpr SettingKey kSettingKeys[] = {
    {"board_name", [](V key, V v, S& s) { return Cp437Text(key, v, s.notice.BoardName); },
     "the board to upload the file to, in its header"},
    {"board_phone", [](V key, V v, S& s) { return Cp437Text(key, v, s.notice.BoardPhone); },
     "that board's telephone number"},
    {"guest_alias", [](V key, V v, S& s) { return Cp437Text(key, v, s.notice.GuestAlias); },
     "the alias to log in with there (default GUEST)"},
    {"guest_password", [](V key, V v, S& s) { return Cp437Text(key, v, s.notice.GuestPassword); },
     "the guest password there"},
    {"pace", [](V, V v, S& s) { return Taken(ParsePace(v, s.pace), kPaceRule); },
     "speed of pauses and fades in percent (0-1000, default 100)"},
    {"motion", [](V, V v, S& s) { return Taken(ParseMotion(v, s.motion), kMotionRule); },
     "full, or reduced: no fades, a still marquee, no flashing"},
    {"palette",
     [](V, V v, S& s) {
       using enum pc::PaletteChoice;
       return Taken(ParseWord(v, {{"auto", Auto}, {"on", On}, {"off", Off}}, s.palette), kPaletteRule);
     },
     "auto, on or off: set the terminal's own 16 colours"},
    {"charset",
     [](V, V v, S& s) {
       using enum CharsetSetting;
       return Taken(ParseWord(v, {{"auto", Auto}, {"utf-8", Utf8}, {"cp437", Cp437}}, s.charset),
                    kCharsetRule);
     },
     "auto, utf-8 or cp437: cp437 for BBS terminals (SyncTERM)"},
    {"accessible",
     [](V, V v, S& s) {
       return Taken(ParseWord(v, {{"on", true}, {"off", false}}, s.accessible), kAccessibleRule);
     },
     "on: plain lines for screen readers in place of the screen"},
    {"inbox", [](V, V v, S& s) { return PlainText(v, s.inbox); },
     "a folder to make each run a folder of its own in"},
    {"idle_timeout",
     [](V, V v, S& s) { return Taken(ParseWhole(v, kMaxIdleTimeout, s.idleTimeout), kIdleTimeoutRule); },
     "seconds without a key before the run ends (0: never)"},
    {"upload_url", [](V, V v, S& s) { return PlainText(v, s.uploadUrl); },
     "the web page only: where the finished file is sent"},
    {"upload_method",
     [](V, V v, S& s) {
       using enum UploadMethod;
       return Taken(ParseWord(v, {{"post", Post}, {"put", Put}}, s.uploadMethod), kUploadMethodRule);
     },
     "the web page only: post (a form) or put (the file)"},
    {"log", [](V, V v, S& s) { return ParseLogTarget(v, s.log); },
     "syslog, an absolute path or off (syslog with an inbox)"},
    {"inbox_min_free", [](V, V v, S& s) { return Taken(ParseSize(v, s.inboxMinFree), kInboxMinFreeRule); },
     "free space a new run needs in the inbox (default 64 MiB)"},
};

const SettingKey* FindKey(std::string_view name) {
  for (const SettingKey& key : kSettingKeys) {
    if (key.name == name) return &key;
  }
  return nullptr;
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

    line = pc::trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || pc::trimmed(line.substr(0, equals)).empty()) {
      return Fault(path, lineNumber, "expected a line of the form key = value");
    }
    std::string_view name = pc::trimmed(line.substr(0, equals));
    std::string_view value = pc::trimmed(line.substr(equals + 1));

    const SettingKey* key = FindKey(name);
    if (!key) return Fault(path, lineNumber, "unknown key \"" + pc::printable(name) + "\"");
    std::string problem;
    if (!CheckValue(value, nullptr, problem)) {
      return Fault(path, lineNumber, "the value of " + std::string(name) + " " + problem);
    }
    if (std::string wrong = key->parse(name, value, settings); !wrong.empty())
      return Fault(path, lineNumber, wrong);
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
  environment.xdgConfigDirs = variable("XDG_CONFIG_DIRS");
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

std::span<const SettingKey> SettingKeys() { return kSettingKeys; }

std::string SettingKeysUsage() {
  std::size_t width = 0;
  for (const SettingKey& key : kSettingKeys) width = std::max(width, key.name.size());
  std::string text;
  for (const SettingKey& key : kSettingKeys) {
    text.append("  ").append(key.name).append(width + 2 - key.name.size(), ' ').append(key.help).append("\n");
  }
  return text;
}

std::vector<std::string> SettingsLookup(const Environment& environment) {
  std::vector<std::string> candidates = {Join(environment.workingDirectory, kFileName)};
  if (!environment.executableDirectory.empty()) {
    candidates.push_back(Join(environment.executableDirectory, kFileName));
  }
  // Relative folders in the XDG variables are to be ignored, as the
  // base-directory rules say.
  auto absolute = [](std::string_view folder) { return !folder.empty() && folder.front() == '/'; };
  if (Given(environment.xdgConfigHome) && absolute(*environment.xdgConfigHome)) {
    candidates.push_back(Join(*environment.xdgConfigHome, "jixgen/jixgen.conf"));
  } else if (Given(environment.home)) {
    candidates.push_back(Join(*environment.home, ".config/jixgen/jixgen.conf"));
  }
  const std::string folders = Given(environment.xdgConfigDirs) ? *environment.xdgConfigDirs : "/etc/xdg";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    if (absolute(folder)) candidates.push_back(Join(folder, "jixgen/jixgen.conf"));
    start = colon + 1;
  }
  if (!environment.systemConfigFile.empty()) candidates.push_back(environment.systemConfigFile);
  return candidates;
}

SettingsResult LoadSettings(const Environment& environment) {
  SettingsResult result;
  if (Given(environment.jixgenConfig)) {
    result.file = *environment.jixgenConfig;
  } else {
    // A place that cannot be looked at (a home folder others may not
    // enter, say) holds no file as far as the lookup goes; a file that is
    // there but cannot be read is a fault, found when it is read.
    for (const std::string& candidate : SettingsLookup(environment)) {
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
  if (Given(environment.jixgenPace) &&
      !ParsePace(pc::trimmed(*environment.jixgenPace), result.settings.pace)) {
    result.fault = "JIXGEN_PACE: " + std::string(kPaceRule);
  } else if (Given(environment.jixgenMotion) &&
             !ParseMotion(pc::trimmed(*environment.jixgenMotion), result.settings.motion)) {
    result.fault = "JIXGEN_MOTION: " + std::string(kMotionRule);
  }
  return result;
}
