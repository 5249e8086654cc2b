#include "appfile/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "pc/cp437.h"

namespace {

using file_test::WriteBytes;
namespace fs = std::filesystem;

// Four places a settings file can be, all empty at the start.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    for (const char* folder : {"work", "bin", "xdg/jixgen", "home/.config/jixgen"})
      fs::create_directories(folder);
    environment_.workingDirectory = root_ + "/work";
    environment_.executableDirectory = root_ + "/bin/";
    environment_.home = root_ + "/home";
    environment_.xdgConfigDirs = root_ + "/system-xdg";
    environment_.systemConfigFile = root_ + "/etc/jixgen.conf";
  }

  SettingsResult Load(const std::string& text) {
    WriteBytes("work/jixgen.conf", text);
    return LoadSettings(environment_);
  }

  file_test::ScratchFolder folder_;
  std::string root_ = folder_.path();
  Environment environment_;
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
  SettingsResult result = LoadSettings(environment_);
  EXPECT_EQ(result.fault, "");
  EXPECT_EQ(result.file, "");
  EXPECT_EQ(result.settings.notice.BoardName, "");
  EXPECT_EQ(result.settings.notice.BoardPhone, "");
  EXPECT_EQ(result.settings.notice.GuestAlias, "GUEST");
  EXPECT_EQ(result.settings.notice.GuestPassword, "");
  EXPECT_EQ(result.settings.pace, 100);
}

TEST_F(SettingsTest, LookupOrder) {
  const std::string work = root_ + "/work/jixgen.conf", bin = root_ + "/bin/jixgen.conf",
                    xdg = root_ + "/xdg/jixgen/jixgen.conf",
                    home = root_ + "/home/.config/jixgen/jixgen.conf", chosen = root_ + "/chosen.conf";
  for (const std::string& path : {work, bin, xdg, home, chosen})
    WriteBytes(path, "board_name = " + path + "\n");

  auto found = [&] {
    SettingsResult result = LoadSettings(environment_);
    EXPECT_EQ(result.fault, "");
    EXPECT_EQ(result.settings.notice.BoardName, result.file);
    return result.file;
  };
  environment_.jixgenConfig = chosen;
  EXPECT_EQ(found(), chosen);
  environment_.jixgenConfig = "";  // empty counts as unset
  EXPECT_EQ(found(), work);
  fs::remove(work);
  EXPECT_EQ(found(), bin);
  fs::remove(bin);
  EXPECT_EQ(found(), home);
  environment_.xdgConfigHome = root_ + "/xdg";
  EXPECT_EQ(found(), xdg);
  fs::remove(xdg);
  // The system's files come after the user's own, with none of the user's.
  const std::string systemXdg = root_ + "/system-xdg/jixgen/jixgen.conf", etc = root_ + "/etc/jixgen.conf";
  for (const std::string& path : {systemXdg, etc}) {
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, "board_name = " + path + "\n");
  }
  EXPECT_EQ(found(), systemXdg);  // with XDG_CONFIG_HOME set, ~/.config is not looked at
  fs::remove(systemXdg);
  EXPECT_EQ(found(), etc);
  fs::remove(etc);
  EXPECT_EQ(found(), "");

  environment_.jixgenConfig = root_ + "/missing.conf";
  EXPECT_EQ(LoadSettings(environment_).fault, root_ + "/missing.conf: No such file or directory");
}

