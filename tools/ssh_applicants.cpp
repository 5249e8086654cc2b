// Applicants at SSH clients, for tests/ssh_hosting_test.sh: each runs the
// given client command in a pseudo-terminal of its own, reads the screen
// back through a terminal emulator and types the worked example as a
// person would, with answers of its own (its number in the real name and
// the notes). While they run, the jixgen processes of the account are
// watched in /proc for their peak memory, and their CPU time and that of
// the connections' sshd processes is taken exactly as each ends.
//
//   ssh_applicants MODE COUNT INBOX UID SSHD_PID -- CLIENT COMMAND...
//
// MODE is one of
//   whole    COUNT applicants at once through the whole worked example
//   halfway  the same, and one more whose client is killed inside a role
//            questionnaire: its jixgen must be gone within 2 s, its run
//            delivered into new/ as a hang-up, its file holding the header
//            and the section finished before
//   idle     COUNT applicants who finish the first role and then stop
//            typing: the setting's idle_timeout must end their runs
//   sigkill  COUNT applicants whose jixgen is killed with SIGKILL after the
//            first role: each run must stay in tmp/ with that section and
//            no record, and nothing of it reach new/
//   silent   COUNT applicants whose client stops (SIGSTOP) in the role menu
//            after the first role, as a closed laptop does: sshd's alive
//            checks must drop them within 30 s, and the runs be delivered
//            as hang-ups with that section
//   accessible COUNT applicants whose client asks for accessible mode (the
//            command sends ACCESSIBLE): each answers the worked example a
//            line at a time and must get plain lines, not one ESC byte, and
//            its run delivered as any finished run, recorded as accessible
// "{n}" in the client command is replaced by the applicant's number.
// INBOX is a maildir: runs are written in tmp/ and delivered into new/,
// each with its run record; the receipt line names the run.
// Every check that fails prints a line starting with FAIL and makes the
// exit code 1; the figures are printed as they are.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/terminal_screen.h"
#include "worked_example_lines.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);
constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";
// Clients come with terminals of their own: the types and sizes vary.
constexpr const char* kTerms[] = {"xterm-256color", "xterm", "screen-256color", "tmux-256color", "linux"};

std::mutex gPrintLock;
std::atomic<int> gFailures{0};

void Fail(int applicant, const std::string& what) {
  std::lock_guard<std::mutex> lock(gPrintLock);
  std::printf("FAIL applicant %d: %s\n", applicant, what.c_str());
  ++gFailures;
}

// Whatever can be read; nothing when the file (or the process under /proc) is gone.
std::string ReadFile(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[65536];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

// What applicant n types, and so what its file must hold.
struct Answers {
  std::string realName, notes;
  explicit Answers(int n) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", n);
    realName = std::string("Pat Example ") + number;
    notes = std::string("Samples on request, ") + number + ".";
  }
  std::string expectedFile(const std::string& golden, bool whole) const {
    std::string file = golden;
    Replace(file, "Pat Example", realName);
    Replace(file, "Samples on request.", notes);
    // A run that ends in the role menu after the ANSi section.
    if (!whole) file = file.substr(0, file.find("\r\nMusic Application to JiX"));
    return file;
  }
};

