// The built program, run as a user runs it: in a pseudo-terminal of 80 x 25,
// typed at key by key, its screen read back through a terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "file_test_support.h"
#include "support/terminal_screen.h"
#include "worked_example_keys.h"

namespace {

namespace fs = std::filesystem;

using namespace worked_example;

// Long enough for a loaded machine; a run that takes longer has hung.
constexpr auto kPatience = std::chrono::seconds(30);

// The folder the program runs in, beside a settings file with the notice of
// the golden files.
class RunFolder {
 public:
  // The run's folder is below the scratch folder, at the path given.
  explicit RunFolder(const std::string& below = "run") {
    run_ = scratch_.path() + "/" + below;
    fs::create_directories(run_);
    config_ = scratch_.path() + "/jixgen.conf";
    file_test::WriteBytes(
        config_, "board_name = The Ember Vault\nboard_phone = +1 555-010-0142\nguest_password = WYV\n");
  }
  const std::string& run() const { return run_; }
  const std::string& config() const { return config_; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(run_)) names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  file_test::ScratchFolder scratch_;
  std::string run_, config_;
};

// A folder as deep as a delivered run's in the inbox layout of the hosting
// guide, well over the 60 bytes a quote from outside is cut to: the lines
// after a run must name it whole.
constexpr const char* kDeepFolder = "srv/jixgen/inbox/new/20261225T043000Z.P4242R9f3a6c01.boardhost";

// The program in a pseudo-terminal of its own, on a terminal emulator.
class Pty {
 public:
  // inChild runs in the program's process just before it starts; the
  // settings file may be another than the folder's.
  explicit Pty(const RunFolder& folder, const std::function<void()>& inChild = {},
               const std::vector<std::string>& arguments = {}, const std::string& config = "")
      : terminal_(80, 25) {
    if (!terminal_.pty().ok()) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    // The terminal's state is read before the program can change it.
    ::tcgetattr(terminal_.pty().slave(), &before_);
    terminal_.pty().spawn([&] {
      if (::chdir(folder.run().c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("JIXGEN_PACE", "0", 1);
      ::setenv("JIXGEN_CONFIG", (config.empty() ? folder.config() : config).c_str(), 1);
      ::unsetenv("ESCDELAY");
      ::unsetenv("NO_COLOR");
      if (inChild) inChild();
      std::vector<char*> argv{const_cast<char*>("jixgen")};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(JIXGEN_BINARY, argv.data());
    });
  }

  // The terminal stops taking output, as a stalled link does: its line
  // discipline holds every write until start() (XON/XOFF).
  void stopOutput() {
    struct termios t {};
    ::tcgetattr(terminal_.pty().master(), &t);
    t.c_iflag |= IXON;
    ::tcsetattr(terminal_.pty().master(), TCSANOW, &t);
    terminal_.pty().write("\x13");
  }
  void startOutput() { terminal_.pty().write("\x11"); }

  // The terminal's answers kept back, as a slow link delays them, until released.
  void holdAnswers() { terminal_.holdAnswers(); }
  void releaseAnswers() {
    if (!terminal_.releaseAnswers()) ADD_FAILURE() << "cannot answer";
  }
  // Reads for up to ms milliseconds, or until done() holds.
  bool pumpUntil(const std::function<bool()>& done, int ms) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         !done() && std::chrono::steady_clock::now() < until;) {
      pump(5);
    }
    return done();
  }

  // The line drops, as when the far end of a connection goes: the program
  // sees its terminal gone (and SIGHUP, unless it ignores that).
  void hangUp() { terminal_.pty().hangUp(); }

  pid_t pid() const { return terminal_.pty().pid(); }
  const std::string& output() const { return terminal_.pty().output(); }
  // The last bytes may still be on their way through the pseudo-terminal
  // when the program has ended.
  bool outputEndsWith(const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + kPatience;
         !output().ends_with(text) && std::chrono::steady_clock::now() < until;) {
      pump(10);
    }
    return output().ends_with(text);
  }

  // Reads what the program wrote for up to ms milliseconds.
  void pump(int ms) { terminal_.pty().readFor(ms); }