// The places looked at in order: the user's own before the system's, and
// only absolute folders from the XDG variables.
TEST(SettingsLookup, PlacesInOrder) {
  const std::string system = "/etc/jixgen/jixgen.conf";
  struct Case {
    const char* name;
    std::optional<std::string> xdgConfigHome, xdgConfigDirs;
    std::string executableDirectory;
    std::vector<std::string> places;
  };
  const std::vector<Case> cases = {
      {"nothing set",
       {},
       {},
       "",
       {"/w/jixgen.conf", "/h/.config/jixgen/jixgen.conf", "/etc/xdg/jixgen/jixgen.conf", system}},
      {"empty counts as unset",
       "",
       "",
       "/opt/jixgen/bin/",
       {"/w/jixgen.conf", "/opt/jixgen/bin/jixgen.conf", "/h/.config/jixgen/jixgen.conf",
        "/etc/xdg/jixgen/jixgen.conf", system}},
      {"both set",
       "/x/config",
       "/srv/xdg:/etc/xdg/",
       "",
       {"/w/jixgen.conf", "/x/config/jixgen/jixgen.conf", "/srv/xdg/jixgen/jixgen.conf",
        "/etc/xdg/jixgen/jixgen.conf", system}},
      {"relative folders ignored",
       "config",
       "xdg::/srv/xdg:",
       "",
       {"/w/jixgen.conf", "/h/.config/jixgen/jixgen.conf", "/srv/xdg/jixgen/jixgen.conf", system}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment environment;
    environment.workingDirectory = "/w";
    environment.home = "/h";
    environment.xdgConfigHome = c.xdgConfigHome;
    environment.xdgConfigDirs = c.xdgConfigDirs;
    environment.executableDirectory = c.executableDirectory;
    EXPECT_EQ(SettingsLookup(environment), c.places);
  }
}

TEST_F(SettingsTest, ReadsEveryKeyAsCp437) {
  SettingsResult result = Load(
      "# the board the applicants upload to\r\n"
      "\n"
      "board_name =   Caf\xC3\xA9 \xE2\x96\x93 Noir  \r\n"
      "  board_phone=+1 555-010-0142\n"
      "\tguest_alias = NEWUSER\n"
      "guest_password = WYV # not a comment\n"
      "pace = 0050\n"
      "palette = off\n"
      "charset = cp437\n"
      "motion = reduced\n"
      "accessible = on\n"
      "inbox = /srv/jix/inbox \xE2\x82\xAC\n"
      "idle_timeout = 600\n"
      "upload_url = https://board.example/upload?to=staff#x\n"
      "upload_method = put\n"
      "log = /var/log/jixgen/runs.log\n"
      "inbox_min_free = 128 MiB\n");
  EXPECT_EQ(result.fault, "");
  EXPECT_EQ(result.file, root_ + "/work/jixgen.conf");
  EXPECT_EQ(result.settings.notice.BoardName, "Caf\x82 \xB2 Noir");
  EXPECT_EQ(result.settings.notice.BoardPhone, "+1 555-010-0142");
  EXPECT_EQ(result.settings.notice.GuestAlias, "NEWUSER");
  EXPECT_EQ(result.settings.notice.GuestPassword, "WYV # not a comment");
  EXPECT_EQ(result.settings.pace, 50);
  EXPECT_EQ(result.settings.palette, pc::PaletteChoice::Off);
  EXPECT_EQ(result.settings.charset, CharsetSetting::Cp437);
  EXPECT_EQ(result.settings.motion, MotionSetting::Reduced);
  EXPECT_TRUE(result.settings.accessible);
  EXPECT_EQ(result.settings.inbox, "/srv/jix/inbox \xE2\x82\xAC");  // a path stays UTF-8
  EXPECT_EQ(result.settings.idleTimeout, 600);
  EXPECT_EQ(result.settings.uploadUrl, "https://board.example/upload?to=staff#x");
  EXPECT_EQ(result.settings.uploadMethod, UploadMethod::Put);
  EXPECT_EQ(result.settings.log.kind, LogTarget::Kind::File);
  EXPECT_EQ(result.settings.log.path, "/var/log/jixgen/runs.log");
  EXPECT_EQ(result.settings.inboxMinFree, std::uint64_t{128} << 20);
}

TEST_F(SettingsTest, InboxMinFreeIsASizeInBytesOrBinaryUnitsUpToATebibyte) {
  EXPECT_EQ(Load("").settings.inboxMinFree, std::uint64_t{64} << 20);
  struct Case {
    const char* value;
    std::uint64_t bytes;
  } cases[] = {
      {"0", 0},
      {"4096", 4096},
      {"4096 B", 4096},
      {"512 KiB", 512u << 10},
      {"64MiB", std::uint64_t{64} << 20},
      {"2 GiB", std::uint64_t{2} << 30},
      {"1024 GiB", std::uint64_t{1} << 40},
  };
  for (const Case& c : cases) {
    SettingsResult result = Load(std::string("inbox_min_free = ") + c.value + "\n");
    EXPECT_EQ(result.fault, "") << c.value;
    EXPECT_EQ(result.settings.inboxMinFree, c.bytes) << c.value;
  }
}

TEST_F(SettingsTest, ShippedExampleReads) {
  environment_.jixgenConfig = std::string(JIXGEN_SOURCE_DIR) + "/jixgen.conf.example";
  SettingsResult result = LoadSettings(environment_);
  EXPECT_EQ(result.fault, "");
  EXPECT_EQ(result.settings.notice.GuestAlias, "GUEST");
  EXPECT_EQ(result.settings.pace, 100);
}

// A key is one row of the table: the usage text lists it from there, and the
// example file, the configuration guide and the manual must each name it.
TEST(SettingKeys, EveryKeyIsListedDocumentedAndInTheExample) {
  const std::string source = JIXGEN_SOURCE_DIR;
  const std::string example = file_test::ReadBytes(source + "/jixgen.conf.example");
  const std::string guide = file_test::ReadBytes(source + "/docs/configuration.md");
  const std::string manual = file_test::ReadBytes(source + "/man/jixgen.1");
  const std::string usage = SettingKeysUsage();
  std::size_t line = 0;
  for (const SettingKey& key : SettingKeys()) {
    const std::string name(key.name);
    SCOPED_TRACE(name);
    std::size_t end = usage.find('\n', line);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(usage.substr(line, end - line).starts_with("  " + name + " ")) << usage;
    EXPECT_LE(end - line, 79u) << "a usage line fits a terminal of 80 columns";
    line = end + 1;
    EXPECT_TRUE(example.find("\n" + name + " = ") != std::string::npos ||
                example.find("\n#" + name + " = ") != std::string::npos);
    EXPECT_NE(guide.find("| `" + name + "` |"), std::string::npos);
    EXPECT_NE(manual.find("\n.B " + name + "\n"), std::string::npos);
  }
  EXPECT_EQ(line, usage.size());
}

// Code page 437 shows a glyph for most control bytes too (§ is 15h): each
// is taken as its byte, but for those a text file or a terminal acts on.
TEST_F(SettingsTest, EveryGlyphOfTheCodePageButThoseThatActInAFile) {
  EXPECT_EQ(Load("board_name = Vault \u00a7\n").settings.notice.BoardName, "Vault \x15");
  const std::string acting = "\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x1a\x1b";
  for (int byte = 0x01; byte <= 0xFE; ++byte) {  // 00h and FFh show as blanks
    std::string glyph;
    pc::cp437::appendUtf8(glyph, pc::cp437::glyph(static_cast<std::uint8_t>(byte)));
    SCOPED_TRACE(glyph);
    SettingsResult result = Load("guest_password = <" + glyph + ">\n");
    if (acting.find(static_cast<char>(byte)) != std::string::npos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X",
                    static_cast<unsigned>(pc::cp437::glyph(static_cast<std::uint8_t>(byte))));
      EXPECT_EQ(result.fault, root_ +
                                  "/work/jixgen.conf:1: the value of guest_password holds a character whose "
                                  "byte the file would take as a control (U+" +
                                  hex + ")");
    } else {
      EXPECT_EQ(result.fault, "");
      EXPECT_EQ(result.settings.notice.GuestPassword, "<" + std::string(1, static_cast<char>(byte)) + ">");
    }
  }
}

