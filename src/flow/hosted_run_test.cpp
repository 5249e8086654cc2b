#include "flow/hosted_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <vector>

#include "flow/main_flow.h"
#include "flow_fixture.h"
#include "screen/console.h"
#include "screen/text_file.h"

namespace {

namespace fs = std::filesystem;

// key = value lines, in order.
std::vector<std::pair<std::string, std::string>> ReadRecord(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> keys;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::size_t equals = line.find(" = ");
    if (equals == std::string::npos) {
      ADD_FAILURE() << "not a key = value line: " << line;
      continue;
    }
    keys.emplace_back(line.substr(0, equals), line.substr(equals + 3));
  }
  return keys;
}

// The keys docs/hosting.md lists for the run record, in its order: the
// rows of the table under "The run record".
std::vector<std::string> DocumentedKeys() {
  std::ifstream in(std::string(JIXGEN_SOURCE_DIR) + "/docs/hosting.md");
  std::vector<std::string> keys;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) inSection = line.find("The run record") != std::string::npos;
    if (inSection && line.starts_with("| `")) keys.push_back(line.substr(3, line.find('`', 3) - 3));
  }
  return keys;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

class HostedRunTest : public FlowFixture {
 protected:
  HostedRunTest() {
    fs::create_directory(inbox_);
    Console::SetPace(0);
  }

  HostedRun::Options options(std::uint64_t minFree = 0) const {
    return {inbox_, minFree, {LogTarget::Kind::File, log_}};
  }
  static HostedRun::Visitor visitor() { return {{"203.0.113.5", "50022"}, "xterm-256color"}; }

  void typeDetails() {
    host_.type("Nightjar\rPat Example\r5550100199\r5550100123\rSpringfield, ST\r");
    host_.type("Kestrel\r\r").type("Dusty Attic (555)\r\r").type("\r");
    for (int i = 0; i < 4; ++i) host_.enter();  // the first of each hardware menu
  }

  pc::ProgramExit run() {
    try {
      RunProgram();
    } catch (const pc::ProgramExit& end) {
      return end;
    }
    ADD_FAILURE() << "the run did not end";
    return {};
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("]: ") + 3));
    return lines;
  }
  // An end line with its length in whole seconds as "N s", which is the
  // clock's to say (a run may cross a second): the line with "N" in its place.
  static std::string anySeconds(const std::string& line) {
    return std::regex_replace(line, std::regex(", [0-9]+ s(;|$)"), ", N s$1");
  }

  std::string inbox_ = folder_.path() + "/inbox";
  std::string log_ = folder_.path() + "/runs.log";
};

TEST_F(HostedRunTest, AFinishedRunIsDeliveredWholeWithItsRecordAReceiptAndTwoLogLines) {
  HostedRun hosted(options(), visitor());
  ASSERT_EQ(hosted.enter(), "");
  const std::string ref = hosted.folder().name();
  EXPECT_EQ(fs::current_path().string(), inbox_ + "/tmp/" + ref);
  hosted.started();
  // An initial beyond ASCII: the file, the receipt and the record name it
  // as the system does, in UTF-8.
  host_.key(pc::Char('x'))
      .type(
          "\x90"
          "B\r");
  typeDetails();
  for (int i = 0; i < 7; ++i) host_.extended(pc::scan::kDown);
  host_.enter().enter().key(pc::Char('x'));  // Exit Generator, no notes, the closing screen
  const pc::ProgramExit end = run();
  ASSERT_EQ(end.kind, pc::ExitKind::Normal);
  const std::string file = file_test::ReadBytes("\u00c9B-JIX.APP");

  const std::string receipt = hosted.finish(end, false, "palette");
  EXPECT_EQ(receipt, "jixgen: received \u00c9B-JIX.APP (" +
                         std::to_string(*TextFile::CountLines(ApplicationFileName)) + " lines), reference " +
                         ref + "\n");
  EXPECT_TRUE(fs::is_empty(inbox_ + "/tmp"));
  const std::string delivered = inbox_ + "/new/" + ref;
  EXPECT_EQ(file_test::ReadBytes(delivered + "/\u00c9B-JIX.APP"), file);
  auto record = ReadRecord(delivered + "/run");
  std::map<std::string, std::string> values(record.begin(), record.end());
  EXPECT_EQ(values["version"], "1");
  EXPECT_EQ(values["ref"], ref);
  EXPECT_EQ(values["ended"], "finished");
  EXPECT_EQ(values["exit_code"], "0");
  EXPECT_EQ(values.count("error_code"), 0u);
  EXPECT_EQ(values["file"], "\u00c9B-JIX.APP");
  EXPECT_EQ(values["bytes"], std::to_string(file.size()));
  EXPECT_EQ(values["lines"], std::to_string(*TextFile::CountLines(ApplicationFileName)));
  EXPECT_EQ(values["sections"], "1");  // the notes and footer: Exit Generator writes no section
  EXPECT_EQ(values["client_address"], "203.0.113.5");
  EXPECT_EQ(values["client_port"], "50022");
  EXPECT_EQ(values["host"], ThisHostName());
  EXPECT_EQ(values["term"], "xterm-256color");
  EXPECT_EQ(values["colour_mode"], "palette");
  EXPECT_LE(values["started"], values["ended_at"]);
  EXPECT_EQ(values["started"].size(), 20u);

  // Every key written is documented, in the order written.
  std::vector<std::string> documented = DocumentedKeys(), written;
  for (const auto& [key, value] : record) written.push_back(key);
  std::size_t at = 0;
  for (const std::string& key : written) {
    while (at < documented.size() && documented[at] != key) ++at;
    EXPECT_LT(at, documented.size()) << key << " is not documented in docs/hosting.md, or out of order";
  }

  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "run " + ref + " started: client 203.0.113.5 port 50022, TERM xterm-256color");
  EXPECT_EQ(anySeconds(lines[1]),
            "run " + ref + " ended: finished, exit code 0, " + values["lines"] + " lines, N s");
}

