// jixgen-inbox as the staff run it: the built program over an inbox made
// of the writer's golden files, its output, its messages and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "appfile/run_folder.h"
#include "appfile/run_record.h"
#include "file_test_support.h"
#include "inbox/application_export.h"
#include "inbox/inbox_folder.h"
#include "pc/cp437.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;
using file_test::ReadBytes;
using file_test::WriteBytes;

struct Ran {
  int status = -1;
  std::string out, err;
};

// In a child: becomes jixgen-inbox with these arguments and environment.
[[noreturn]] void ExecInbox(const std::vector<std::string>& arguments, std::vector<std::string> env) {
  std::vector<char*> argv{const_cast<char*>(JIXGEN_INBOX_BINARY)}, envp;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  ::execve(JIXGEN_INBOX_BINARY, argv.data(), envp.data());
  ::_exit(127);
}

// Runs jixgen-inbox with these arguments in the current folder, TZ=UTC and
// no terminal; extra environment entries come first.
Ran RunInbox(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<std::string> env = environment;
    env.push_back("TZ=UTC");
    env.push_back("PATH=/usr/bin:/bin");
    ExecInbox(arguments, std::move(env));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = ReadBytes("stdout.txt");
  ran.err = ReadBytes("stderr.txt");
  fs::remove("stdout.txt");
  fs::remove("stderr.txt");
  return ran;
}

std::string Golden(const std::string& name) {
  return ReadBytes(std::string(JIXGEN_SOURCE_DIR) + "/tests/golden/" + name + ".APP");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first word of each row after the header: the references, in order.
std::vector<std::string> Refs(const std::string& list) {
  std::vector<std::string> refs;
  std::vector<std::string> lines = Lines(list);
  for (std::size_t i = 1; i < lines.size(); ++i) refs.push_back(lines[i].substr(0, lines[i].find(' ')));
  return refs;
}

void SetChanged(const std::string& path, std::time_t when) {
  struct utimbuf times {
    when, when
  };
  ::utime(path.c_str(), &times);
}

// An inbox as jixgen's hosting leaves it: three runs delivered (one stopped
// by a hang-up), one taken, one running and one abandoned in tmp/. The
// running one changed a minute ago, so it is the newest whenever the test runs.
class InboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::time_t now = std::time(nullptr);
    Run("new/20261225T043000Z.h1.board", "QX", "worked_example",
        "version = 1\nref = 20261225T043000Z.h1.board\nended = finished\nstarted = 2026-12-25T04:30:00Z\n"
        "client_port = 50022\nfuture_key = ignored\n");
    Run("new/20261224T220000Z.h2.board", "NJ", "cp437_values",
        "version = 1\nended = finished\nstarted = 2026-12-24T22:00:00Z\n");
    Run("cur/20261223T100000Z.h3.board", "AB", "writer_twice", "started = 2026-12-23T10:00:00Z\n");
    // Stopped by a hang-up after its first section: the header and one call.
    std::string example = Golden("worked_example");
    std::size_t afterAnsi = 0;
    for (int line = 0; line < 75; ++line) afterAnsi = example.find("\r\n", afterAnsi) + 2;
    Run("new/20261225T000000Z.h4.board", "ST", "",
        "ended = hang-up\nstarted = 2026-12-25T00:00:00Z\nterm = xterm\xFF\x80\n",
        example.substr(0, afterAnsi));
    Run("tmp/20261225T060000Z.h5.board", "RU", "", "", example.substr(0, 3000));
    SetChanged("tmp/20261225T060000Z.h5.board/RU-JIX.APP", now - 60);
    Run("tmp/20261220T060000Z.h6.board", "OL", "", "", example.substr(0, 3000));
    SetChanged("tmp/20261220T060000Z.h6.board/OL-JIX.APP", *ParseUtcTime("2026-12-20T06:00:00Z"));
  }

  void Run(const std::string& folder, const std::string& initials, const std::string& golden,
           const std::string& run, const std::string& bytes = "") {
    fs::create_directories(folder);
    WriteBytes(folder + "/" + initials + "-JIX.APP", golden.empty() ? bytes : Golden(golden));
    if (!run.empty()) WriteBytes(folder + "/run", run);
  }

  file_test::ScratchFolder folder_;
};