TEST_F(SettingsTest, EachKindOfBadLine) {
  struct Case {
    const char* line;
    const char* fault;
  } cases[] = {
      {"board_name", "expected a line of the form key = value"},
      {"= Nowhere", "expected a line of the form key = value"},
      {"board_colour = red", "unknown key \"board_colour\""},
      // What the file says reaches the terminal escaped, and cut.
      {"\x1b]0;PWNED\x07\x1b[2J\x1b[31mred = x", "unknown key \"\\x1b]0;PWNED\\x07\\x1b[2J\\x1b[31mred\""},
      {"\x9b\xff = x", "unknown key \"\\x9b\\xff\""},
      {"\x1b[31m\xff = x", "unknown key \"\\x1b[31m\\xff\""},
      {"board_name = a\tb", "the value of board_name holds a control character (U+0009)"},
      {"guest_alias = \xC2\x85", "the value of guest_alias holds a control character (U+0085)"},
      {"board_name = 5 \xE2\x82\xAC",
       "the value of board_name holds a character that code page 437 lacks (U+20AC)"},
      {"board_name = \xFF", "the value of board_name is not valid UTF-8"},
      {"board_name = \xC3", "the value of board_name is not valid UTF-8"},
      {"pace = 1001", "pace must be a whole number from 0 to 1000"},
      {"pace = -1", "pace must be a whole number from 0 to 1000"},
      {"pace = 12.5", "pace must be a whole number from 0 to 1000"},
      {"pace = 99999999999999999999", "pace must be a whole number from 0 to 1000"},
      {"pace =", "pace must be a whole number from 0 to 1000"},
      {"palette = yes", "palette must be auto, on or off"},
      {"charset = utf8", "charset must be auto, utf-8 or cp437"},
      {"motion = none", "motion must be full or reduced"},
      {"accessible = 1", "accessible must be on or off"},
      {"upload_method = PUT", "upload_method must be post or put"},
      {"idle_timeout = 86401", "idle_timeout must be a whole number of seconds from 0 to 86400"},
      {"idle_timeout = 1e3", "idle_timeout must be a whole number of seconds from 0 to 86400"},
      {"inbox = /srv/\x1b[2J", "the value of inbox holds a control character (U+001B)"},
      {"upload_url = \xFF", "the value of upload_url is not valid UTF-8"},
      {"log = runs.log", "log must be syslog, off or an absolute path"},
      {"log = journal", "log must be syslog, off or an absolute path"},
      {"inbox_min_free = 64 MB",
       "inbox_min_free must be a whole number of bytes, KiB, MiB or GiB (as 64 MiB)"},
      {"inbox_min_free = -1", "inbox_min_free must be a whole number of bytes, KiB, MiB or GiB (as 64 MiB)"},
      {"inbox_min_free = MiB", "inbox_min_free must be a whole number of bytes, KiB, MiB or GiB (as 64 MiB)"},
      {"inbox_min_free = 1025 GiB",
       "inbox_min_free must be a whole number of bytes, KiB, MiB or GiB (as 64 MiB)"},
      {"inbox_min_free = 99999999999999999999",
       "inbox_min_free must be a whole number of bytes, KiB, MiB or GiB (as 64 MiB)"},
  };
  for (const Case& c : cases) {
    SettingsResult result =
        Load(std::string("# settings\nguest_alias = NEWUSER\n") + c.line + "\npace = 10\n");
    EXPECT_EQ(result.fault, root_ + "/work/jixgen.conf:3: " + c.fault) << c.line;
  }
}