// The applicant stops typing in the role menu after one role: the run is
// delivered with the section it finished, and says so.
TEST_F(HostedRunTest, AnIdleRunIsDeliveredWithTheSectionsItFinished) {
  Console::SetIdleTimeout(30);
  HostedRun hosted(options(), visitor());
  ASSERT_EQ(hosted.enter(), "");
  hosted.started();
  host_.key(pc::Char('x')).type("AB\r");
  typeDetails();
  for (int i = 0; i < 6; ++i) host_.extended(pc::scan::kDown);
  host_.enter().type("Bonzo\r\r");  // Distribution Site: one board, no more
  for (int i = 0; i < 4; ++i) host_.enter();
  const pc::ProgramExit end = run();
  ASSERT_EQ(end.kind, pc::ExitKind::Break);
  EXPECT_EQ(hosted.finish(end, false, "16"), "");
  auto record = ReadRecord(inbox_ + "/new/" + hosted.folder().name() + "/run");
  std::map<std::string, std::string> values(record.begin(), record.end());
  EXPECT_EQ(values["ended"], "idle");
  EXPECT_EQ(values["exit_code"], "255");
  EXPECT_EQ(values["sections"], "1");
  // The duration is the wall clock's, not the virtual one.
  EXPECT_TRUE(logLines().back().starts_with("run " + hosted.folder().name() +
                                            " ended: idle, exit code 255, " + values["lines"] + " lines, "))
      << logLines().back();
}