// One client in a pseudo-terminal, its screen kept by libvterm.
class Client {
 public:
  // Plain lines are kept whole, to be looked through for escape sequences.
  Client(int n, const std::vector<char*>& command, bool lines = false)
      : n_(n), terminal_(80, n % 2 ? 24 : 25) {
    terminal_.pty().keepOutputTail(lines ? 0 : 2048);
    terminal_.pty().spawn([&] {
      ::setenv("TERM", kTerms[n % std::size(kTerms)], 1);
      for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "COLORTERM", "NO_COLOR"}) ::unsetenv(name);
      // "{n}" in an argument is the applicant's number (a source address of its own, say).
      std::vector<std::string> texts;
      for (char* argument : command) {
        if (!argument) break;
        std::string text = argument;
        for (std::size_t at; (at = text.find("{n}")) != std::string::npos;)
          text.replace(at, 3, std::to_string(n));
        texts.push_back(text);
      }
      std::vector<char*> own;
      for (std::string& text : texts) own.push_back(text.data());
      own.push_back(nullptr);
      ::execvp(own[0], own.data());
    });
  }

  std::size_t bytes() const { return terminal_.pty().bytesRead(); }
  const std::string& tail() const { return terminal_.pty().output(); }
  bool failed() const { return failed_; }

  // Waits for the text on the screen; once one wait failed, the rest fail at once.
  bool waitFor(const std::string& text) {
    if (failed_) return false;
    if (terminal_.waitFor(text, kPatience)) return true;
    Fail(n_, "never saw \"" + text + "\"; the screen:\n" + terminal_.screen().text());
    failed_ = true;
    return false;
  }

  // Waits for the text in the output after from, and moves from past it.
  bool waitForOutput(const std::string& text, std::size_t& from) {
    if (failed_) return false;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count();
    if (terminal_.pty().readUntil(text, from, static_cast<int>(ms))) {
      from = tail().find(text, from) + text.size();
      return true;
    }
    Fail(n_, "never asked \"" + text + "\"; the output ends:\n" +
                 tail().substr(tail().size() > 300 ? tail().size() - 300 : 0));
    failed_ = true;
    return false;
  }

  void type(const std::string& text) {
    for (char c : text) key(std::string(1, c));
  }
  void key(const std::string& bytes) {
    if (!failed_ && !terminal_.key(bytes)) failed_ = true;
  }
  void repeat(const char* bytes, int times) {
    for (int i = 0; i < times; ++i) key(bytes);
  }

  // The client's exit code, or -1 when it did not end within the patience.
  int waitExit() {
    std::optional<int> status = terminal_.pty().waitExit(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count()));
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  void kill() { terminal_.pty().kill(SIGKILL); }
  void signal(int number) { terminal_.pty().kill(number); }

 private:
  int n_;
  bool failed_ = false;
  terminal_test::Terminal terminal_;
};

// The worked example's keys, as the end-to-end test types them.
void TypeUpToTheRoleMenu(Client& c, const Answers& answers) {
  if (!c.waitFor("Applica")) return;  // the marquee has started
  c.type("x");
  if (!c.waitFor("File will be created in current directory.")) return;
  c.type("QX\r");
  c.type("Nightjar\r" + answers.realName + "\r5550100199\r5550100123\rSpringfield, ST\r");
  c.type("Kestrel\r\rDusty Attic (555)\r\r\r");
  if (!c.waitFor("Please choose your modem speed")) return;
  c.repeat(kDown, 3);
  c.type("\r");
  if (!c.waitFor("Please choose your computer type")) return;
  c.repeat(kDown, 2);
  c.type("\r");
  if (!c.waitFor("Please choose your graphics card")) return;
  c.key(kUp);
  c.type("\r");
  if (!c.waitFor("Please choose your sound card")) return;
  c.key(kDown);
  c.type("\r");
  c.waitFor("Exit Generator");
}

void TypeAnsiArtist(Client& c) {
  c.type("\r");
  if (!c.waitFor("Hit Space Bar on what")) return;
  c.type(" ");
  c.repeat(kDown, 2);
  c.type(" \r");
  c.waitFor("Exit Generator");
}

// The worked example a line at a time, with this applicant's own answers.
void AnswerLineByLine(Client& c, const Answers& answers) {
  std::size_t from = 0;
  for (const worked_example::LineAnswer& line : worked_example::kLineAnswers) {
    if (!c.waitForOutput(line.question, from)) return;
    std::string answer = line.answer;
    Replace(answer, "Pat Example", answers.realName);
    Replace(answer, "Samples on request.", answers.notes);
    c.type(answer + "\r");
  }
}

void TypeTheRest(Client& c, const Answers& answers) {
  c.repeat(kDown, 3);
  c.type("\r");  // Musician
  if (!c.waitFor("Hit Space Bar on what")) return;
  c.type(" ");
  c.key(kDown);
  c.type(" \r");
  if (!c.waitFor("Exit Generator")) return;
  c.repeat(kDown, 4);
  c.type("\r");  // Exit Generator
  c.type(answers.notes + "\r\r");
  c.type("q");  // leaves the closing screen
}

std::vector<std::string> FoldersIn(const std::string& folder) {
  std::vector<std::string> folders;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') folders.push_back(folder + "/" + entry->d_name);
    }
    ::closedir(dir);
  }
  return folders;
}

// The run folder in that part of the inbox (tmp, new), not among the
// earlier ones, that holds the file with this text; empty when there is none.
std::string FolderWith(const std::string& inbox, const char* part, const std::vector<std::string>& earlier,
                       const std::string& text) {
  for (const std::string& path : FoldersIn(inbox + "/" + part)) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (std::find(earlier.begin(), earlier.end(), name) != earlier.end()) continue;
    if (ReadFile(path + "/QX-JIX.APP").find(text) != std::string::npos) return path;
  }
  return {};
}