TEST_F(InboxTest, ListShowsEachStateSortedByTime) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> refs;
  } cases[] = {
      {{"list"},
       {"20261220T060000Z.h6.board", "20261224T220000Z.h2.board", "20261225T000000Z.h4.board",
        "20261225T043000Z.h1.board", "20261225T060000Z.h5.board"}},
      {{"list", "--state=cur", "."}, {"20261223T100000Z.h3.board"}},
      {{"-s", "all", "list"},
       {"20261220T060000Z.h6.board", "20261223T100000Z.h3.board", "20261224T220000Z.h2.board",
        "20261225T000000Z.h4.board", "20261225T043000Z.h1.board", "20261225T060000Z.h5.board"}},
      {{"list", "cur/20261223T100000Z.h3.board/AB-JIX.APP"}, {"cur/20261223T100000Z.h3.board/AB-JIX.APP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    Ran ran = RunInbox(c.arguments);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(Refs(ran.out), c.refs) << ran.out;
  }
  Ran ran = RunInbox({"list"});
  std::vector<std::string> rows = Lines(ran.out);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_TRUE(rows[0].starts_with("REF ")) << rows[0];
  EXPECT_EQ(rows[0].find("\x1b"), std::string::npos) << "colour without a terminal";
  EXPECT_TRUE(rows[1].ends_with("abandoned")) << rows[1];
  EXPECT_NE(rows[2].find("2026-12-24 22:00  NJ        \u00D1ightj\u00E4r  J\u00FCrgen M\u00FCller"),
            std::string::npos)
      << rows[2];
  EXPECT_TRUE(rows[2].ends_with("VGA/RIP Artist, Programmer, Courier  finished")) << rows[2];
  EXPECT_NE(rows[3].find("  ANSi Artist  "), std::string::npos) << rows[3];
  EXPECT_TRUE(rows[3].ends_with("  hang-up 1")) << rows[3];
  EXPECT_TRUE(rows[4].ends_with("ANSi Artist, Musician                finished")) << rows[4];
  EXPECT_TRUE(rows[5].ends_with("in progress")) << rows[5];

  ran = RunInbox({"list", "--abandoned-after=30s"});
  EXPECT_TRUE(Lines(ran.out).back().ends_with("abandoned")) << ran.out;
}

// Rows fit the width; the reference and how the run ended are never cut,
// the free texts give way.
TEST_F(InboxTest, ListFitsTheWidth) {
  const std::vector<std::string> refs = Refs(RunInbox({"list", "--state=all"}).out);
  const std::vector<std::string> endings = {"abandoned", "finished", "hang-up 1", "in progress"};
  for (int width : {40, 80, 100}) {
    SCOPED_TRACE(width);
    Ran ran = RunInbox({"list", "--state=all"}, {"COLUMNS=" + std::to_string(width)});
    for (const std::string& row : Lines(ran.out)) {
      std::size_t characters = 0;
      for (char c : row) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(characters, static_cast<std::size_t>(width)) << row;
    }
    for (const std::string& ref : refs) EXPECT_NE(ran.out.find("\n" + ref), std::string::npos) << ran.out;
    for (const std::string& ending : endings) {
      EXPECT_NE(ran.out.find("  " + ending + "\n"), std::string::npos) << ran.out;
    }
    EXPECT_NE(ran.out.find("\u2026"), std::string::npos) << "nothing gave way at " << width;
  }
  // The city and the roles are what stays at 80 columns, the real name goes first.
  Ran ran = RunInbox({"list", "--state=all"}, {"COLUMNS=80"});
  EXPECT_EQ(ran.out.find("Pat Example"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("  Nightjar  Springfield"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("  ANSi Artist"), std::string::npos) << ran.out;
}

// An inbox too big to keep its rows is read twice, first for the widths:
// the rows are the same as a small inbox's, each fault is said once, and a
// row at the end widens its column in the first row too.
TEST_F(InboxTest, ABigInboxIsListedAsASmallOneIs) {
  const std::string example = Golden("worked_example");
  std::string wide = example;
  wide.replace(wide.find("Springfield, ST"), 15, "Springfield, ST and more");
  for (int i = 0; i < 4100; ++i) {
    char ref[64];
    std::snprintf(ref, sizeof ref, "new/20261226T%02d%02d%02dZ.P%dR%08x.host", i / 3600, i / 60 % 60, i % 60,
                  100 + i, i);
    fs::create_directories(ref);
    WriteBytes(std::string(ref) + "/QX-JIX.APP", i == 4099  ? wide
                                                 : i == 500 ? example.substr(0, 2000)
                                                            : example);
  }
  Ran ran = RunInbox({"list"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(
      ran.err,
      "jixgen-inbox: ./new/20261226T000820Z.P600R000001f4.host/QX-JIX.APP:62: cut in the middle of a line\n");
  std::vector<std::string> lines = Lines(ran.out);
  ASSERT_EQ(lines.size(), 1u + 5 + 4099);
  EXPECT_NE(lines[0].find("CITY                      ROLES"), std::string::npos) << lines[0];
  EXPECT_NE(lines[6].find("Springfield, ST           ANSi"), std::string::npos) << lines[6];
  EXPECT_NE(lines.back().find("Springfield, ST and more  ANSi"), std::string::npos) << lines.back();
  EXPECT_TRUE(lines[6].starts_with("20261226T000000Z.P100R00000000.host  ")) << lines[6];
}

// An inbox that cannot be read is said so, with no header row and nothing
// under it.
TEST_F(InboxTest, AnUnreadableInboxIsSaidWithoutAHeader) {
  Ran ran = RunInbox({"list", "missing-inbox"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "jixgen-inbox: missing-inbox: No such file or directory\n");
  EXPECT_EQ(ran.out, "");
  if (::geteuid() != 0) GTEST_SKIP() << "an inbox another account cannot read takes root to make";
  fs::permissions(folder_.path(), fs::perms(0755));
  for (const char* part : {"new", "tmp"}) fs::permissions(part, fs::perms(0700));
  const std::string user = std::to_string(file_test::kNobody);
  const std::string command = "setpriv --reuid=" + user + " --regid=" + user + " --clear-groups " +
                              JIXGEN_INBOX_BINARY + " list . >stdout.txt 2>stderr.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_EQ(ReadBytes("stderr.txt"),
            "jixgen-inbox: ./tmp: Permission denied\njixgen-inbox: ./new: Permission denied\n");
  EXPECT_EQ(ReadBytes("stdout.txt"), "");
}

// The reference is what show and take are given: it is never cut. A run
// named as jixgen names its runs leaves too little room at 80 columns, so
// each reference goes on a line of its own above the rest of its row.
TEST_F(InboxTest, ListKeepsEveryReferenceWhole) {
  const std::string ref = "20261225T052231Z.P4242R9f3a6c01.boardhost";
  Run("new/" + ref, "LR", "worked_example", "ended = finished\nstarted = 2026-12-25T05:22:31Z\n");
  for (int width : {80, 200}) {
    SCOPED_TRACE(width);
    Ran ran = RunInbox({"list", "--state=all"}, {"COLUMNS=" + std::to_string(width)});
    std::vector<std::string> lines = Lines(ran.out);
    for (const std::string& shown : {ref, std::string("20261225T000000Z.h4.board")}) {
      auto named = std::find_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(shown); });
      ASSERT_NE(named, lines.end()) << ran.out;
      // The rest of the row: on the same line when there is room, else on the next.
      const std::string& row = width == 80 ? *std::next(named) : *named;
      EXPECT_TRUE(width != 80 || *named == shown) << *named;
      EXPECT_NE(row.find(shown == ref ? "  finished" : "  hang-up 1"), std::string::npos) << row;
    }
    for (const std::string& line : lines) {
      std::size_t characters = 0;
      for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(characters, static_cast<std::size_t>(width)) << line;
    }
  }
}

// A damaged file is named with its line and skipped; the rest is listed.
TEST_F(InboxTest, DamagedFilesAreReportedAndSkipped) {
  WriteBytes("new/20261225T043000Z.h1.board/QX-JIX.APP", Golden("worked_example").substr(0, 2000));
  fs::create_directories("new/20261225T070000Z.h7.board");
  WriteBytes("new/20261225T070000Z.h7.board/XX-JIX.APP", std::string("MZ\x90\x00\x03", 5));
  WriteBytes("new/20261224T220000Z.h2.board/run",
             "version = 1\nthis line has no equals sign\nstarted = 2026-12-24T22:00:00Z\n");
  Ran ran = RunInbox({"list"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "jixgen-inbox: ./new/20261224T220000Z.h2.board/run:2: not a \"key = value\" line\n"
            "jixgen-inbox: ./new/20261225T043000Z.h1.board/QX-JIX.APP:62: cut in the middle of a line\n"
            "jixgen-inbox: ./new/20261225T070000Z.h7.board/XX-JIX.APP:1: byte 00h, which the writer never "
            "writes\n");
  EXPECT_EQ(Refs(ran.out),
            (std::vector<std::string>{"20261220T060000Z.h6.board", "20261224T220000Z.h2.board",
                                      "20261225T000000Z.h4.board", "20261225T060000Z.h5.board"}));

  ran = RunInbox({"export", "missing-inbox", "."});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(ran.err.starts_with("jixgen-inbox: missing-inbox: No such file or directory\n")) << ran.err;
  EXPECT_EQ(Lines(ran.out).size(), 2u);
}

TEST_F(InboxTest, ExportGivesEveryFieldAsJsonLines) {
  Ran ran = RunInbox({"export"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::vector<std::string> lines = Lines(ran.out);
  ASSERT_EQ(lines.size(), 3u) << "tmp/ and cur/ are left out";
  std::vector<nlohmann::json> records;
  for (const std::string& line : lines) records.push_back(nlohmann::json::parse(line));

  const nlohmann::json& accented = records[0];
  EXPECT_EQ(accented["ref"], "20261224T220000Z.h2.board");
  EXPECT_EQ(accented["alias"], "\u00D1ightj\u00E4r");
  EXPECT_EQ(accented["upload_to"], "\u00AB D\u00E4mmerung \u00BB +1 555-010-0142");
  EXPECT_EQ(accented["vga_rip"], nlohmann::json({"VGA", "RIP"}));
  EXPECT_EQ(accented["coding"], nlohmann::json({"Pascal", "C/C++", "Assembler", "VGA Graphics", "Sound"}));
  // The chain ends at its first empty line.
  EXPECT_EQ(accented["area_codes"], nlohmann::json({"040 Malm\u00F6"}));
  EXPECT_EQ(accented["notes"], nlohmann::json({"Gr\u00FC\u00DF dich!"}));
  EXPECT_TRUE(accented["ansi"].is_null());

  const nlohmann::json& example = records[2];
  EXPECT_EQ(example["status"], "finished");
  EXPECT_EQ(example["started"], "2026-12-25T04:30:00Z");
  EXPECT_EQ(example["sections"], 3) << "two roles and the notes";
  EXPECT_EQ(example["roles"], nlohmann::json({"ANSi Artist", "Musician"}));
  EXPECT_EQ(example["ansi"], nlohmann::json({"Shading", "Animation"}));
  EXPECT_EQ(example["user_references"], nlohmann::json({"Kestrel"}));
  EXPECT_EQ(example["affiliations"], nlohmann::json::array());
  EXPECT_EQ(example["run_client_port"], 50022);
  EXPECT_EQ(example["run_ended"], "finished");
  EXPECT_FALSE(example.contains("run_future_key"));

  const nlohmann::json& stopped = records[1];
  EXPECT_EQ(stopped["status"], "stopped");
  EXPECT_EQ(stopped["sections"], 1);
  EXPECT_EQ(stopped["run_term"], "xterm\uFFFD\uFFFD") << "bytes that are not UTF-8";
  EXPECT_EQ(stopped["run_ended"], "hang-up");
  EXPECT_TRUE(stopped["notes"].is_null());
  EXPECT_TRUE(stopped["music"].is_null());

  // Every record has every field, in one order.
  std::vector<std::string> names = ExportFieldNames();
  for (const nlohmann::json& record : records) {
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    EXPECT_EQ(keys.size(), names.size());
  }
}

TEST_F(InboxTest, ExportAsCsvQuotesAndJoins) {
  // An alias with a quote and a comma; a writer's answers with a semicolon.
  std::string bytes = Golden("writer_twice");
  for (std::size_t at; (at = bytes.find("Nightjar")) != std::string::npos;)
    bytes.replace(at, 8, "Night \"Jar\", 2");
  WriteBytes("cur/20261223T100000Z.h3.board/AB-JIX.APP", bytes);
  Ran ran = RunInbox({"export", "--format=csv", "--state=cur"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::vector<std::string> names = ExportFieldNames();
  std::string header;
  for (const std::string& name : names) header += (header.empty() ? "" : ",") + name;
  ASSERT_TRUE(ran.out.starts_with(header + "\r\n")) << ran.out.substr(0, 200);
  std::string row = ran.out.substr(header.size() + 2);
  EXPECT_TRUE(row.ends_with("\r\n"));
  EXPECT_NE(row.find(",\"Night \"\"Jar\"\", 2\",Pat Example,"), std::string::npos) << row;
  EXPECT_NE(row.find(",\"Springfield, ST\","), std::string::npos) << row;
  // The second visit's first line was empty: its chain is empty.
  EXPECT_NE(row.find(",Writer,"), std::string::npos) << row;
  EXPECT_NE(row.find(",Kestrel,Dusty Attic (555),,"), std::string::npos) << row;
}

// Whatever the inbox holds (a folder named with ESC by an upload, a TERM
// that carries OSC 52 into the run record, bytes that are not UTF-8), the
// CSV is valid UTF-8 without a control character, escaped as the list
// escapes names; the JSON likewise, with its own escapes.
TEST_F(InboxTest, ExportHoldsNoControlCharacterWhateverTheInboxHolds) {
  const std::string hostile = "20261225T080000Z.\x1b]0;title\x07\xff\xc2\x9b.board";
  fs::create_directories("new/" + hostile);
  WriteBytes("new/" + hostile + "/QX-JIX.APP", Golden("worked_example"));
  WriteBytes(
      "new/" + hostile + "/run",
      "started = 2026-12-25T08:00:00Z\nterm = xterm\\x1b]52;c;cm0gLXJm\\x07\\x7f\\xc2\\x85\ndoor_node = 3\n");
  auto clean = [](const std::string& text, bool csv) {
    for (std::size_t at = 0; at < text.size();) {
      char32_t c = 0;
      std::size_t length = pc::cp437::decodeUtf8(text, at, c);
      if (length == 0) return "a byte that is not UTF-8 at " + std::to_string(at);
      const bool lineEnd =
          csv ? text.compare(at, 2, "\r\n") == 0 || (at > 0 && text.compare(at - 1, 2, "\r\n") == 0)
              : c == '\n';
      if ((c < 0x20 && !lineEnd) || (c >= 0x7F && c < 0xA0))
        return "control " + std::to_string(c) + " at " + std::to_string(at);
      at += length;
    }
    return std::string();
  };
  Ran csv = RunInbox({"export", "--format=csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(clean(csv.out, true), "");
  EXPECT_NE(csv.out.find("\n20261225T080000Z.\\x1b]0;title\\x07\\xff\\xc2\\x9b.board,"), std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find(",xterm\\x1b]52;c;cm0gLXJm\\x07\\x7f\\xc2\\x85,"), std::string::npos) << csv.out;
  Ran json = RunInbox({"export"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(clean(json.out, false), "");
  nlohmann::json last = nlohmann::json::parse(Lines(json.out).back());
  EXPECT_EQ(last["ref"], "20261225T080000Z.\x1b]0;title\x07\uFFFD\u009B.board");
  EXPECT_EQ(last["run_term"], "xterm\x1b]52;c;cm0gLXJm\x07\x7f\u0085");
  EXPECT_EQ(last["run_door_node"], 3);
}

// A number's key that holds anything else in a damaged record is null,
// with the record's file and line named and exit status 1, never a text.
TEST_F(InboxTest, ADamagedNumberInTheRunRecordIsNullAndReported) {
  WriteBytes("new/20261225T043000Z.h1.board/run",
             "started = 2026-12-25T04:30:00Z\nclient_port = 5x\ndoor_node = 3\nexit_code = -1\n");
  for (const char* format : {"--format=json", "--format=csv"}) {
    SCOPED_TRACE(format);
    Ran ran = RunInbox({"export", format});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "jixgen-inbox: ./new/20261225T043000Z.h1.board/run:2: 'client_port' is not a whole number\n");
    if (std::string(format) == "--format=json") {
      nlohmann::json record = nlohmann::json::parse(Lines(ran.out).back());
      EXPECT_TRUE(record["run_client_port"].is_null());
      EXPECT_TRUE(record["run_exit_code"].is_null()) << "the line after the first fault is checked too";
      EXPECT_EQ(record["run_door_node"], 3);
    } else {
      EXPECT_EQ(ran.out.find("5x"), std::string::npos) << ran.out;
    }
  }
}

// A board's name and number are joined by one space; without one of them
// (or both) no space is left over.
TEST_F(InboxTest, ExportJoinsOnlyTheBoardsNameAndNumberThatAreThere) {
  const std::string board = "           The Ember Vault +1 555-010-0142\r\n";
  struct Case {
    const char *line, *uploadTo;
  } cases[] = {
      {"           The Ember Vault +1 555-010-0142\r\n", "The Ember Vault +1 555-010-0142"},
      {"           The Ember Vault \r\n", "The Ember Vault"},
      {"            +1 555-010-0142\r\n", "+1 555-010-0142"},
      {"            \r\n", ""},
  };
  for (const Case& c : cases) {
    std::string bytes = Golden("writer_twice");
    ASSERT_NE(bytes.find(board), std::string::npos);
    bytes.replace(bytes.find(board), board.size(), c.line);
    WriteBytes("cur/20261223T100000Z.h3.board/AB-JIX.APP", bytes);
    Ran ran = RunInbox({"export", "--state=cur"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(nlohmann::json::parse(ran.out)["upload_to"], c.uploadTo) << c.line;
  }
}

TEST_F(InboxTest, TakeMovesDeliveredRunsToCur) {
  Ran ran = RunInbox({"take", "20261225T043000Z.h1.board", "20261224T220000Z.h2.board"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(fs::exists("cur/20261225T043000Z.h1.board/QX-JIX.APP"));
  EXPECT_TRUE(fs::exists("cur/20261224T220000Z.h2.board/run"));
  EXPECT_FALSE(fs::exists("new/20261225T043000Z.h1.board"));

  struct Case {
    std::string ref;
    std::string fault;
  } cases[] = {
      {"20261225T043000Z.h1.board", "already taken (in cur/)"},
      {"20261225T060000Z.h5.board", "no such run in ./new"},
      {"../new/20261225T000000Z.h4.board", "not the name of a run folder"},
      {"..", "not the name of a run folder"},
  };
  for (const Case& c : cases) {
    ran = RunInbox({"take", c.ref});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "jixgen-inbox: " + c.ref + ": " + c.fault + "\n");
  }
  // A run of the same name already in cur/ is never overwritten.
  fs::create_directories("new/20261223T100000Z.h3.board");
  WriteBytes("new/20261223T100000Z.h3.board/AB-JIX.APP", Golden("exit_first"));
  ran = RunInbox({"--inbox=.", "take", "20261223T100000Z.h3.board"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ReadBytes("cur/20261223T100000Z.h3.board/AB-JIX.APP"), Golden("writer_twice"));
  EXPECT_TRUE(fs::exists("new/20261223T100000Z.h3.board/AB-JIX.APP"));
}

// docs/hosting.md's retention, run as written: what was taken stays 30 days
// from the taking however long it waited in new/, by take or by the
// guide's move by hand; nothing in new/ is ever deleted.
TEST_F(InboxTest, RetentionCountsFromTheTaking) {
  const std::string guide = ReadBytes(std::string(JIXGEN_SOURCE_DIR) + "/docs/hosting.md");
  auto command = [&](const std::string& start) {
    std::size_t at = guide.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << "docs/hosting.md has no line " << start;
    std::string line =
        at == std::string::npos ? "false" : guide.substr(at + 1, guide.find('\n', at + 1) - at - 1);
    line = line.substr(0, line.find("   #"));
    for (std::size_t inbox; (inbox = line.find("/srv/jixgen/inbox")) != std::string::npos;)
      line.replace(inbox, 17, folder_.path());
    return line;
  };
  auto sh = [](const std::string& line, const std::string& ref = "") {
    std::string text = line;
    for (std::size_t at; !ref.empty() && (at = text.find("REF")) != std::string::npos;)
      text.replace(at, 3, ref);
    EXPECT_EQ(std::system(("(" + text + ") >/dev/null 2>&1").c_str()), 0) << text;
  };
  const std::time_t day = 86400, now = std::time(nullptr);
  for (const char* waited : {"new/20261225T043000Z.h1.board", "new/20261224T220000Z.h2.board"})
    SetChanged(waited, now - 43 * day);
  SetChanged("new/20261225T000000Z.h4.board", now - 400 * day);
  SetChanged("cur/20261223T100000Z.h3.board", now - 31 * day);  // taken 31 days ago
  SetChanged("tmp/20261220T060000Z.h6.board", now - 8 * day);

  Ran ran = RunInbox({"take", "20261225T043000Z.h1.board"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  sh(command("cd /srv/jixgen/inbox && mv new/REF"), "20261224T220000Z.h2.board");
  sh(command("find /srv/jixgen/inbox/cur "));
  sh(command("find /srv/jixgen/inbox/tmp "));

  EXPECT_TRUE(fs::exists("cur/20261225T043000Z.h1.board/QX-JIX.APP")) << "taken today";
  EXPECT_TRUE(fs::exists("cur/20261224T220000Z.h2.board/NJ-JIX.APP")) << "moved by hand today";
  EXPECT_FALSE(fs::exists("cur/20261223T100000Z.h3.board")) << "taken 31 days ago";
  EXPECT_TRUE(fs::exists("new/20261225T000000Z.h4.board/ST-JIX.APP")) << "never taken";
  EXPECT_FALSE(fs::exists("tmp/20261220T060000Z.h6.board")) << "abandoned 8 days ago";
  EXPECT_TRUE(fs::exists("tmp/20261225T060000Z.h5.board")) << "running";
}

TEST_F(InboxTest, ShowGivesTheFileAsUtf8) {
  std::string expected, golden = Golden("cp437_values");
  for (std::size_t at = 0; at < golden.size();) {
    std::size_t end = golden.find("\r\n", at);
    expected += pc::cp437::toUtf8(golden.substr(at, end - at)) + "\n";
    at = end + 2;
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"show", "20261224T220000Z.h2.board"},
        std::vector<std::string>{"show", "new/20261224T220000Z.h2.board/NJ-JIX.APP"}}) {
    Ran ran = RunInbox(arguments, {"PAGER=false"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out == expected) << "not the file as UTF-8";
  }
  fs::create_directory("elsewhere");
  fs::current_path("elsewhere");
  Ran ran = RunInbox({"show", "--inbox=..", "20261225T060000Z.h5.board"});
  EXPECT_EQ(ran.status, 0) << ran.err << " (a run still in tmp/ is no damaged file)";
  EXPECT_TRUE(ran.out.starts_with("\n\n\n")) << ran.out.substr(0, 40);
  ran = RunInbox({"show", "--inbox=..", "20261299T000000Z.none"});
  EXPECT_EQ(ran.status, 1);
  fs::current_path("..");
}

// show reads as the reader reads: never through a symbolic link out of the
// inbox (or out of the folder a FILE is named in), never a file past the
// reader's cap; what is wrong is one line, and nothing is shown.
TEST_F(InboxTest, ShowKeepsToTheReadersRules) {
  WriteBytes("secret.txt", "root:$6$hash:19000:0:99999:7:::\n");
  fs::create_directories("box/new/20261225T090000Z.P1R00000001.host");
  fs::create_symlink("../../../secret.txt", "box/new/20261225T090000Z.P1R00000001.host/QX-JIX.APP");
  fs::create_directories("box/new/20261225T090100Z.P2R00000002.host");
  {
    std::ofstream big("box/new/20261225T090100Z.P2R00000002.host/QX-JIX.APP");
    big.seekp(8 * 1024 * 1024);
    big << 'x';  // sparse: 8 MiB that take no room
  }
  fs::create_symlink("../secret.txt", "box/LINK-JIX.APP");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"show", "--inbox=box", "20261225T090000Z.P1R00000001.host"},
       "box/new/20261225T090000Z.P1R00000001.host/QX-JIX.APP: a symbolic link out of box"},
      {{"show", "box/LINK-JIX.APP"}, "box/LINK-JIX.APP: a symbolic link out of box/"},
      {{"show", "--inbox=box", "20261225T090100Z.P2R00000002.host"},
       "box/new/20261225T090100Z.P2R00000002.host/QX-JIX.APP:1: larger than any application (over 4194304 "
       "bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    Ran ran = RunInbox(c.arguments);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "jixgen-inbox: " + c.err + "\n");
    EXPECT_EQ(ran.out, "");
  }
  // A file named as it is, inside its own folder, is shown.
  EXPECT_EQ(RunInbox({"show", "new/20261224T220000Z.h2.board/NJ-JIX.APP"}).status, 0);
}

// Runs jixgen-inbox on a terminal of that width; what the terminal showed.
// Extra environment entries come first, and win.
std::string OnTerminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       int columns = 120, int exitStatus = 0) {
  terminal_test::Pty pty(columns, 30);
  EXPECT_TRUE(pty.ok());
  std::vector<std::string> env = environment;
  env.insert(env.end(), {"TZ=UTC", "PATH=/usr/bin:/bin", "TERM=xterm"});
  pty.spawn([&] { ExecInbox(arguments, env); });
  std::optional<int> status = pty.waitExit(10000);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == exitStatus) << pty.output();
  return pty.output();
}

std::string WithoutEscapes(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      plain += text[i];
      continue;
    }
    while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
  }
  return plain;
}

// Only a terminal gets colours, and only while NO_COLOR is unset or empty;
// the rows fit the terminal's own width.
TEST_F(InboxTest, ListOnATerminal) {
  struct Case {
    std::vector<std::string> environment;
    bool colour;
  } cases[] = {{{}, true}, {{"NO_COLOR="}, true}, {{"NO_COLOR=1"}, false}, {{"COLUMNS=20"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "" : c.environment.front());
    std::string shown = OnTerminal({"list"}, c.environment, 90);
    EXPECT_EQ(shown.find("\x1b[32mfinished\x1b[0m") != std::string::npos, c.colour) << shown;
    EXPECT_EQ(shown.find("\x1b[") != std::string::npos, c.colour);
    for (const std::string& row : Lines(WithoutEscapes(shown))) {
      std::size_t characters = 0;
      for (char ch : row) characters += ch != '\r' && (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      EXPECT_LE(characters, 90u) << row;
    }
  }
}

// At 80 columns, with references as the hosting names its runs, each REF
// is shown whole, on a line of its own, and is what take takes.
TEST_F(InboxTest, ListOnAnEightyColumnTerminalKeepsTheReferenceWhole) {
  const std::vector<std::string> refs = {"20261224T220000Z.P977R00ab12cd.boardhost",
                                         "20261225T043000Z.P4242R9f3a6c01.boardhost"};
  fs::rename("new/20261224T220000Z.h2.board", "new/" + refs[0]);
  fs::rename("new/20261225T043000Z.h1.board", "new/" + refs[1]);
  fs::remove_all("new/20261225T000000Z.h4.board");
  fs::remove_all("tmp");
  std::vector<std::string> lines = Lines(WithoutEscapes(OnTerminal({"list"}, {}, 80)));
  for (std::string& line : lines) line.erase(line.find_last_not_of('\r') + 1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "REF");
  EXPECT_TRUE(lines[1].starts_with("  DATE  ")) << lines[1];
  for (std::size_t i = 0; i < refs.size(); ++i) {
    EXPECT_EQ(lines[2 + 2 * i], refs[i]);
    const std::string& rest = lines[3 + 2 * i];
    std::size_t characters = 0;
    for (char c : rest) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(characters, 80u) << rest;
    EXPECT_TRUE(rest.ends_with("  finished")) << rest;
  }
  EXPECT_NE(lines[5].find("  QX        Nightjar  Springfield"), std::string::npos) << lines[5];
  EXPECT_NE(lines[5].find("  ANSi Artist"), std::string::npos) << lines[5];
  Ran ran = RunInbox({"take", lines[4]});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

// The file is shown whatever becomes of the pager: without less on the
// system it goes to the terminal as it is, and a pager that cannot be run
// is reported before it.
TEST_F(InboxTest, ShowOnATerminalGoesThroughThePager) {
  const std::string ref = "20261225T043000Z.h1.board";
  fs::create_directory("no-pager");  // a PATH without less
  const std::string noLess = fs::absolute("no-pager").string();
  struct Case {
    std::vector<std::string> arguments, environment;
    bool paged;
    int status;
  } cases[] = {
      {{"show", ref}, {"PAGER=sed s/^/paged:/"}, true, 0},
      {{"--no-pager", "show", ref}, {"PAGER=sed s/^/paged:/"}, false, 0},
      {{"show", ref}, {"PAGER="}, false, 0},
      {{"show", ref}, {"PATH=" + noLess}, false, 0},
      {{"show", ref}, {"PAGER=/nonexistent/pager"}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.environment.front());
    std::string shown = OnTerminal(c.arguments, c.environment, 120, c.status);
    EXPECT_EQ(shown.find("paged:              Alias:  Nightjar") != std::string::npos, c.paged) << shown;
    EXPECT_NE(shown.find("              Alias:  Nightjar"), std::string::npos) << shown;
    EXPECT_NE(shown.find(ref + ": finished\r\n"), std::string::npos) << "how the run ended, first";
    EXPECT_EQ(shown.find("jixgen-inbox: cannot run the pager /nonexistent/pager") != std::string::npos,
              c.status == 1)
        << shown;
  }
}

TEST(InboxCommandLine, UsageErrorsExitWithTwo) {
  file_test::ScratchFolder folder;
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "no command (list, show, export or take)"},
      {{"lst"}, "unknown command 'lst' (list, show, export or take)"},
      {{"--bogus", "list"}, "unrecognized option '--bogus'"},
      {{"-x", "list"}, "invalid option -- 'x'"},
      {{"list", "-s"}, "option requires an argument -- 's'"},
      {{"--no-pager=yes", "show", "x"}, "option '--no-pager' doesn't allow an argument"},
      {{"list", "--state"}, "option '--state' requires an argument"},
      {{"list", "--state=old"}, "invalid state 'old' (new, cur or all)"},
      {{"export", "--format=xml"}, "invalid format 'xml' (json or csv)"},
      {{"list", "--format=csv"}, "--format does not go with list"},
      {{"list", "--abandoned-after=soon"}, "invalid time 'soon' (for example 90m or 24h)"},
      {{"show"}, "show takes one REF or FILE"},
      {{"show", "a", "b"}, "show takes one REF or FILE"},
      {{"take"}, "take needs at least one REF"},
      {{"take", "--state=new", "x"}, "--state does not go with take"},
  };
  for (const Case& c : cases) {
    Ran ran = RunInbox(c.arguments);
    EXPECT_EQ(ran.status, 2) << c.message;
    EXPECT_EQ(ran.err, "jixgen-inbox: " + c.message + "\nTry 'jixgen-inbox --help' for more information.\n");
  }
  Ran help = RunInbox({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: jixgen-inbox ")) << help.out;
  Ran version = RunInbox({"-V"});
  EXPECT_TRUE(version.out.starts_with("jixgen-inbox ")) << version.out;
  // Output that cannot be written is a failure, as in jixgen.
  for (const char* option : {"-V", "--help", "--vers"}) {
    SCOPED_TRACE(option);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(::open("/dev/full", O_WRONLY), 1);
      ::dup2(::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ExecInbox({option}, {"PATH=/usr/bin:/bin"});
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadBytes("stderr.txt"), "jixgen-inbox: write error: No space left on device\n");
  }
}

// docs/inbox.md names every field of the export.
TEST(InboxCommandLine, EveryExportFieldIsDocumented) {
  std::string docs = ReadBytes(std::string(JIXGEN_SOURCE_DIR) + "/docs/inbox.md");
  for (const std::string& name : ExportFieldNames()) {
    EXPECT_NE(docs.find("| `" + name + "` |"), std::string::npos) << name << " is not in docs/inbox.md";
  }
  // The run record's numbers, as its own table says.
  for (std::string_view key : RunRecordKeys()) {
    const std::string row = "| `run_" + std::string(key) + "` |";
    const std::size_t at = docs.find(row);
    ASSERT_NE(at, std::string::npos) << row;
    const std::string line = docs.substr(at, docs.find('\n', at) - at);
    EXPECT_EQ(line.find("(a number)") != std::string::npos, RunRecordKeyIsNumber(key)) << line;
  }
}

// The references the guides and the manual pages quote are names the
// program makes: each is RunFolderName of its own parts.
TEST(InboxCommandLine, TheGuidesQuoteReferencesAsTheProgramMakesThem) {
  const std::regex quoted(R"(\b\d{8}T\d{6}Z\.[A-Za-z0-9._-]*[A-Za-z0-9])");
  const std::regex parts(R"((\d{8}T\d{6}Z)\.P(\d+)R([0-9a-f]{8})\.(.+))");
  for (const char* name :
       {"docs/inbox.md", "docs/hosting.md", "docs/configuration.md", "man/jixgen-inbox.1", "man/jixgen.1"}) {
    const std::string text = ReadBytes(std::string(JIXGEN_SOURCE_DIR) + "/" + name);
    std::size_t count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator();
         ++it) {
      const std::string ref = it->str();
      std::smatch part;
      ++count;
      ASSERT_TRUE(std::regex_match(ref, part, parts)) << name << ": " << ref;
      std::string time = part[1].str();
      time = time.substr(0, 4) + "-" + time.substr(4, 2) + "-" + time.substr(6, 5) + ":" +
             time.substr(11, 2) + ":" + time.substr(13);
      const std::optional<std::time_t> started = ParseUtcTime(time);
      ASSERT_TRUE(started) << name << ": " << ref;
      EXPECT_EQ(
          RunFolderName(*started, static_cast<pid_t>(std::stol(part[2].str())),
                        static_cast<std::uint32_t>(std::stoul(part[3].str(), nullptr, 16)), part[4].str()),
          ref)
          << name;
    }
    EXPECT_GT(count, 0u) << name;
  }
}

}  // namespace