TEST_F(SettingsTest, JixgenPaceOverTheFile) {
  Load("pace = 50\n");
  struct Case {
    const char* variable;
    int pace;
    const char* fault;
  } cases[] = {
      {"0", 0, ""},
      {"1000", 1000, ""},
      {"", 50, ""},
      {"fast", 50, "JIXGEN_PACE: pace must be a whole number from 0 to 1000"},
  };
  for (const Case& c : cases) {
    environment_.jixgenPace = c.variable;
    SettingsResult result = LoadSettings(environment_);
    EXPECT_EQ(result.fault, c.fault) << c.variable;
    if (result.fault.empty()) {
      EXPECT_EQ(result.settings.pace, c.pace) << c.variable;
    }
  }
}

TEST_F(SettingsTest, JixgenMotionOverTheFile) {
  Load("motion = full\n");
  environment_.jixgenMotion = "reduced";
  EXPECT_EQ(LoadSettings(environment_).settings.motion, MotionSetting::Reduced);
  environment_.jixgenMotion = "still";
  EXPECT_EQ(LoadSettings(environment_).fault, "JIXGEN_MOTION: motion must be full or reduced");
}

// Before a byte is read: what is not a small regular file is refused, and
// nothing waits on a FIFO.
TEST_F(SettingsTest, OnlyASmallRegularFileIsRead) {
  file_test::FifoWatchdog fifo(root_ + "/fifo.conf");
  std::string justFits(kMaxSettingsFileSize, '#');
  justFits.back() = '\n';
  WriteBytes("fits.conf", justFits);
  WriteBytes("large.conf", justFits + "\n");
  fs::create_directory("folder.conf");
  struct Case {
    std::string file, fault;
  } cases[] = {
      {"/dev/zero", "/dev/zero: Not a regular file"},
      {"/dev/null", "/dev/null: Not a regular file"},
      {root_ + "/fifo.conf", root_ + "/fifo.conf: Not a regular file"},
      {root_ + "/folder.conf", root_ + "/folder.conf: Is a directory"},
      {root_ + "/large.conf", root_ + "/large.conf: Larger than 64 KiB"},
      {root_ + "/fits.conf", ""},
  };
  for (const Case& c : cases) {
    environment_.jixgenConfig = c.file;
    EXPECT_EQ(LoadSettings(environment_).fault, c.fault) << c.file;
  }
  EXPECT_FALSE(fifo.rescued());
  // The file's name is outside text too.
  environment_.jixgenConfig = root_ + "/\x1b[2J.conf";
  EXPECT_EQ(LoadSettings(environment_).fault, root_ + "/\\x1b[2J.conf: No such file or directory");
}