// The names of the runs in the inbox so far.
std::vector<std::string> RunsIn(const std::string& inbox) {
  std::vector<std::string> names;
  for (const char* part : {"tmp", "new", "cur"}) {
    for (const std::string& path : FoldersIn(inbox + "/" + part))
      names.push_back(path.substr(path.rfind('/') + 1));
  }
  return names;
}

// The pid a run folder is named after (…Z.P<pid>R…).
pid_t PidOfFolder(const std::string& folder) {
  return static_cast<pid_t>(std::atol(folder.substr(folder.rfind(".P") + 2).c_str()));
}

// Whether the run record in the folder says the run ended so.
bool EndedAs(const std::string& folder, const std::string& how) {
  return ReadFile(folder + "/run").find("\nended = " + how + "\n") != std::string::npos;
}

// Running, that is: a process that has ended but is not yet reaped is gone.
bool Alive(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The fields of /proc/PID/stat from the state on (field 3); empty when the
// process is gone (reaped).
std::vector<std::string> StatFields(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::vector<std::string> fields;
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return fields;
  for (std::size_t at = close + 2; at < stat.size();) {
    std::size_t end = stat.find(' ', at);
    fields.push_back(stat.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return fields;
}

// CPU seconds from two fields of a process's stat: its own (11 and 12, utime
// and stime) or its waited-for children's (13 and 14, cutime and cstime, what
// getrusage(RUSAGE_CHILDREN) gives the process itself).
double Seconds(const std::vector<std::string>& fields, std::size_t user) {
  if (fields.size() <= user + 1) return -1;
  return static_cast<double>(std::atoll(fields[user].c_str()) + std::atoll(fields[user + 1].c_str())) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}
constexpr std::size_t kOwnTime = 11, kChildrenTime = 13;

// Peak memory and CPU time of the account's jixgen processes and of the
// connections' own sshd processes, found by their parent (the listening
// sshd's children and theirs), whatever their program is called. Peak memory
// is read from /proc while a process lives. CPU time is taken when the
// process ends, through a pidfd, not sampled: from its zombie, whose stat
// holds its whole time until it is reaped, or, for a jixgen already reaped,
// from how much its parent's children's time grew. Only a process reaped
// before it could be read that way keeps its last sample (the count of
// exact figures says how many were not).
class Watcher {
 public:
  // Processes that are there already belong to earlier rounds.
  Watcher(uid_t uid, pid_t sshd) : uid_(uid), sshd_(sshd) {
    look();
    for (auto& [pid, f] : procs_) {
      earlier_.push_back(pid);
      if (f.pidfd >= 0) ::close(f.pidfd);
    }
    procs_.clear();
  }

  void look() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    while (dirent* entry = ::readdir(proc)) {
      pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
      if (pid <= 0 || pid == sshd_ || std::find(earlier_.begin(), earlier_.end(), pid) != earlier_.end())
        continue;
      std::string base = std::string("/proc/") + entry->d_name;
      std::string stat = ReadFile(base + "/stat");
      std::size_t open = stat.find('('), close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::string name = stat.substr(open + 1, close - open - 1);
      std::vector<std::string> fields = StatFields(pid);
      if (fields.size() < 15) continue;
      pid_t parent = static_cast<pid_t>(std::atol(fields[1].c_str()));
      std::string status = ReadFile(base + "/status");
      const bool jixgen =
          name == "jixgen" && status.find("\nUid:\t" + std::to_string(uid_) + "\t") != std::string::npos;
      const bool connection = parent == sshd_ || (procs_.count(parent) && !procs_[parent].jixgen);
      if (!jixgen && !connection && !procs_.count(pid)) continue;
      Figures& f = procs_[pid];
      if (f.pidfd == -2) {
        f.jixgen = jixgen;
        f.parent = parent;
        f.parentBefore = Seconds(StatFields(parent), kChildrenTime);
        f.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      }
      f.jixgen = f.jixgen || jixgen;  // an sshd's child becomes jixgen when it execs
      std::size_t hwm = status.find("VmHWM:");
      long kb = hwm == std::string::npos ? 0 : std::atol(status.c_str() + hwm + 6);
      f.peakKb = std::max(f.peakKb, kb);
      if (!f.exact) f.cpu = std::max(f.cpu, Seconds(fields, kOwnTime));
    }
    ::closedir(proc);
  }

  // Waits up to ms for a process to end, and takes the CPU time of each that did.
  void waitForEnds(int ms) {
    std::vector<pollfd> fds;
    std::vector<pid_t> pids;
    for (auto& [pid, f] : procs_) {
      if (f.pidfd < 0) continue;
      fds.push_back({f.pidfd, POLLIN, 0});
      pids.push_back(pid);
    }
    if (fds.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    if (::poll(fds.data(), fds.size(), ms) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents) ended(pids[i]);
    }
  }

  void print(const char* what) {
    // The connections' processes end after their jixgen.
    auto until = Clock::now() + std::chrono::seconds(10);
    auto open = [this] {
      return std::any_of(procs_.begin(), procs_.end(), [](const auto& p) { return p.second.pidfd >= 0; });
    };
    while (Clock::now() < until && open()) waitForEnds(50);
    struct Sum {
      std::size_t count = 0;
      int exact = 0;
      long leastKb = 0, peakKb = 0;
      double cpu = 0, least = -1, most = 0;
    } jixgen, sshd;
    for (const auto& [pid, f] : procs_) {
      Sum& sum = f.jixgen ? jixgen : sshd;
      ++sum.count;
      sum.exact += f.exact;
      sum.peakKb = std::max(sum.peakKb, f.peakKb);
      sum.leastKb = sum.leastKb == 0 ? f.peakKb : std::min(sum.leastKb, f.peakKb);
      sum.cpu += f.cpu;
      sum.most = std::max(sum.most, f.cpu);
      sum.least = sum.least < 0 ? f.cpu : std::min(sum.least, f.cpu);
    }
    std::printf(
        "%s: %zu jixgen processes seen; peak memory (VmHWM) per process %ld-%ld KiB; CPU per jixgen "
        "%.2f-%.2f s (mean %.3f s; exact for %d of them)\n",
        what, jixgen.count, jixgen.leastKb, jixgen.peakKb, std::max(jixgen.least, 0.0), jixgen.most,
        jixgen.count ? jixgen.cpu / static_cast<double>(jixgen.count) : 0.0, jixgen.exact);
    std::printf(
        "%s: CPU of them all together %.2f s (jixgen) + %.2f s (their %zu sshd processes under pid %d; "
        "exact for %d of them)\n",
        what, jixgen.cpu, sshd.cpu, sshd.count, static_cast<int>(sshd_), sshd.exact);
  }

 private:
  struct Figures {
    bool jixgen = false;
    long peakKb = 0;
    double cpu = 0;
    bool exact = false;
    pid_t parent = 0;
    double parentBefore = -1;  // the parent's children's time when the process was first seen
    int pidfd = -2;            // -2 before the first look, -1 once its time is taken
  };

  void ended(pid_t pid) {
    Figures& f = procs_[pid];
    std::vector<std::string> fields = StatFields(pid);
    if (!fields.empty() && fields[0] == "Z") {
      f.cpu = Seconds(fields, kOwnTime);
      f.exact = true;
    } else if (fields.empty() && f.jixgen) {
      // A jixgen has no children of its own: its parent's children's time
      // grew by exactly its time.
      const double after = Seconds(StatFields(f.parent), kChildrenTime);
      if (after >= 0 && f.parentBefore >= 0 && after - f.parentBefore >= f.cpu) {
        f.cpu = after - f.parentBefore;
        f.exact = true;
      }
    }
    if (fields.empty() || f.exact) {
      ::close(f.pidfd);
      f.pidfd = -1;
    }
  }

  uid_t uid_;
  pid_t sshd_;
  std::map<pid_t, Figures> procs_;
  std::vector<pid_t> earlier_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
    std::fprintf(stderr,
                 "usage: ssh_applicants whole|halfway|idle|sigkill|silent|accessible COUNT INBOX UID "
                 "SSHD_PID -- CLIENT...\n");
    return 2;
  }
  const std::string mode = argv[1], inbox = argv[3];
  const int count = std::atoi(argv[2]);
  std::vector<char*> command(argv + 7, argv + argc);
  command.push_back(nullptr);
  const std::string golden = ReadFile(JIXGEN_SOURCE_DIR "/tests/golden/worked_example.APP");
  Watcher watcher(static_cast<uid_t>(std::atol(argv[4])), static_cast<pid_t>(std::atol(argv[5])));
  const bool accessible = mode == "accessible";
  const bool whole = mode == "whole" || mode == "halfway" || accessible;
  const std::vector<std::string> earlier = RunsIn(inbox);  // of the rounds before

  std::vector<std::size_t> bytes(static_cast<std::size_t>(count) + 1, 0);
  std::vector<std::thread> applicants;
  std::atomic<int> running{0};
  auto start = Clock::now();
  for (int n = 1; n <= count; ++n) {
    ++running;
    applicants.emplace_back([&, n] {
      Answers answers(n);
      Client c(n, command, accessible);
      if (accessible) {
        AnswerLineByLine(c, answers);
      } else {
        TypeUpToTheRoleMenu(c, answers);
        TypeAnsiArtist(c);
      }
      auto lastKey = Clock::now();
      // Back at the role menu, the run's folder still in tmp/ (empty, and
      // failed, when it is not).
      auto runFolderAtTheEnd = [&] {
        bool back = c.waitFor("Exit Generator");
        std::string folder = FolderWith(inbox, "tmp", earlier, answers.realName + "\r\n");
        if (!back || folder.empty()) {
          --running;
          Fail(n, "no run folder in tmp/ with this applicant's file");
          return std::string();
        }
        return folder;
      };
      if (mode == "silent") {
        const std::string folder = runFolderAtTheEnd();
        if (folder.empty()) return;
        c.signal(SIGSTOP);
        auto stoppedAt = Clock::now();
        pid_t server = PidOfFolder(folder);
        while (Alive(server) && Clock::now() - stoppedAt < std::chrono::seconds(30)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        double dropped = std::chrono::duration<double>(Clock::now() - stoppedAt).count();
        c.signal(SIGCONT);
        c.kill();
        --running;
        std::string delivered = inbox + "/new/" + folder.substr(folder.rfind('/') + 1);
        if (Alive(server)) {
          Fail(n, "a client that stopped answering kept its run for 30 s");
        } else if (ReadFile(delivered + "/QX-JIX.APP") != answers.expectedFile(golden, false) ||
                   !EndedAs(delivered, "hang-up")) {
          Fail(n, "the silent client's run was not delivered as a hang-up: " + ReadFile(delivered + "/run"));
        } else {
          std::lock_guard<std::mutex> lock(gPrintLock);
          std::printf("silent client %d: dropped %.1f s after it stopped, its run delivered as a hang-up\n",
                      n, dropped);
        }
        return;
      }
      if (mode == "sigkill") {
        const std::string folder = runFolderAtTheEnd();
        if (folder.empty()) return;
        ::kill(PidOfFolder(folder), SIGKILL);
        c.waitExit();
        --running;
        std::string name = folder.substr(folder.rfind('/') + 1);
        if (ReadFile(folder + "/QX-JIX.APP") != answers.expectedFile(golden, false) ||
            !ReadFile(folder + "/run").empty() || !FoldersIn(inbox + "/new/" + name).empty() ||
            ::access((inbox + "/new/" + name).c_str(), F_OK) == 0) {
          Fail(n, "a run killed outright did not stay in tmp/ as it stood");
        }
        return;
      }
      if (whole && !accessible) TypeTheRest(c, answers);
      int code = c.waitExit();
      auto ended = Clock::now();
      bytes[static_cast<std::size_t>(n)] = c.bytes();
      --running;
      if (c.failed()) return;
      const std::string marker =
          whole ? "jixgen: received QX-JIX.APP (97 lines), reference " : "jixgen: no key for ";
      std::size_t at = c.tail().rfind(marker);
      if (code != (whole ? 0 : 255) || at == std::string::npos) {
        Fail(n, "the client ended with " + std::to_string(code) +
                    " after: " + c.tail().substr(c.tail().size() - 200));
        return;
      }
      // Delivered by the time the session is over.
      std::string folder = FolderWith(inbox, "new", earlier, answers.realName + "\r\n");
      // The receipt names the run.
      std::string shown = c.tail().substr(at + marker.size());
      shown = shown.substr(0, shown.find('\r'));
      if (whole && (shown.empty() || folder != inbox + "/new/" + shown)) {
        Fail(n, "the receipt names another run than " + folder + ": " + c.tail().substr(at));
      }
      // A stopped run is named by its reference too, never by the server's path.
      const std::string stopped = "jixgen: stopped; QX-JIX.APP (reference " +
                                  folder.substr(folder.rfind('/') + 1) +
                                  ") holds the header and 1 finished section (";
      if (!whole && (folder.empty() || c.tail().find(stopped, at) == std::string::npos)) {
        Fail(n, "the stopped run is not named by its reference: " + c.tail().substr(at));
      }
      if (folder.empty() || ReadFile(folder + "/QX-JIX.APP") != answers.expectedFile(golden, whole)) {
        Fail(n, "the file in " + inbox + "/new is not what was typed");
      } else if (!EndedAs(folder, whole ? "finished" : "idle")) {
        Fail(n, "the run record says otherwise: " + ReadFile(folder + "/run"));
      }
      if (accessible && c.tail().find('\x1b') != std::string::npos) {
        Fail(n, "accessible mode sent an escape sequence: " + c.tail().substr(c.tail().find('\x1b'), 40));
      } else if (accessible &&
                 ReadFile(folder + "/run").find("\ncolour_mode = accessible\n") == std::string::npos) {
        Fail(n, "the run record does not say accessible: " + ReadFile(folder + "/run"));
      }
      if (!whole) {
        double idle = std::chrono::duration<double>(ended - lastKey).count();
        std::lock_guard<std::mutex> lock(gPrintLock);
        std::printf("idle applicant %d: the session ended %.1f s after the last key, the file as it stood\n",
                    n, idle);
      }
    });
  }

  // One more, whose client dies inside the musician's questionnaire.
  std::thread killed;
  if (mode == "halfway") {
    ++running;
    killed = std::thread([&] {
      const int n = count + 1;
      Answers answers(n);
      Client c(n, command);
      TypeUpToTheRoleMenu(c, answers);
      TypeAnsiArtist(c);
      c.repeat(kDown, 3);
      c.type("\r");  // Musician
      bool inside = c.waitFor("Hit Space Bar on what");
      c.type(" ");
      std::string folder = FolderWith(inbox, "tmp", earlier, answers.realName + "\r\n");
      c.kill();
      auto killedAt = Clock::now();
      --running;
      if (!inside || folder.empty()) {
        Fail(n, "no run folder with this applicant's file");
        return;
      }
      pid_t server = PidOfFolder(folder);
      // How soon it goes is a figure, printed below; that it goes at all,
      // with its run delivered, is what must hold.
      while (Alive(server) && Clock::now() - killedAt < kPatience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      double gone = std::chrono::duration<double>(Clock::now() - killedAt).count();
      if (Alive(server)) Fail(n, "its jixgen (pid " + std::to_string(server) + ") outlived the client");
      std::string delivered = inbox + "/new/" + folder.substr(folder.rfind('/') + 1);
      if (ReadFile(delivered + "/QX-JIX.APP") != answers.expectedFile(golden, false)) {
        Fail(n, "the killed client's run in new/ lost what was finished");
      } else if (!EndedAs(delivered, "hang-up") ||
                 ReadFile(delivered + "/run").find("\nsections = 1\n") == std::string::npos) {
        Fail(n, "the killed client's run record: " + ReadFile(delivered + "/run"));
      }
      std::lock_guard<std::mutex> lock(gPrintLock);
      std::printf(
          "killed client: its jixgen was gone %.2f s after; its run was in new/ as a hang-up with the header "
          "and "
          "the ANSi section\n",
          gone);
    });
  }

  while (running > 0) {
    watcher.look();
    watcher.waitForEnds(50);
  }
  for (std::thread& t : applicants) t.join();
  if (killed.joinable()) killed.join();
  double took = std::chrono::duration<double>(Clock::now() - start).count();

  std::size_t least = SIZE_MAX, most = 0, total = 0;
  for (int n = 1; n <= count; ++n) {
    least = std::min(least, bytes[static_cast<std::size_t>(n)]);
    most = std::max(most, bytes[static_cast<std::size_t>(n)]);
    total += bytes[static_cast<std::size_t>(n)];
  }
  std::printf("%s, %d applicant(s) at once: %.1f s; bytes sent per applicant %zu-%zu (mean %zu)\n",
              mode.c_str(), count, took, least, most, total / static_cast<std::size_t>(count));
  // The terminal decides much of it (palette mode fades by setting colours, the others redraw).
  for (std::size_t t = 0; t < std::size(kTerms) && count > 1; ++t) {
    std::string line;
    for (int n = 1; n <= count; ++n) {
      if (static_cast<std::size_t>(n) % std::size(kTerms) != t) continue;
      line += " " + std::to_string(bytes[static_cast<std::size_t>(n)]) + (n % 2 ? "(24)" : "(25)");
    }
    std::printf("  TERM=%s, bytes (rows):%s\n", kTerms[t], line.c_str());
  }
  watcher.print(mode.c_str());
  return gFailures > 0 ? 1 : 0;
}