// A disk that fills up: the inbox on a small file system of its own, filled
// to the last byte after the run (at the closing screen) or as soon as the
// folder is made (before the header). Either way the run is delivered into
// new/ with a whole record and the log says what was kept; the applicant's
// line names no path on the server (a file error names the run by its
// reference), the log's end line names the file's folder and why.
TEST_F(HostedRunTest, ARunIsDeliveredWithItsRecordHoweverFullTheDisk) {
  struct Case {
    const char* name;
    bool fullBeforeTheHeader;
    const char* ended;
  };
  for (const Case& c : {Case{"full at the closing screen", false, "finished"},
                        Case{"full before the header", true, "file-error"}}) {
    SCOPED_TRACE(c.name);
    file_test::ChildResult child = file_test::RunInChild([&]() -> std::string {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", inbox_.c_str(), "tmpfs", 0, "size=256k") != 0) {
        return "skip";
      }
      auto fill = [this] {
        int fd = ::open((inbox_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
      };
      HostedRun hosted(options(), visitor());
      if (std::string fault = hosted.enter(); !fault.empty()) return "enter: " + fault;
      hosted.started();
      if (c.fullBeforeTheHeader && !fill()) return "not full";
      host_.key(pc::Char('x')).type("QX\r");
      typeDetails();
      for (int i = 0; i < 7; ++i) host_.extended(pc::scan::kDown);
      host_.enter().enter().key(pc::Char('x'));  // Exit Generator, no notes, the closing screen
      const pc::ProgramExit end = run();
      if (!c.fullBeforeTheHeader && !fill()) return "not full";
      const std::string receipt = hosted.finish(end, false, "palette");
      const std::string ref = hosted.folder().name();
      const std::string error = end.kind == pc::ExitKind::RuntimeError ? FileErrorReceipt(end, ref) : "";
      auto record = ReadRecord(inbox_ + "/new/" + ref + "/run");
      std::map<std::string, std::string> values(record.begin(), record.end());
      // What the parent checks, one field each.
      const char sep = '\x1f';
      return receipt + sep + std::to_string(Entries(inbox_ + "/tmp").size()) + sep + values["ref"] + sep +
             values["ended"] + sep + values["file"] + sep + values["lines"] + sep + values["host"] + sep +
             anySeconds(logLines().back()) + sep + ref + sep + std::to_string(end.code) + sep + error;
    });
    if (child.text == "skip") GTEST_SKIP() << "no mount namespace here (needs root)";
    std::vector<std::string> got;
    for (std::size_t at = 0; at <= child.text.size();) {
      std::size_t end = std::min(child.text.find('\x1f', at), child.text.size());
      got.push_back(child.text.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(got.size(), 11u) << child.text;
    const std::string &receipt = got[0], &ref = got[8], &lines = got[5], &code = got[9];
    EXPECT_EQ(got[1], "0") << "nothing stays in tmp/";
    EXPECT_EQ(got[2], ref);
    EXPECT_EQ(got[3], c.ended);
    EXPECT_EQ(got[4], "QX-JIX.APP");
    EXPECT_EQ(got[6], ThisHostName()) << "the record is whole, to its last lines";
    const std::string why = c.fullBeforeTheHeader
                                ? "; QX-JIX.APP in " + inbox_ + "/tmp/" + ref + ": No space left on device"
                                : "";
    EXPECT_EQ(got[7], "run " + ref + " ended: " + c.ended + ", exit code " + code + ", " + lines +
                          (lines == "1" ? " line, N s" : " lines, N s") + why);
    if (c.fullBeforeTheHeader) {
      EXPECT_EQ(code, "101");
      EXPECT_EQ(receipt, "");
      EXPECT_EQ(got[10], "jixgen: QX-JIX.APP (reference " + ref + "): No space left on device\n");
    } else {
      EXPECT_EQ(code, "0");
      EXPECT_EQ(receipt, "jixgen: received QX-JIX.APP (" + lines + " lines), reference " + ref + "\n");
    }
  }
}

// A run that cannot be delivered (new/ closed to it) stays in tmp/: the
// applicant is told so by the run's reference, the log names the folder.
TEST_F(HostedRunTest, AnUndeliveredRunIsToldByItsReferenceAndLoggedByItsPath) {
  file_test::HandFolderToOrdinaryUser(folder_.path());
  file_test::HandFolderToOrdinaryUser(inbox_);
  file_test::ChildResult child = file_test::RunInChild([&]() -> std::string {
    file_test::BecomeOrdinaryUser();
    HostedRun hosted(options(), visitor());
    if (std::string fault = hosted.enter(); !fault.empty()) return "enter: " + fault;
    hosted.started();
    host_.key(pc::Char('x')).type("QX\r");
    typeDetails();
    for (int i = 0; i < 7; ++i) host_.extended(pc::scan::kDown);
    host_.enter().enter().key(pc::Char('x'));
    const pc::ProgramExit end = run();
    fs::permissions(inbox_ + "/new", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string receipt = hosted.finish(end, false, "palette");
    return receipt + '\x1f' + logLines().back() + '\x1f' + hosted.folder().path();
  });
  const std::size_t first = child.text.find('\x1f'), second = child.text.rfind('\x1f');
  ASSERT_NE(first, second) << child.text;
  const std::string receipt = child.text.substr(0, first),
                    line = child.text.substr(first + 1, second - first - 1),
                    path = child.text.substr(second + 1);
  const std::string ref = fs::path(path).filename().string();
  EXPECT_EQ(path, inbox_ + "/tmp/" + ref);
  EXPECT_EQ(receipt, "jixgen: not delivered (reference " + ref + "): cannot deliver: Permission denied\n");
  EXPECT_TRUE(line.ends_with("; not delivered: cannot deliver " + path + ": Permission denied")) << line;
}

TEST_F(HostedRunTest, ARunThatWroteNothingLeavesNothingButItsLogLines) {
  HostedRun hosted(options(), visitor());
  ASSERT_EQ(hosted.enter(), "");
  hosted.started();
  host_.key(pc::Char('x')).enter();  // no initials
  const pc::ProgramExit end = run();
  EXPECT_EQ(hosted.finish(end, false, "256"), "");
  EXPECT_TRUE(fs::is_empty(inbox_ + "/tmp"));
  EXPECT_TRUE(fs::is_empty(inbox_ + "/new"));
  ASSERT_EQ(logLines().size(), 2u);
  EXPECT_TRUE(anySeconds(logLines()[1])
                  .ends_with(" ended: finished, exit code 0, nothing written, no folder kept, N s"))
      << logLines()[1];
}

// Turned away before the screen opens: one line for the applicant, one for
// the log, and nothing left in the inbox.
TEST_F(HostedRunTest, ARefusedRunIsOneLogLineAndLeavesNothing) {
  HostedRun full(options(std::uint64_t{1} << 60), visitor());
  const std::string fault = full.enter();
  EXPECT_TRUE(fault.starts_with("the inbox " + inbox_ + " has ")) << fault;
  EXPECT_FALSE(full.inInbox());

  HostedRun noTerminal(options(), visitor());
  ASSERT_EQ(noTerminal.enter(), "");
  noTerminal.refuse("standard input is not a terminal");
  EXPECT_TRUE(fs::is_empty(inbox_ + "/tmp"));
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "refused: " + fault + " (client 203.0.113.5 port 50022, TERM xterm-256color)",
                            "refused: standard input is not a terminal (client 203.0.113.5 port 50022, TERM "
                            "xterm-256color)",
                        }));
  EXPECT_EQ(Entries(inbox_).size(), 3u);  // tmp, new, cur
}

}  // namespace
