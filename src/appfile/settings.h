// The program's settings: the upload notice printed in the application
// file's header, the pace of its pauses, and how the run is shown and hosted.
//
// They come from a plain text file of "key = value" lines (see
// docs/configuration.md). The file is $JIXGEN_CONFIG when that is set (it
// must then exist), otherwise the first that exists of ./jixgen.conf,
// jixgen.conf beside the executable, $XDG_CONFIG_HOME/jixgen/jixgen.conf
// (~/.config/jixgen/jixgen.conf), jixgen/jixgen.conf in each folder of
// $XDG_CONFIG_DIRS (/etc/xdg) and /etc/jixgen/jixgen.conf.
// A place on the list that cannot be looked at counts as holding no file;
// the file found must be a regular file of at most 64 KiB that nobody but
// the user or root could have written. No file at all gives the defaults.
// $JIXGEN_PACE overrides pace and $JIXGEN_MOTION overrides motion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "appfile/run_log.h"
#include "pc/counted_string.h"
#include "pc/host.h"

struct UploadNotice {
  pc::CountedString<> BoardName;   // CP437
  pc::CountedString<> BoardPhone;  // CP437
  pc::CountedString<> GuestAlias = "GUEST";
  pc::CountedString<> GuestPassword;  // CP437
};

// Reduced motion shows every screen at once: no fades, no moving marquee.
enum class MotionSetting { Full, Reduced };
// How the web page sends the file to upload_url: a form (POST), or the
// file's bytes alone (PUT), as object storage and WebDAV take them.
enum class UploadMethod { Post, Put };
// How the terminal takes glyphs: as TERM says (auto), UTF-8, or code page
// 437 bytes as BBS terminals (SyncTERM) take them.
enum class CharsetSetting { Auto, Utf8, Cp437 };

struct Settings {
  UploadNotice notice;
  int pace = 100;  // percent of every pause; 0 means no pauses
  pc::PaletteChoice palette = pc::PaletteChoice::Auto;
  MotionSetting motion = MotionSetting::Full;
  std::string inbox;    // a folder to make each run's own folder in; empty: the working directory
  int idleTimeout = 0;  // seconds without a key before the run ends; 0: never
  CharsetSetting charset = CharsetSetting::Auto;
  bool accessible = false;  // plain lines for screen readers in place of the screen
  int timeLimit = -1;       // minutes the run may last; -1: no limit (a door's time left, not a key)
  std::string uploadUrl;    // where the web page sends the finished file; empty: nowhere
  UploadMethod uploadMethod = UploadMethod::Post;
  LogTarget log;  // where the server's lines go; Default: syslog with an inbox, else off
  std::uint64_t inboxMinFree = std::uint64_t{64}
                               << 20;  // bytes free the inbox needs for a new run; 0: no check
};

// One key of the settings file. A new setting is a field of Settings and
// one of these in the table of settings.cpp; the usage text lists them all.
struct SettingKey {
  std::string_view name;
  // Takes the value (UTF-8 without control characters, blanks trimmed) of
  // the key called name into settings: empty, or what is wrong with it
  // ("pace must be ...").
  std::string (*parse)(std::string_view name, std::string_view value, Settings& settings);
  std::string_view help;  // a few words for the usage text
};

// Every key, in the order the usage text lists them.
std::span<const SettingKey> SettingKeys();

// The keys as the usage text shows them: one line a key, indented by two,
// the help text in a column.
std::string SettingKeysUsage();

constexpr int kMaxPace = 1000;
// A settings file is a small regular file; anything else is refused unread.
constexpr std::size_t kMaxSettingsFileSize = 64 * 1024;
constexpr int kMaxIdleTimeout = 86400;

// What the lookup reads from the outside world, so that tests can give
// their own. An empty variable counts as unset.
struct Environment {
  std::optional<std::string> jixgenConfig;                   // $JIXGEN_CONFIG
  std::optional<std::string> jixgenPace;                     // $JIXGEN_PACE
  std::optional<std::string> jixgenMotion;                   // $JIXGEN_MOTION
  std::optional<std::string> xdgConfigHome;                  // $XDG_CONFIG_HOME
  std::optional<std::string> xdgConfigDirs;                  // $XDG_CONFIG_DIRS
  std::optional<std::string> home;                           // $HOME
  std::string workingDirectory = ".";                        // where ./jixgen.conf is looked for
  std::string executableDirectory;                           // empty when unknown
  std::string systemConfigFile = "/etc/jixgen/jixgen.conf";  // the last place looked at

  // This process's variables, and the folder of /proc/self/exe.
  static Environment ofProcess();
};

struct SettingsResult {
  Settings settings;
  std::string file;   // the file read; empty when none was found
  std::string fault;  // empty when all is well; else one line, "file:line: fault"
};

// Where the settings file is looked for when $JIXGEN_CONFIG is not given,
// in order; the first that exists is read.
std::vector<std::string> SettingsLookup(const Environment& environment);

// Finds and reads the settings. A fault means the program must stop before
// the screen opens: main prints the fault on standard error and exits 1.
SettingsResult LoadSettings(const Environment& environment);