  // Waits until the output after from holds text; from moves past it.
  bool waitForOutput(const std::string& text, std::size_t& from) {
    for (auto until = std::chrono::steady_clock::now() + kPatience;; pump(10)) {
      if (std::size_t at = output().find(text, from); at != std::string::npos) {
        from = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
    }
  }

  std::string row(int r) const { return terminal_.screen().row(r); }
  VTermScreenCell cell(int column, int r) const { return terminal_.screen().cell(column, r); }
  std::string screen() const { return terminal_.screen().text(); }

  // Waits until the screen shows the text somewhere.
  bool waitFor(const std::string& text) {
    if (terminal_.waitFor(text, kPatience)) return true;
    ADD_FAILURE() << "never saw \"" << text << "\"; the screen:\n" << screen();
    return false;
  }

  // One key at a time, with a moment between keys as a quick typist leaves.
  void type(const std::string& text) { terminal_.type(text); }
  void key(const std::string& bytes) {
    if (!terminal_.key(bytes)) ADD_FAILURE() << "cannot type";
  }

  // Esc pressed while the question after a frame (the one firstKey's echo
  // brings, or the next one) is unanswered, the terminal's answer coming
  // 10 ms after it, as over a link with a round trip of a few tens of ms.
  // A frame asks once a while has passed since the last question: the
  // pause before firstKey lets its echo ask.
  void escBeforeTheAnswer(const std::string& firstKey = "") {
    terminal_.holdAnswers();
    if (!firstKey.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const std::size_t from = output().size();
    if (!firstKey.empty()) key(firstKey);
    if (!terminal_.pty().readUntil("\x1b[c", from)) ADD_FAILURE() << "no question after a frame";
    if (!terminal_.pty().write("\x1b")) ADD_FAILURE() << "cannot type";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!terminal_.releaseAnswers()) ADD_FAILURE() << "cannot answer";
  }

  // The exit code, or -1 when the program did not end normally in time
  // (the signal that ended it, if any, in signal).
  int waitExit(int* signal = nullptr) {
    std::optional<int> status = terminal_.pty().waitExit(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count()));
    if (!status) {
      ADD_FAILURE() << "the program did not end; the screen:\n" << screen();
      return -1;
    }
    if (signal) *signal = WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  // The terminal as the program left it: the line discipline of a shell again.
  void expectTerminalGivenBack() {
    struct termios after {};
    ASSERT_EQ(::tcgetattr(terminal_.pty().master(), &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before_.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_iflag & ICRNL, before_.c_iflag & ICRNL);
    EXPECT_EQ(after.c_oflag & OPOST, before_.c_oflag & OPOST);
    // Out of the alternate screen, with the cursor shown.
    std::size_t entered = output().rfind("\x1b[?1049h");
    if (entered != std::string::npos) {
      EXPECT_NE(output().find("\x1b[?1049l", entered), std::string::npos);
    }
    std::size_t hidden = output().rfind("\x1b[?25l");
    if (hidden != std::string::npos) {
      EXPECT_NE(output().find("\x1b[?25h", hidden), std::string::npos);
    }
  }

 private:
  terminal_test::Terminal terminal_;
  struct termios before_ {};
};

// Waits until the file holds what it should, or the patience is gone.
void WaitForFile(Pty& pty, const std::string& file, const std::string& expected) {
  auto until = std::chrono::steady_clock::now() + kPatience;
  while (file_test::ReadBytes(file) != expected && std::chrono::steady_clock::now() < until) pty.pump(10);
}

std::vector<fs::path> FoldersIn(const std::string& inbox) {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(inbox)) folders.push_back(entry.path());
  return folders;
}

TEST(JixgenPty, WorkedExampleTypedKeyByKeyGivesTheExpectedFile) {
  RunFolder folder(kDeepFolder);
  Pty pty(folder);
  TypeUpToTheRoleMenu(pty);
  TypeAnsiArtist(pty);
  TypeMusicianToTheEnd(pty);
  EXPECT_EQ(pty.waitExit(), 0);
  pty.expectTerminalGivenBack();
  ASSERT_EQ(folder.files(), std::vector<std::string>{"QX-JIX.APP"});
  EXPECT_EQ(file_test::ReadBytes(folder.run() + "/QX-JIX.APP"), Golden("worked_example.APP"));
  // Once the terminal is back: where the file went, the folder whole.
  const std::string closing = "jixgen: wrote QX-JIX.APP (97 lines) in " + folder.run() + "\r\n";
  ASSERT_TRUE(pty.outputEndsWith(closing)) << pty.output().substr(pty.output().size() - 100);
  EXPECT_LT(pty.output().rfind("\x1b[?1049l"), pty.output().size() - closing.size());
}

TEST(JixgenPty, EnterAtTheInitialsEndsWithZeroAndNoFile) {
  RunFolder folder;
  Pty pty(folder);
  ASSERT_TRUE(pty.waitFor("Application Generator v2.0 / Coded by Vorlen"));
  pty.type("x");
  ASSERT_TRUE(pty.waitFor("Enter maximum three initials to go by (CR/Quits)"));
  pty.type("\r");
  EXPECT_EQ(pty.waitExit(), 0);
  pty.expectTerminalGivenBack();
  EXPECT_TRUE(folder.files().empty());
  EXPECT_EQ(pty.output().find("jixgen: wrote"), std::string::npos);
}

// The settings and the environment reach the screen: a still marquee
// (reduced motion) in monochrome (NO_COLOR).
TEST(JixgenPty, ReducedMotionAndNoColourFromTheEnvironment) {
  RunFolder folder;
  Pty pty(folder, [] {
    ::setenv("JIXGEN_MOTION", "reduced", 1);
    ::setenv("NO_COLOR", "1", 1);
  });
  ASSERT_TRUE(pty.waitFor("Application Generator v2.0 / Coded by Vorlen"));
  pty.pump(200);
  // Still and centred; blanks after it may be erased, which leaves no text.
  std::string row = pty.row(16);
  row.erase(row.find_last_not_of(' ') + 1);
  EXPECT_EQ(row, std::string(8, ' ') + "Application Generator v2.0 / Coded by Vorlen / ANSi's by Orbanek");
  bool bold = false, reverse = false;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      VTermScreenCell cell = pty.cell(c, r);
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
          << c << "," << r;
      bold = bold || cell.attrs.bold;
      reverse = reverse || cell.attrs.reverse;
    }
  }
  EXPECT_TRUE(bold && reverse);
  pty.type("x");
  ASSERT_TRUE(pty.waitFor("Enter maximum three initials to go by (CR/Quits)"));
  pty.type("\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

TEST(JixgenPty, SigintAfterOneRoleLeavesTheHeaderAndThatSection) {
  RunFolder folder;
  Pty pty(folder);
  TypeUpToTheRoleMenu(pty);
  TypeAnsiArtist(pty);
  const std::string expected = UpToTheAnsiSection();
  const std::string file = folder.run() + "/QX-JIX.APP";
  WaitForFile(pty, file, expected);
  ASSERT_TRUE(pty.waitFor("Exit Generator"));  // back in the role menu
  ::kill(pty.pid(), SIGINT);
  EXPECT_EQ(pty.waitExit(), 255);
  pty.expectTerminalGivenBack();
  EXPECT_EQ(file_test::ReadBytes(file), expected);
}

// Alt+Enter ends a field as the PC's other extended keys do, keeping what
// was typed; it is not an Esc, which would give back the empty entry.
TEST(JixgenPty, AltEnterInTheAliasKeepsWhatWasTyped) {
  RunFolder folder;
  Pty pty(folder);
  TypeUpToTheRoleMenu(pty, [&pty] {
    pty.type("abc");
    pty.key("\x1b\r");
  });
  TypeAnsiArtist(pty);
  std::string expected = UpToTheAnsiSection();
  for (std::size_t at; (at = expected.find("Nightjar")) != std::string::npos;) expected.replace(at, 8, "abc");
  const std::string file = folder.run() + "/QX-JIX.APP";
  WaitForFile(pty, file, expected);
  EXPECT_EQ(file_test::ReadBytes(file), expected);
  ::kill(pty.pid(), SIGINT);
  EXPECT_EQ(pty.waitExit(), 255);
}

// An Esc pressed just before the terminal answers the question a frame
// asked is the Esc key: the alias typed comes back empty and the form
// goes on to the next field.
TEST(JixgenPty, AnEscJustBeforeTheTerminalsAnswerGivesBackTheEmptyAlias) {
  RunFolder folder;
  Pty pty(folder);
  TypeUpToTheRoleMenu(pty, [&pty] {
    pty.type("ab");
    pty.escBeforeTheAnswer("c");
  });
  TypeAnsiArtist(pty);
  std::string expected = UpToTheAnsiSection();
  for (std::size_t at; (at = expected.find("Nightjar")) != std::string::npos;) expected.erase(at, 8);
  const std::string file = folder.run() + "/QX-JIX.APP";
  WaitForFile(pty, file, expected);
  EXPECT_EQ(file_test::ReadBytes(file), expected);
  ::kill(pty.pid(), SIGINT);
  EXPECT_EQ(pty.waitExit(), 255);
}

// A terminal that has not answered the questions asked at the start (yet)
// holds no key's echo: the key that stops the title and the first initial
// typed at once show while the answers are still kept back.
TEST(JixgenPty, KeysEchoWhileTheTerminalsAnswersAreStillToCome) {
  RunFolder folder;
  Pty pty(folder);
  pty.holdAnswers();
  std::size_t from = 0;
  ASSERT_TRUE(pty.waitForOutput("\x1b[c", from)) << "the program asked";
  // Well inside the longest wait for an answer.
  pty.type("xQ");
  EXPECT_TRUE(pty.pumpUntil([&] { return pty.row(18).find('Q') == 9; }, 1000))
      << "the echo waited for the answers; the screen:\n"
      << pty.screen();
  pty.releaseAnswers();
  pty.type("X\r");
  EXPECT_TRUE(pty.waitFor("Alias"));
  ::kill(pty.pid(), SIGINT);
  EXPECT_EQ(pty.waitExit(), 255);
}

// The same at the title, run after run: a lone Esc stops the marquee.
TEST(JixgenPty, ALoneEscStopsTheMarqueeEveryTime) {
  RunFolder folder;
  for (int run = 0; run < 5; ++run) {
    Pty pty(folder);
    ASSERT_TRUE(pty.waitFor("Application Generator v2.0 / Coded by Vorlen"));
    pty.escBeforeTheAnswer();
    ASSERT_TRUE(pty.waitFor("Enter maximum three initials to go by (CR/Quits)")) << "run " << run;
    pty.type("\r");
    EXPECT_EQ(pty.waitExit(), 0);
  }
}

// With an inbox each run works in a folder of its own in tmp/, named by the
// time, its process id and the host; --inbox wins over the setting. A run
// that stops at the initials leaves nothing behind. With idle_timeout a run
// nobody types at any more ends as Ctrl-Break does, and is delivered into
// new/ with the sections finished before and its record.
TEST(JixgenPty, InboxRunsGetFoldersOfTheirOwnAndAnIdleRunEndsAsABreak) {
  RunFolder folder;
  const std::string inbox = folder.run() + "/inbox";
  fs::create_directory(inbox);
  const std::string config = folder.run() + "/idle.conf";
  file_test::WriteBytes(config, file_test::ReadBytes(folder.config()) + "inbox = " + folder.run() +
                                    "/nowhere\nidle_timeout = 2\nlog = off\n");
  Pty quitter(folder, {}, {"--inbox", inbox}, config);
  Pty idler(folder, {}, {"--inbox=" + inbox}, config);
  ASSERT_TRUE(quitter.waitFor("Application Generator v2.0 / Coded by Vorlen"));
  quitter.type("x");
  ASSERT_TRUE(quitter.waitFor("Enter maximum three initials to go by (CR/Quits)"));
  TypeUpToTheRoleMenu(idler);
  TypeAnsiArtist(idler);
  ASSERT_EQ(FoldersIn(inbox + "/tmp").size(), 2u);  // both runs have theirs
  quitter.type("\r");
  EXPECT_EQ(quitter.waitExit(), 0);

  std::vector<fs::path> folders = FoldersIn(inbox + "/tmp");
  ASSERT_EQ(folders.size(), 1u);
  const std::string name = folders[0].filename().string();
  EXPECT_EQ(name[8], 'T');
  EXPECT_EQ(name.substr(15, 4 + std::to_string(idler.pid()).size()),
            "Z.P" + std::to_string(idler.pid()) + "R")
      << name;
  const std::string file = folders[0].string() + "/QX-JIX.APP";
  WaitForFile(idler, file, UpToTheAnsiSection());
  ASSERT_TRUE(idler.waitFor("Exit Generator"));
  // The record and the reason line say that the idle time ended it; how
  // the time is counted is tested on the virtual clock (ConsoleIdle).
  EXPECT_EQ(idler.waitExit(), 255);
  idler.expectTerminalGivenBack();
  EXPECT_TRUE(FoldersIn(inbox + "/tmp").empty());
  const std::string delivered = inbox + "/new/" + name;
  EXPECT_EQ(file_test::ReadBytes(delivered + "/QX-JIX.APP"), UpToTheAnsiSection());
  const std::string record = file_test::ReadBytes(delivered + "/run");
  EXPECT_NE(record.find("\nended = idle\nexit_code = 255\n"), std::string::npos) << record;
  EXPECT_NE(record.find("\nsections = 1\n"), std::string::npos) << record;
  const std::string why = "jixgen: no key for 2 seconds (idle_timeout), so the run was ended\r\n";
  const std::string section = UpToTheAnsiSection();
  // The line names the run as a receipt does, by its reference, not by
  // the server's path.
  const std::string kept = "jixgen: stopped; QX-JIX.APP (reference " + name +
                           ") holds the header and 1 finished section (" +
                           std::to_string(std::count(section.begin(), section.end(), '\n')) + " lines)\r\n";
  EXPECT_TRUE(idler.outputEndsWith(why + kept)) << idler.output().substr(idler.output().size() - 300);
}

// An inbox run that ends while its terminal takes nothing (its end waits on
// the terminal a while) is delivered all the same when signals keep coming
// meanwhile: a third one does not force the process out before the folder
// is in new/.
TEST(JixgenPty, SignalsWhileAnInboxRunEndsDoNotStopItsDelivery) {
  RunFolder folder;
  const std::string inbox = folder.run() + "/inbox";
  fs::create_directory(inbox);
  Pty pty(folder, {}, {"--inbox", inbox, "--log=off"});
  TypeUpToTheRoleMenu(pty);
  TypeAnsiArtist(pty);
  ASSERT_TRUE(pty.waitFor("Exit Generator"));
  pty.stopOutput();
  for (int i = 0; i < 3; ++i) {
    ::kill(pty.pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  pty.startOutput();
  EXPECT_EQ(pty.waitExit(), 255);
  EXPECT_TRUE(FoldersIn(inbox + "/tmp").empty());
  std::vector<fs::path> delivered = FoldersIn(inbox + "/new");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(file_test::ReadBytes(delivered[0].string() + "/QX-JIX.APP"), UpToTheAnsiSection());
  EXPECT_NE(file_test::ReadBytes(delivered[0].string() + "/run").find("\nended = stopped\n"),
            std::string::npos);
}

// A disk that fills while an inbox run writes its file (the inbox on a small
// file system of its own, filled once the run's folder is made, so that the
// first section cannot be written): the report's line as ever, then the file
// named by the run's reference, with nothing of the server's folder; the
// log's end line has the folder and why.
TEST(JixgenPty, AFileErrorInAnInboxRunNamesTheRunByItsReference) {
  RunFolder folder;
  const std::string inbox = folder.run() + "/inbox", log = folder.run() + "/runs.log";
  fs::create_directory(inbox);
  const std::string config = folder.run() + "/full.conf";
  file_test::WriteBytes(config, file_test::ReadBytes(folder.config()) + "inbox_min_free = 0\n");
  constexpr char kSep = '\x1f';
  file_test::ChildResult child = file_test::RunInChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", inbox.c_str(), "tmpfs", 0, "size=256k") != 0) {
      return "skip";
    }
    Pty pty(folder, {}, {"--inbox", inbox, "--log=" + log}, config);
    if (!pty.waitFor("Application Generator v2.0 / Coded by Vorlen")) return "no title";
    pty.type("x");
    if (!pty.waitFor("File will be created in current directory.")) return "no initials";
    int fd = ::open((inbox + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    if (!full) return "not full";
    // The header is written with the first role's section.
    pty.type("QX\rNightjar\rPat Example\r5550100199\r5550100123\rSpringfield, ST\rKestrel\r\r\r\r");
    for (const char* menu : {"modem speed", "computer type", "graphics card", "sound card"}) {
      if (!pty.waitFor(std::string("Please choose your ") + menu)) return std::string("no menu: ") + menu;
      pty.type("\r");
    }
    if (!pty.waitFor("Exit Generator")) return "no role menu";
    pty.type("\r");  // ANSi artist
    if (!pty.waitFor("Hit Space Bar on what")) return "no questionnaire";
    pty.type(" \r");
    const int code = pty.waitExit();
    std::vector<fs::path> delivered = FoldersIn(inbox + "/new");
    if (delivered.size() != 1) return "not delivered";
    return std::to_string(code) + kSep + delivered[0].filename().string() + kSep + pty.output();
  });
  if (child.text == "skip") GTEST_SKIP() << "no mount namespace here (needs root)";
  const std::size_t first = child.text.find(kSep), second = child.text.find(kSep, first + 1);
  ASSERT_NE(second, std::string::npos) << child.text;
  const std::string code = child.text.substr(0, first),
                    ref = child.text.substr(first + 1, second - first - 1),
                    output = child.text.substr(second + 1);
  EXPECT_EQ(code, "101");
  EXPECT_NE(output.find("Runtime error 101 at "), std::string::npos) << output;
  EXPECT_NE(output.find("jixgen: QX-JIX.APP (reference " + ref + "): No space left on device\r\n"),
            std::string::npos)
      << output.substr(output.size() > 300 ? output.size() - 300 : 0);
  EXPECT_EQ(output.find(inbox), std::string::npos) << "the server's folder was shown";
  const std::string logged = file_test::ReadBytes(log);
  EXPECT_NE(logged.find(" ended: file-error, exit code 101, "), std::string::npos) << logged;
  EXPECT_NE(logged.find("; QX-JIX.APP in " + inbox + "/tmp/" + ref + ": No space left on device\n"),
            std::string::npos)
      << logged;
}

// When the line drops, the run ends at once and the file keeps every
// section finished before: whether the program hears SIGHUP or only finds
// its terminal gone (SIGHUP ignored, as nohup leaves it), and whether it
// waits in a polling screen, in a key read, or in a key read that watches
// for idleness.
TEST(JixgenPty, AHangUpEndsTheRunAndKeepsTheFinishedSections) {
  struct Case {
    const char* name;
    bool ignoreHangUp, inChecklist, idleTimeout;
  } cases[] = {
      {"check list, SIGHUP", false, true, false},
      {"check list, SIGHUP ignored", true, true, false},
      {"role menu, SIGHUP ignored", true, false, false},
      {"role menu with idle_timeout, SIGHUP ignored", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder(kDeepFolder);
    const std::string config = folder.run() + "/../idle.conf";
    file_test::WriteBytes(config, file_test::ReadBytes(folder.config()) + "idle_timeout = 600\n");
    Pty pty(
        folder,
        [&c] {
          if (c.ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
        },
        {}, c.idleTimeout ? config : "");
    TypeUpToTheRoleMenu(pty);
    TypeAnsiArtist(pty);
    const std::string file = folder.run() + "/QX-JIX.APP";
    WaitForFile(pty, file, UpToTheAnsiSection());
    ASSERT_TRUE(pty.waitFor("Exit Generator"));
    if (c.inChecklist) {
      pty.type("\r");  // into the ANSi questionnaire again
      ASSERT_TRUE(pty.waitFor("Hit Space Bar on what"));
    }
    pty.hangUp();
    EXPECT_EQ(pty.waitExit(), 255);
    EXPECT_EQ(file_test::ReadBytes(file), UpToTheAnsiSection());
  }
}

// Runs the program with its standard streams on pipes (no terminal).
struct Captured {
  int code = -1;
  std::string out, err;
};

// With full, standard output is /dev/full, where every write fails.
Captured RunWithoutTerminal(const std::vector<std::string>& arguments, const std::string& config,
                            bool full = false) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(full ? ::open("/dev/full", O_WRONLY) : out[1], 1);
    ::dup2(err[1], 2);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::close(out[0]);
    ::close(err[0]);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("JIXGEN_CONFIG", config.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>("jixgen")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(JIXGEN_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Captured result;
  for (auto [fd, text] : {std::pair{out[0], &result.out}, std::pair{err[0], &result.err}}) {
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
      text->append(block, static_cast<std::size_t>(n));
    ::close(fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The GNU conventions: faults in two lines, options in short and long
// form, output that cannot be written is a failure.
TEST(JixgenPty, ArgumentsSettingsAndAMissingTerminalAreAnsweredOnTheStandardStreams) {
  RunFolder folder;
  const std::string bad = fs::path(folder.config()).parent_path().string() + "/bad.conf";
  file_test::WriteBytes(bad, "# the board\nboard_colour = red\n");
  // Nothing of a hostile file reaches the terminal raw.
  const std::string hostile = fs::path(bad).replace_filename("hostile.conf").string();
  file_test::WriteBytes(hostile, "\033]0;PWNED\007\033[2J\033[31mred = x\n");
  const std::string usage = RunWithoutTerminal({"--help"}, folder.config()).out;
  ASSERT_TRUE(usage.starts_with("Usage: jixgen [OPTION]...\n")) << usage;
  // Run from the build, the help names the build's manual page.
  EXPECT_TRUE(usage.ends_with("\nThe manual: man " +
                              fs::path(JIXGEN_BINARY).replace_filename("jixgen.1").string() + "\n"))
      << usage;
  const std::string tryHelp = "Try 'jixgen --help' for more information.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string config;
    bool full;
    int code;
    std::string out;
    std::string err;  // "*": one line that starts with "jixgen: "
  };
  const std::string good = folder.config();
  const std::string missing = folder.run() + "/missing";
  const std::string noInbox =
      "cannot make a folder for this run in the inbox " + missing + ": No such file or directory\n";
  const std::string inboxMissing = fs::path(folder.config()).parent_path().string() + "/inbox.conf";
  file_test::WriteBytes(inboxMissing, "inbox = " + missing + "\n");
  const std::string otherInbox = fs::path(folder.config()).parent_path().string() + "/inbox";
  fs::create_directory(otherInbox);
  const std::vector<Case> cases = {
      {{"-h"}, good, false, 0, usage, ""},
      {{"--he"}, good, false, 0, usage, ""},
      {{"--version"}, good, false, 0, "jixgen 2.0\n", ""},
      {{"-V"}, good, false, 0, "jixgen 2.0\n", ""},
      {{"--version", "--foo"}, good, false, 0, "jixgen 2.0\n", ""},
      {{"--foo"}, good, false, 1, "", "jixgen: unrecognized option '--foo'\n" + tryHelp},
      {{"--foo", "--help"}, good, false, 1, "", "jixgen: unrecognized option '--foo'\n" + tryHelp},
      {{"-x"}, good, false, 1, "", "jixgen: invalid option -- 'x'\n" + tryHelp},
      {{"-hx"}, good, false, 0, usage, ""},
      {{"-xh"}, good, false, 1, "", "jixgen: invalid option -- 'x'\n" + tryHelp},
      {{"--connect=40123"}, good, false, 1, "", "jixgen: option '--connect' needs --door\n" + tryHelp},
      {{"notes.txt"}, good, false, 1, "", "jixgen: extra operand 'notes.txt'\n" + tryHelp},
      {{"\x1b]0;PWNED\x07"}, good, false, 1, "", "jixgen: extra operand '\\x1b]0;PWNED\\x07'\n" + tryHelp},
      {{"--", "-h"}, good, false, 1, "", "jixgen: extra operand '-h'\n" + tryHelp},
      {{"--help=yes"}, good, false, 1, "", "jixgen: option '--help' doesn't allow an argument\n" + tryHelp},
      {{"--help"}, good, true, 1, "", "jixgen: write error: No space left on device\n"},
      {{"-V"}, good, true, 1, "", "jixgen: write error: No space left on device\n"},
      {{}, bad, false, 1, "", "jixgen: " + bad + ":2: unknown key \"board_colour\"\n"},
      {{},
       hostile,
       false,
       1,
       "",
       "jixgen: " + hostile + ":1: unknown key \"\\x1b]0;PWNED\\x07\\x1b[2J\\x1b[31mred\"\n"},
      {{}, "/dev/zero", false, 1, "", "jixgen: /dev/zero: Not a regular file\n"},
      {{}, good, false, 1, "", "*"},  // no terminal
      {{"--inbox"}, good, false, 1, "", "jixgen: option '--inbox' requires an argument\n" + tryHelp},
      {{"--inbox", missing}, good, false, 1, "", "jixgen: " + noInbox},
      {{"--inb=" + missing}, good, false, 1, "", "jixgen: " + noInbox},
      {{}, inboxMissing, false, 1, "", "jixgen: " + noInbox},
      {{"--inbox", otherInbox}, inboxMissing, false, 1, "", "*"},  // wins; then no terminal
      {{"--inbox="}, inboxMissing, false, 1, "", "*"},             // empty: no inbox
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.arguments) name += a + " ";
    SCOPED_TRACE(name + (c.full ? ">/dev/full" : ""));
    Captured run = RunWithoutTerminal(c.arguments, c.config, c.full);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, c.out);
    if (c.err == "*") {
      EXPECT_TRUE(run.err.starts_with("jixgen: ")) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
  EXPECT_TRUE(folder.files().empty());
  EXPECT_TRUE(fs::is_empty(otherInbox + "/tmp"));

  // A run turned away before the screen opens leaves its reason in the log.
  const std::string log = otherInbox + "/../runs.log";
  EXPECT_EQ(RunWithoutTerminal({"--log", log}, bad).code, 1);
  EXPECT_EQ(RunWithoutTerminal({"--log=" + log, "--inbox", otherInbox}, good).code, 1);
  const std::string logged = file_test::ReadBytes(log);
  EXPECT_NE(logged.find("]: refused: " + bad + ":2: unknown key \"board_colour\" ("), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("]: refused: standard input is not a terminal ("), std::string::npos) << logged;
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
  EXPECT_TRUE(fs::is_empty(otherInbox + "/tmp"));
}

// Title, then the initials QX.
void TypeTheInitials(Pty& pty) {
  ASSERT_TRUE(pty.waitFor("Application Generator v2.0 / Coded by Vorlen"));
  pty.type("x");
  ASSERT_TRUE(pty.waitFor("File will be created in current directory."));
  pty.type("QX\r");
}

// Whatever stands at the output name that is not a regular file ends the
// run at the initials, and nothing waits on it or goes through it.
TEST(JixgenPty, ANameThatIsNotARegularFileEndsTheRunAtTheInitials) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file, const std::string& config)> prepare;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::string& file, const std::string&) { ::mkfifo(file.c_str(), 0666); },
       "Not a regular file"},
      {"a symbolic link to another file",
       [](const std::string& file, const std::string& config) { fs::create_symlink(config, file); },
       "Is a symbolic link"},
      {"a dangling symbolic link",
       [](const std::string& file, const std::string& config) { fs::create_symlink(config + ".new", file); },
       "Is a symbolic link"},
      {"a directory", [](const std::string& file, const std::string&) { fs::create_directory(file); },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder;
    const std::string file = folder.run() + "/QX-JIX.APP";
    const std::string config = file_test::ReadBytes(folder.config());
    c.prepare(file, folder.config());
    Pty pty(folder);
    TypeTheInitials(pty);
    EXPECT_EQ(pty.waitExit(), 5);
    pty.expectTerminalGivenBack();
    EXPECT_NE(pty.output().find("Runtime error 005 at "), std::string::npos);
    EXPECT_NE(pty.output().find("jixgen: QX-JIX.APP in " + folder.run() + ": " + c.reason),
              std::string::npos);
    EXPECT_EQ(file_test::ReadBytes(folder.config()), config);
    EXPECT_FALSE(fs::exists(folder.config() + ".new"));
  }
}

// In a folder anyone may write to (/tmp), another user can plant the
// settings or the application file; an ordinary user's run takes neither.
TEST(JixgenPty, SettingsOrAFilePlantedByAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file takes root";
  constexpr uid_t kSomeoneElse = 4321;
  RunFolder folder;
  fs::permissions(fs::path(folder.run()).parent_path(), fs::perms(0755));
  fs::permissions(folder.run(), fs::perms(01777));
  // The program runs as the nobody account, started by setpriv in place of
  // the test's own start of it.
  const auto asOrdinaryUser = [] {
    const std::string user = std::to_string(file_test::kNobody);
    ::execl("/usr/bin/setpriv", "setpriv", ("--reuid=" + user).c_str(), ("--regid=" + user).c_str(),
            "--clear-groups", "--", JIXGEN_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  };
  {
    const std::string planted = folder.run() + "/jixgen.conf";
    file_test::WriteBytes(planted, "inbox = " + folder.run() + "\n");
    ASSERT_EQ(::chown(planted.c_str(), kSomeoneElse, kSomeoneElse), 0);
    Pty pty(folder, asOrdinaryUser, {}, planted);
    EXPECT_EQ(pty.waitExit(), 1);
    EXPECT_TRUE(pty.outputEndsWith("jixgen: " + planted +
                                   ": Bad owner: the file belongs to user 4321, not to you or root\r\n"))
        << pty.output();
  }
  const std::string file = folder.run() + "/QX-JIX.APP";
  file_test::WriteBytes(file, "theirs");
  ::chmod(file.c_str(), 0666);
  ASSERT_EQ(::chown(file.c_str(), kSomeoneElse, kSomeoneElse), 0);
  Pty pty(folder, asOrdinaryUser);
  TypeTheInitials(pty);
  EXPECT_EQ(pty.waitExit(), 5);
  pty.expectTerminalGivenBack();
  EXPECT_NE(pty.output().find("jixgen: QX-JIX.APP in " + folder.run() +
                              ": Belongs to another user, in a folder anyone may write to"),
            std::string::npos);
  EXPECT_EQ(file_test::ReadBytes(file), "theirs");
}

// Every kind of wait of the run (a pause, a wait for a key) gives way to a
// break from the keyboard or a signal.
TEST(JixgenPty, EveryBreakEndsTheRunWhereverItWaits) {
  struct Break {
    const char* name;
    std::function<void(Pty&)> send;
  };
  const std::vector<Break> breaks = {
      {"Ctrl+C", [](Pty& pty) { pty.key("\x03"); }},
      {"SIGTERM", [](Pty& pty) { ::kill(pty.pid(), SIGTERM); }},
      {"SIGHUP", [](Pty& pty) { ::kill(pty.pid(), SIGHUP); }},
      {"SIGQUIT", [](Pty& pty) { ::kill(pty.pid(), SIGQUIT); }},
  };
  struct Stage {
    const char* name;
    std::function<void()> inChild;
    std::function<void(Pty&)> reach;
  };
  const std::vector<Stage> stages = {
      {"the pauses of the title's marquee", [] { ::setenv("JIXGEN_PACE", "100", 1); },
       [](Pty& pty) {
         // Once the screen is taken, the title fades in: a row of pauses.
         auto until = std::chrono::steady_clock::now() + kPatience;
         while (pty.output().find("\x1b[?1049h") == std::string::npos &&
                std::chrono::steady_clock::now() < until)
           pty.pump(10);
         pty.pump(300);
       }},
      {"a key at the details",
       {},
       [](Pty& pty) {
         TypeTheInitials(pty);
         ASSERT_TRUE(pty.waitFor("Board References"));
       }},
  };
  for (const Stage& stage : stages) {
    for (const Break& b : breaks) {
      SCOPED_TRACE(std::string(stage.name) + ", " + b.name);
      RunFolder folder;
      Pty pty(folder, stage.inChild);
      stage.reach(pty);
      b.send(pty);
      EXPECT_EQ(pty.waitExit(), 255);
      pty.expectTerminalGivenBack();
      // Before the first section nothing was written, and the terminal
      // (unless it hung up) is told so.
      if (b.name != std::string("SIGHUP")) {
        EXPECT_TRUE(pty.outputEndsWith("jixgen: stopped; nothing was written\r\n"))
            << pty.output().substr(pty.output().size() - std::min<std::size_t>(pty.output().size(), 200));
      }
    }
  }
}

// However a run stops once a section is finished, standard error says what
// the file kept, after the reason; the exit code stays the stop's own. Here
// standard error is a pipe, so that it is heard after a hang-up too.
TEST(JixgenPty, AStoppedRunSaysWhatTheFileKept) {
  const std::string section = UpToTheAnsiSection();
  struct Case {
    const char* name;
    int code;
    std::function<void()> inChild;
    std::function<void(Pty&)> stop;
  };
  const std::vector<Case> cases = {
      {"Ctrl+C", 255, {}, [](Pty& pty) { pty.key("\x03"); }},
      {"SIGTERM", 255, {}, [](Pty& pty) { ::kill(pty.pid(), SIGTERM); }},
      {"a hang-up", 255, {}, [](Pty& pty) { pty.hangUp(); }},
      {"the idle timeout", 255, {}, [](Pty&) {}},
      {"a file error", 101,
       [size = section.size()] {
         // The next section finds the disk full after a few bytes.
         struct rlimit limit {
           size + 100, size + 100
         };
         ::setrlimit(RLIMIT_FSIZE, &limit);
         ::signal(SIGXFSZ, SIG_IGN);
       },
       [](Pty& pty) { TypeAnsiArtist(pty); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder(kDeepFolder);
    const std::string config = folder.run() + "/../idle.conf";
    file_test::WriteBytes(config, file_test::ReadBytes(folder.config()) + "idle_timeout = " +
                                      (std::string_view(c.name) == "the idle timeout" ? "1" : "600") + "\n");
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    Pty pty(
        folder,
        [&] {
          ::dup2(err[1], 2);
          ::close(err[0]);
          ::close(err[1]);
          if (c.inChild) c.inChild();
        },
        {}, config);
    ::close(err[1]);
    TypeUpToTheRoleMenu(pty);
    TypeAnsiArtist(pty);
    const std::string file = folder.run() + "/QX-JIX.APP";
    WaitForFile(pty, file, section);
    ASSERT_TRUE(pty.waitFor("Exit Generator"));
    c.stop(pty);
    EXPECT_EQ(pty.waitExit(), c.code);
    std::string said;
    char block[4096];
    for (ssize_t n; (n = ::read(err[0], block, sizeof block)) > 0;)
      said.append(block, static_cast<std::size_t>(n));
    ::close(err[0]);
    const std::string kept = file_test::ReadBytes(file);
    EXPECT_TRUE(kept.starts_with(section));
    const std::string stopped = "jixgen: stopped; QX-JIX.APP in " + folder.run() +
                                " holds the header and 1 finished section (" +
                                std::to_string(std::count(kept.begin(), kept.end(), '\n')) + " lines)\n";
    EXPECT_TRUE(said.ends_with(stopped)) << said;
    if (c.code == 101) {
      EXPECT_TRUE(said.starts_with("jixgen: QX-JIX.APP in " + folder.run() + ": File too large\n")) << said;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'),
              c.code == 255 && c.name != std::string("the idle timeout") ? 1 : 2)
        << said;  // the reason first, when there is one
  }
}

// The folder of the run is named by the path it had at the start, even
// once it is gone, and whole.
TEST(JixgenPty, AFolderDeletedDuringTheRunIsNamedByItsPath) {
  RunFolder folder(kDeepFolder);
  Pty pty(folder);
  TypeUpToTheRoleMenu(pty);
  TypeAnsiArtist(pty);
  WaitForFile(pty, folder.run() + "/QX-JIX.APP", UpToTheAnsiSection());
  ASSERT_TRUE(pty.waitFor("Exit Generator"));
  fs::remove_all(folder.run());
  TypeAnsiArtist(pty);  // the next section finds no file
  EXPECT_EQ(pty.waitExit(), 2);
  EXPECT_NE(pty.output().find("jixgen: QX-JIX.APP in " + folder.run() + ": No such file or directory"),
            std::string::npos)
      << pty.output().substr(pty.output().size() - 200);
}

// A closed standard error takes the reason line, and the exit code is still
// the report's.
TEST(JixgenPty, AClosedStandardErrorLeavesTheExitCodeAlone) {
  RunFolder folder;
  fs::create_directory(folder.run() + "/QX-JIX.APP");
  Pty pty(folder, [] {
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(125);
    ::dup2(ends[1], 2);
    ::close(ends[0]);
    ::close(ends[1]);
  });
  TypeTheInitials(pty);
  int signal = 0;
  EXPECT_EQ(pty.waitExit(&signal), 5);
  EXPECT_EQ(signal, 0);
  EXPECT_NE(pty.output().find("Runtime error 005 at "), std::string::npos);
}

}  // namespace

// Accessible mode, chosen where no screen can be drawn: the worked example
// answered a line at a time gives the golden file, and nothing the program
// writes holds an escape sequence.
TEST(JixgenPty, AccessibleModeAnsweredLineByLineGivesTheGoldenFile) {
  RunFolder folder;
  Pty pty(folder, [] { ::setenv("TERM", "dumb", 1); });
  AnswerLineByLine(pty);
  EXPECT_EQ(pty.waitExit(), 0);
  pty.expectTerminalGivenBack();
  EXPECT_EQ(file_test::ReadBytes(folder.run() + "/QX-JIX.APP"), Golden("worked_example.APP"));
  const std::string closing = "jixgen: wrote QX-JIX.APP (97 lines) in " + folder.run() + "\r\n";
  ASSERT_TRUE(pty.outputEndsWith(closing));
  const std::string& out = pty.output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // The words of the screens, each choice with its number, the marks and
  // what a number did to them; the typed answers echoed on their lines.
  for (const char* text :
       {"JiX\r\nApplication Generator v2.0\r\nCoded by Vorlen\r\nANSi's by Orbanek\r\n"
        "Enter maximum three initials to go by (Enter alone quits)\r\n"
        "File will be created in current directory.\r\n",
        "Voice Number: 555-010-0199\r\n", "Modem speed:\r\n1. 2400\r\n2. 4800\r\n",
        "8. Exit Generator\r\nChoose 1 to 8: ", "What you can do:\r\n1. [ ] Shading\r\n2. [ ] Cartoon\r\n",
        "done: 3\r\nAnimation: marked\r\n", "Jesters in eXile\r\nJIX Application Generator v2.0\r\n"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text << "\nin:\n" << out;
  }
}

// How accessible mode is chosen, and that each way ends like any run: an
// empty initials answer quits with 0; the interrupt key, a signal, the end
// of input and the idle timeout stop the run with 255.
TEST(JixgenPty, AccessibleModeIsChosenAndStoppedAsAnyRun) {
  RunFolder folder;
  const std::string on = folder.run() + "/../on.conf", idle = folder.run() + "/../idle.conf";
  file_test::WriteBytes(on, "accessible = on\n");
  file_test::WriteBytes(idle, "idle_timeout = 1\n");
  struct Way {
    const char* name;
    std::function<void()> inChild;
    std::vector<std::string> arguments;
    std::string config;
    bool accessible;
    std::function<void(Pty&)> end;  // at the initials
    int code;
  };
  auto enter = [](Pty& pty) { pty.type("\r"); };
  const std::vector<Way> ways = {
      {"TERM unset", [] { ::unsetenv("TERM"); }, {}, "", true, enter, 0},
      {"--accessible", {}, {"--accessible"}, "", true, enter, 0},
      {"ACCESSIBLE=1", [] { ::setenv("ACCESSIBLE", "1", 1); }, {}, "", true, enter, 0},
      {"ACCESSIBLE=false", [] { ::setenv("ACCESSIBLE", "false", 1); }, {}, "", false, {}, 0},
      {"ACCESSIBLE=0", [] { ::setenv("ACCESSIBLE", "0", 1); }, {}, "", false, {}, 0},
      {"accessible = on", {}, {}, on, true, enter, 0},
      {"an editor's shell buffer",
       [] {
         ::setenv("TERM", "dumb-emacs-ansi", 1);
         ::setenv("INSIDE_EMACS", "29.1,comint", 1);
       },
       {},
       "",
       true,
       enter,
       0},
      {"Ctrl+C", [] { ::setenv("TERM", "dumb", 1); }, {}, "", true, [](Pty& pty) { pty.key("\x03"); }, 255},
      {"SIGTERM",
       [] { ::setenv("TERM", "dumb", 1); },
       {},
       "",
       true,
       [](Pty& pty) { ::kill(pty.pid(), SIGTERM); },
       255},
      {"Ctrl+D", [] { ::setenv("TERM", "dumb", 1); }, {}, "", true, [](Pty& pty) { pty.key("\x04"); }, 255},
      {"idle_timeout", [] { ::setenv("TERM", "dumb", 1); }, {}, idle, true, [](Pty&) {}, 255},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Pty pty(
        folder,
        [&] {
          ::unsetenv("ACCESSIBLE");
          ::unsetenv("INSIDE_EMACS");
          if (way.inChild) way.inChild();
        },
        way.arguments, way.config);
    if (way.accessible) {
      std::size_t from = 0;
      ASSERT_TRUE(pty.waitForOutput("JiX\r\nApplication Generator v2.0", from)) << pty.output();
      ASSERT_TRUE(pty.waitForOutput("Your initials, the name of the application file: ", from));
      way.end(pty);
    } else {
      TypeTheInitials(pty);  // types QX: the screen is drawn
      ASSERT_TRUE(pty.waitFor("Alias"));
      pty.key("\x03");
    }
    EXPECT_EQ(pty.waitExit(), way.accessible ? way.code : 255);
    pty.expectTerminalGivenBack();
    EXPECT_EQ(pty.output().find('\x1b') == std::string::npos, way.accessible);
    EXPECT_TRUE(folder.files().empty());
  }
}