// A settings file someone else could have written is refused. Root plants
// the files; an ordinary user runs.
TEST_F(SettingsTest, AFileOthersCouldHaveWrittenIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file takes root";
  constexpr uid_t kSomeoneElse = 4321;
  constexpr gid_t kUsers = 100;  // a group of many
  file_test::HandFolderToOrdinaryUser(root_);
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"own.conf", file_test::kNobody, file_test::kNobody, 0644, ""},
      {"roots.conf", 0, 0, 0644, ""},
      {"own-group.conf", file_test::kNobody, file_test::kNobody, 0664, ""},  // nobody else in it
      {"planted.conf", kSomeoneElse, kSomeoneElse, 0644,
       "Bad owner: the file belongs to user 4321, not to you or root"},
      {"anyones.conf", file_test::kNobody, file_test::kNobody, 0666,
       "Bad permissions: others can write to the file (mode 0666)"},
      {"shared-group.conf", file_test::kNobody, kUsers, 0664,
       "Bad permissions: others can write to the file (mode 0664)"},
      {"roots-anyones.conf", 0, 0, 0646, "Bad permissions: others can write to the file (mode 0646)"},
  };
  for (const Case& c : cases) {
    const std::string path = root_ + "/" + c.name;
    WriteBytes(path, "inbox = /tmp\n");
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ::chmod(path.c_str(), c.mode);
  }
  file_test::ChildResult child = file_test::RunInChild([&] {
    file_test::BecomeOrdinaryUser();
    std::string results;
    for (const Case& c : cases) {
      environment_.jixgenConfig = root_ + "/" + c.name;
      results += LoadSettings(environment_).fault + "\n";
    }
    return results;
  });
  std::string expected;
  for (const Case& c : cases)
    expected += c.fault.empty() ? "\n" : root_ + "/" + c.name + ": " + c.fault + "\n";
  EXPECT_EQ(child.text, expected);
}

// Root can look everywhere, so this runs as an ordinary user.
TEST_F(SettingsTest, APlaceThatCannotBeLookedAtHoldsNoFile) {
  file_test::HandFolderToOrdinaryUser(root_);
  file_test::HandFolderToOrdinaryUser(root_ + "/work");
  file_test::ChildResult child = file_test::RunInChild([this] {
    file_test::BecomeOrdinaryUser();
    std::string results;
    auto load = [&] {
      SettingsResult result = LoadSettings(environment_);
      results += "[" + result.fault + "] ";
    };
    environment_.home = "/root";  // a home the user may not enter
    load();
    ::chmod((root_ + "/work").c_str(), 0);  // nor the working directory
    load();
    ::chmod((root_ + "/work").c_str(), 0755);
    WriteBytes(root_ + "/work/jixgen.conf", "pace = 10\n");
    ::chmod((root_ + "/work/jixgen.conf").c_str(), 0);  // there, but unreadable
    load();
    environment_.jixgenConfig = root_ + "/missing.conf";  // asked for: must exist
    load();
    return results;
  });
  EXPECT_EQ(child.text, "[] [] [" + root_ + "/work/jixgen.conf: Permission denied] [" + root_ +
                            "/missing.conf: No such file or directory] ");
}

}  // namespace
