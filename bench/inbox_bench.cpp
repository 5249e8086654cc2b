// jixgen-inbox over a big inbox: APPLICATIONS applications written by the
// application writer into new/, each with its run record, then
//   jixgen-inbox export --format=json INBOX > /dev/null
//   jixgen-inbox list INBOX > /dev/null
// against what a member of the staff would type without it, the floor,
//   printf '%s\0' */*.APP | xargs -0 iconv -f CP437 -t UTF-8 | grep -c Alias:
// over the same files (through xargs, as a million names do not fit one
// command line). Each is run three times, the best time counts (the files
// are in the page cache after the first); beside it the CPU time and the
// peak memory (the largest resident set of the command's processes). Then
// the same again with every process on two cores, as on a small server.
// Prints files/s and MB/s and the ratio to the floor; the goals are a
// ratio of at most 1.0 on two cores and a peak that does not grow with
// the inbox.
//   build-bench/inbox_bench [APPLICATIONS]...   (default 10000; several
//   sizes are measured one after the other)
// The temporary inbox goes again on every exit, an interrupt included
// (INBOX_BENCH_KEEP=1 keeps it).
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "appfile/application_writer.h"
#include "appfile/settings.h"

namespace fs = std::filesystem;

namespace {

// An applicant of some kind: two or three roles, answers of every length.
void WriteApplication(std::mt19937& random, const fs::path& folder, int number) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&](std::size_t length) {
    std::string answer;
    for (std::size_t i = 0; i < length; ++i) answer += static_cast<char>('a' + pick(26));
    return answer;
  };
  ApplicantRecord r;
  r.Alias.assign(text(4 + pick(20)));
  r.RealName.assign(text(5) + " " + text(3 + pick(12)));
  r.VoiceNumber.assign("555-010-" + std::to_string(1000 + number % 9000));
  r.DataNumber.assign("555-020-" + std::to_string(1000 + number % 9000));
  r.Location.assign(text(4 + pick(10)) + ", ST");
  r.ModemSpeed = "14.4k";
  r.ComputerType = "80486dx";
  r.GraphicsCard = "SVGA";
  r.SoundCard = "Sound Blaster PRO";
  r.UserRefs[0].assign(text(10 + pick(20)));
  r.BoardRefs[0].assign(text(10 + pick(20)));
  r.Affiliations[0].assign(text(pick(20)));
  UploadNotice notice;
  notice.BoardName = "The Ember Vault";
  notice.BoardPhone = "+1 555-010-0142";
  notice.GuestPassword = "WYV";

  fs::create_directories(folder);
  fs::current_path(folder);
  bool created = false;
  pc::CountedString<> name = "QX-JIX.APP";
  for (int visit = 0, visits = 2 + pick(2); visit < visits; ++visit) {
    auto code = static_cast<std::uint8_t>(1 + pick(7));
    r.AnsiSkills = {pick(2) == 1, pick(2) == 1, true};
    r.CodingSkills = {true, pick(2) == 1, false, pick(2) == 1, true};
    r.MusicSkills = {true, false, pick(2) == 1};
    r.WritingTypes[0].assign(text(10));
    r.WritingTypes[1].assign(text(8));
    r.AreaCodes[0] = "555";
    r.AreaCodes[1].assign(std::to_string(200 + pick(700)));
    r.BoardName.assign(text(12));
    r.BoardNumber.assign("555-030-0000");
    r.BoardNup.assign(text(6));
    ApplicationWriter::WriteSection(r, notice, code, created, name);
  }
  r.Notes[0].assign(text(30));
  r.Notes[1].assign(text(20));
  ApplicationWriter::WriteSection(r, notice, ApplicationWriter::kExitGenerator, created, name);
  ApplicationWriter::WriteSection(r, notice, ApplicationWriter::kNotesAndFooter, created, name);
  std::ofstream("run")
      << "version = 1\nref = " << folder.filename().string()
      << "\nended = finished\nexit_code = 0\nstarted = 2026-12-25T04:30:00Z\nfile = QX-JIX.APP\n"
      << "lines = 97\nbytes = " << fs::file_size("QX-JIX.APP") << "\nsections = 3\n"
      << "client_address = 203.0.113.5\nclient_port = " << 1024 + number % 60000
      << "\nhost = boardhost\nterm = xterm-256color\ncolour_mode = truecolor\n";
}

struct Figures {
  double seconds = 1e9;   // the best of the runs
  double cpuSeconds = 0;  // that run's, user and system
  double peakMiB = 0;     // the largest resident set of any run
};

// Runs the shell command with its output thrown away, on the cores given
// (none: any), and waits for it; its time, its CPU and its peak memory.
Figures Measure(const std::string& command, const std::vector<int>& cores) {
  Figures figures;
  for (int i = 0; i < 3; ++i) {
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      if (!cores.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int core : cores) CPU_SET(core, &set);
        ::sched_setaffinity(0, sizeof set, &set);
      }
      std::freopen("/dev/null", "w", stdout);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    if (seconds < figures.seconds) {
      figures.seconds = seconds;
      figures.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    }
    // wait4 gives the largest resident set among the shell and all it waited for.
    figures.peakMiB = std::max(figures.peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  return figures;
}

void Print(const char* what, const Figures& figures, int count, double megabytes) {
  std::printf("  %-30s %8.3f s  cpu %7.3f s  %9.0f files/s %7.1f MB/s  peak %7.1f MiB\n", what,
              figures.seconds, figures.cpuSeconds, count / figures.seconds, megabytes / figures.seconds,
              figures.peakMiB);
}

// The measuring, a process group of its own (with the commands it runs),
// for the parent to stop and then remove the inbox however it ends.
pid_t measurer = 0;
void PassOn(int signal) {
  if (measurer > 0) ::kill(-measurer, signal);
}

int MeasureInbox(int count, const fs::path& inbox) {
  const fs::path back = fs::current_path();
  std::mt19937 random(1);
  std::uintmax_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    // As jixgen names its runs: the start time (one run every 7 s from
    // 2026-12-25), the process and a random part, the host.
    const std::time_t started = 1798156800 + 7 * static_cast<std::time_t>(i);
    std::tm utc{};
    ::gmtime_r(&started, &utc);
    char stamp[32], ref[96];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::snprintf(ref, sizeof ref, "%s.P%dR%08x.boardhost", stamp, 1000 + i, static_cast<unsigned>(random()));
    fs::path folder = inbox / "new" / ref;
    WriteApplication(random, folder, i);
    bytes += fs::file_size(folder / "QX-JIX.APP");
  }
  fs::current_path(back);
  fs::create_directories(inbox / "tmp");
  fs::create_directories(inbox / "cur");

  const std::string reader = std::string("exec ") + JIXGEN_INBOX_BINARY;
  const std::string exporter = reader + " export --format=json " + inbox.string();
  const std::string lister = reader + " list " + inbox.string();
  const std::string floor =
      "cd " + inbox.string() +
      "/new && printf '%s\\0' */*.APP | xargs -0 iconv -f CP437 -t UTF-8 | grep -c Alias:";
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("inbox: %d applications, %.1f MB of application files\n", count, megabytes);

  std::vector<std::vector<int>> placements = {{}};
  if (::sysconf(_SC_NPROCESSORS_ONLN) > 2) placements.push_back({0, 1});
  for (const std::vector<int>& cores : placements) {
    std::printf(cores.empty() ? "on every core (%ld):\n" : "pinned to 2 cores:\n",
                ::sysconf(_SC_NPROCESSORS_ONLN));
    Figures exported = Measure(exporter, cores);
    Figures listed = Measure(lister, cores);
    Figures floored = Measure(floor, cores);
    Print("jixgen-inbox export", exported, count, megabytes);
    Print("jixgen-inbox list", listed, count, megabytes);
    Print("iconv | grep (the floor)", floored, count, megabytes);
    std::printf("  export / floor: %.2fx time, %.2fx CPU (goal: at most 1.0x)\n",
                exported.seconds / floored.seconds, exported.cpuSeconds / floored.cpuSeconds);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts.push_back(10000);
  int status = 0;
  for (int count : counts) {
    char pattern[] = "/tmp/jixgen-inbox-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path inbox = pattern;
    // The measuring runs in a child; this process only waits for it and then
    // removes the inbox, whether it ended, failed or was interrupted.
    std::fflush(stdout);
    measurer = ::fork();
    if (measurer == 0) {
      ::setpgid(0, 0);
      int measured = MeasureInbox(count, inbox);
      std::fflush(stdout);
      ::_exit(measured);
    }
    ::setpgid(measurer, measurer);  // as the child does, whichever runs first
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, PassOn);
    int ended = 0;
    while (::waitpid(measurer, &ended, 0) < 0 && errno == EINTR) {
    }
    if (std::getenv("INBOX_BENCH_KEEP")) {
      std::printf("kept: %s\n", inbox.c_str());
    } else {
      std::error_code ignored;
      fs::remove_all(inbox, ignored);
    }
    if (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0) {
      status = 1;
      break;
    }
  }
  return status;
}
