// Figures for the terminal host, printed on this machine:
//   bytes for one screen change (fade-out, new image, fade-in) in each
//   colour mode, against repainting every cell of every frame, and against
//   the 581,764 bytes truecolor took before palette mode and blank hidden
//   cells;
//   wall time of a screen change through readers of 1 MB/s, 150 KB/s and
//   64 KB/s, against 2.24 s;
//   CPU of jixgen on the title screen at pace 0, and for a paste of 256 KB
//   and 1 MB into its full initials field;
//   bytes for one keystroke in a text field;
//   wall time of a fade-out and a fade-in against 0.96 s and 1.28 s;
//   CPU used per second while a check list waits for a key;
//   time from start to the first frame, and peak memory, of a program on
//   the host.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "art/art.h"
#include "host/terminal/terminal_host.h"
#include "host/vt/colour_mode.h"
#include "host/vt/renderer.h"
#include "pc/machine.h"
#include "support/pty.h"

namespace {

using namespace host::terminal;
using Clock = std::chrono::steady_clock;

pc::Frame imageFrame(const pc::ScreenImage& image) {
  pc::Frame f;
  pc::setBootPalette(f);
  std::copy(image.begin(), image.end(), f.cells.begin());
  f.cursorStart = 0x20;
  return f;
}

// The frames a screen change presents: 64 fade-out steps of the old image,
// then the new image with 64 fade-in steps.
std::vector<pc::Frame> screenChange() {
  std::vector<pc::Frame> frames;
  pc::Frame from = imageFrame(art::TitleImage), to = imageFrame(art::RoleMenuImage);
  pc::Frame f = from;
  for (int level = 63; level >= 0; --level) f.fadeFrom(from, level), frames.push_back(f);
  f = to;
  for (int level = 0; level <= 63; ++level) f.fadeFrom(to, level), frames.push_back(f);
  return frames;
}

constexpr ColourMode kModes[] = {ColourMode::TerminalPalette, ColourMode::Truecolor, ColourMode::Palette256,
                                 ColourMode::Ansi16};

void bytesPerScreenChange() {
  std::printf("Screen change (title fades out, role menu fades in, 128 frames):\n");
  std::vector<pc::Frame> frames = screenChange();
  for (ColourMode mode : kModes) {
    Renderer diffing(mode, false), repainting(mode, false);
    std::string out;
    diffing.render(imageFrame(art::TitleImage), out);  // what is on screen before
    std::size_t changed = 0, everything = 0;
    for (const pc::Frame& f : frames) {
      out.clear();
      diffing.render(f, out);
      changed += out.size();
      out.clear();
      repainting.invalidate();
      repainting.render(f, out);
      everything += out.size();
    }
    std::printf(
        "  %-9s %9zu bytes; repainting every cell %9zu bytes; ratio %.3f; %.4f of truecolor's 581,764\n",
        std::string(colourModeName(mode)).c_str(), changed, everything,
        static_cast<double>(changed) / static_cast<double>(everything),
        static_cast<double>(changed) / 581764.0);
  }
}

void bytesPerKeystroke() {
  // A 40-wide field, white on black, with the tall insert cursor in it.
  pc::Frame f = imageFrame(art::DetailsImage);
  for (int c = 20; c < 60; ++c) {
    f.cells[pc::Frame::offset(c, 10)] = ' ';
    f.cells[pc::Frame::offset(c, 10) + 1] = 0x0F;
  }
  f.cursorStart = 3, f.cursorColumn = 20, f.cursorRow = 10;
  std::printf("Keystroke in a text field (one character typed, cursor moves on):\n");
  for (ColourMode mode : kModes) {
    Renderer r(mode, false);
    std::string out;
    r.render(f, out);
    std::size_t worst = 0, total = 0;
    const char* word = "applicant";
    pc::Frame g = f;
    for (int i = 0; word[i]; ++i) {
      g.cells[pc::Frame::offset(20 + i, 10)] = static_cast<std::uint8_t>(word[i]);
      g.cursorColumn = 21 + i;
      out.clear();
      r.render(g, out);
      worst = std::max(worst, out.size());
      total += out.size();
    }
    std::printf("  %-9s at most %zu bytes, %.1f on average\n", std::string(colourModeName(mode)).c_str(),
                worst, static_cast<double>(total) / 9.0);
  }
}

// A pseudo-terminal whose output a thread reads and throws away.
struct DrainedPty : terminal_test::Pty {
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> bytes{0};
  std::thread reader;
  DrainedPty() {
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        pollfd p{master(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
          ssize_t n = read(master(), buf, sizeof buf);
          if (n > 0) bytes += static_cast<std::size_t>(n);
        }
      }
    });
  }
  ~DrainedPty() {
    stop = true;
    reader.join();
  }
};

double cpuSecondsOfThisThread() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void hostTimings() {
  DrainedPty pty;
  TerminalHost::Options o;
  o.inputFd = o.outputFd = pty.slave();
  o.term = "xterm-256color";
  o.colorterm = "truecolor";
  std::string error;
  auto host = TerminalHost::open(error, o);
  if (!host) {
    std::printf("cannot open the host: %s\n", error.c_str());
    return;
  }
  pc::Frame image = imageFrame(art::TitleImage), f = image;
  host->present(f);
  std::printf("Fades on the host (truecolor, output drained by a reader):\n");
  for (int run = 0; run < 3; ++run) {
    auto t0 = Clock::now();
    for (int level = 63; level >= 0; --level) {
      f.fadeFrom(image, level);
      host->present(f);
      host->sleepFor(15);
    }
    auto t1 = Clock::now();
    for (int level = 0; level <= 63; ++level) {
      f.fadeFrom(image, level);
      host->present(f);
      host->sleepFor(20);
    }
    auto t2 = Clock::now();
    double out = std::chrono::duration<double>(t1 - t0).count();
    double in = std::chrono::duration<double>(t2 - t1).count();
    std::printf("  fade-out %.4f s (%+.2f %% of 0.96 s), fade-in %.4f s (%+.2f %% of 1.28 s)\n", out,
                (out / 0.96 - 1) * 100, in, (in / 1.28 - 1) * 100);
  }

  // A check list between keys: KeyWaiting again and again, nothing drawn.
  const double seconds = 3.0;
  double cpu0 = cpuSecondsOfThisThread();
  auto start = Clock::now();
  long polls = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    host->keyAvailable();
    ++polls;
  }
  double cpu = cpuSecondsOfThisThread() - cpu0;
  std::printf("Idle polling: %.3f %% of a core (%ld polls in %.0f s)\n", cpu / seconds * 100, polls, seconds);
  host->close();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A terminal answers each DA1 request once it has come through.
void answerDa1(int master, std::string_view seen) {
  for (std::size_t at; (at = seen.find("\x1b[c")) != std::string_view::npos; seen.remove_prefix(at + 3)) {
    [[maybe_unused]] ssize_t w = write(master, "\x1b[?62c", 7);
  }
}

// Reads what the program wrote (answering as a terminal does); false at its end.
bool readAnswering(int master, int timeoutMs, std::string* output = nullptr) {
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return timeoutMs < 1000;
  char buf[65536];
  ssize_t n = read(master, buf, sizeof buf);
  if (n <= 0) return false;
  answerDa1(master, std::string_view(buf, static_cast<std::size_t>(n)));
  if (output) output->append(buf, static_cast<std::size_t>(n));
  return true;
}

// A screen change through a pseudo-terminal whose reader takes at most
// bytesPerSecond: how long the program took, and when the last frame was
// complete on the terminal.
void screenChangeOverLink(ColourMode mode, double bytesPerSecond, bool answersDa1) {
  terminal_test::Pty pty(80, 25);
  const int master = pty.master(), slave = pty.slave();
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> lastByteNs{0};
  std::thread reader([&] {
    char buf[4096];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      lastByteNs = Clock::now().time_since_epoch().count();
      if (answersDa1) answerDa1(master, std::string_view(buf, static_cast<std::size_t>(n)));
      std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(n) / bytesPerSecond));
    }
  });
  TerminalHost::Options o;
  o.inputFd = o.outputFd = slave;
  o.term = "xterm-256color";
  o.colorterm = "truecolor";
  o.palette = mode == ColourMode::TerminalPalette ? TerminalHost::Palette::On : TerminalHost::Palette::Auto;
  std::string error;
  auto host = TerminalHost::open(error, o);
  if (host) {
    std::vector<pc::Frame> frames = screenChange();
    host->present(imageFrame(art::TitleImage));
    host->sleepFor(3000);  // the first picture is on the terminal
    // The bytes of the last frame, for the time the link needs for it.
    Renderer r(mode, false);
    std::string out;
    r.render(frames[frames.size() - 2], out);
    out.clear();
    r.render(frames.back(), out);
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      host->present(frames[i]);
      host->sleepFor(i < 64 ? 15 : 20);
    }
    double program = seconds(Clock::now() - t0);
    host->sleepFor(4000);  // the link carries what is left
    double last = seconds(Clock::duration(lastByteNs.load())) - seconds(t0.time_since_epoch());
    double allowed = 2.24 * 1.02 + static_cast<double>(out.size()) / bytesPerSecond;
    std::printf(
        "  %-9s %-6s %5.0f KB/s: program %.3f s, last frame on the terminal %.3f s (%+.1f %%; allowed %.3f "
        "s)\n",
        std::string(colourModeName(mode)).c_str(), answersDa1 ? "DA1" : "silent", bytesPerSecond / 1000,
        program, last, (last / 2.24 - 1) * 100, allowed);
    host->close();
  }
  stop = true;
  reader.join();
}

void screenChangesOverLinks() {
  std::printf("Screen change through slow links (2.24 s on the program's clock):\n");
  // Palette mode with a terminal that answers; truecolor with one that
  // answers DA1 (each frame waits for the answer to the one before) and
  // with one that answers nothing.
  for (auto [mode, answers] :
       {std::pair{ColourMode::TerminalPalette, true}, std::pair{ColourMode::Truecolor, true},
        std::pair{ColourMode::Truecolor, false}}) {
    for (double rate : {1'000'000.0, 150'000.0, 64'000.0}) screenChangeOverLink(mode, rate, answers);
  }
}

// CPU seconds a process has used so far.
double cpuOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buf[1024];
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  if (p) std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// jixgen in a pseudo-terminal whose output is read and dropped.
struct Jixgen {
  terminal_test::Pty pty{80, 25};
  pid_t pid = -1;
  int master = pty.master();
  char dir[64] = "/tmp/jixgen-bench-XXXXXX";
  explicit Jixgen(int pace) {
    if (!mkdtemp(dir)) return;
    std::string config = std::string(dir) + "/jixgen.conf";
    if (std::FILE* f = std::fopen(config.c_str(), "w")) {
      std::fprintf(f, "pace = %d\n", pace);
      std::fclose(f);
    }
    pid = pty.spawn([&] {
      if (chdir(dir) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      setenv("JIXGEN_CONFIG", config.c_str(), 1);
      execl(JIXGEN_BINARY, JIXGEN_BINARY, static_cast<char*>(nullptr));
    });
  }
  // Reads for the given time.
  void drain(double forSeconds) {
    auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(forSeconds));
    char buf[65536];
    while (Clock::now() < until) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0) return;
    }
  }
  // Types text while reading what comes back.
  void type(const std::string& text) {
    std::size_t done = 0;
    char buf[65536];
    while (done < text.size()) {
      pollfd p[1] = {{master, POLLIN | POLLOUT, 0}};
      if (poll(p, 1, 100) <= 0) continue;
      if (p[0].revents & POLLIN) {
        if (read(master, buf, sizeof buf) <= 0) return;
      }
      if (p[0].revents & POLLOUT) {
        ssize_t n = write(master, text.data() + done, std::min<std::size_t>(text.size() - done, 4096));
        if (n > 0) done += static_cast<std::size_t>(n);
      }
    }
  }
  // Reads until the program has used no CPU for a while.
  void settle() {
    double before = -1, now = cpuOf(pid);
    while (now != before) {
      drain(0.5);
      before = now;
      now = cpuOf(pid);
    }
  }
  ~Jixgen() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      drain(0.5);
      pty.waitExit(10000);
    }
    std::filesystem::remove_all(dir);
  }
};

void titleScreenAtPaceZero() {
  Jixgen j(0);
  j.drain(2.0);  // the fade and the first marquee steps
  const double span = 3.0;
  double cpu0 = cpuOf(j.pid);
  j.drain(span);
  std::printf("Title screen at pace 0: %.2f %% of a core (target under 5 %%)\n",
              (cpuOf(j.pid) - cpu0) / span * 100);
}

void pasteIntoAFullField() {
  for (std::size_t size : {std::size_t{256} * 1024, std::size_t{1024} * 1024}) {
    Jixgen j(100);
    j.drain(3.5);
    j.type("x");  // ends the marquee
    j.drain(1.0);
    j.type("abc");  // fills the three-letter field
    j.settle();
    double cpu0 = cpuOf(j.pid);
    auto t0 = Clock::now();
    j.type("\x1b[200~" + std::string(size, 'q') + "\x1b[201~");
    j.settle();
    std::printf(
        "Paste of %4zu KB into a full field: %.3f s of CPU (target under 0.3 s for 1 MB), %.2f s wall\n",
        size / 1024, cpuOf(j.pid) - cpu0, seconds(Clock::now() - t0) - 0.5);
  }
}

// Runs the demo program in a pseudo-terminal: time to its first frame,
// and its peak memory after a fade.
void demoFigures() {
  std::vector<double> startups;
  long peakKb = 0;
  for (int run = 0; run < 21; ++run) {
    auto t0 = Clock::now();
    terminal_test::Pty pty(100, 30);
    const int master = pty.master();
    pty.spawn([] {
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      execl(TERM_DEMO_BINARY, TERM_DEMO_BINARY, static_cast<char*>(nullptr));
    });
    std::string output;
    bool fading = run == 0;
    while (readAnswering(master, 5000, &output) && output.find("\x1b[?2026l") == std::string::npos) {
    }
    startups.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (fading) {
      [[maybe_unused]] ssize_t w = write(master, "f", 1);
      auto until = Clock::now() + std::chrono::milliseconds(2600);
      while (Clock::now() < until && readAnswering(master, 50)) {
      }
    }
    [[maybe_unused]] ssize_t w = write(master, "q", 1);
    while (readAnswering(master, 2000)) {  // to the end, so the program never blocks on a full terminal
    }
    rusage u{};
    pty.waitExit(10000, &u);
    if (fading) peakKb = u.ru_maxrss;
  }
  std::sort(startups.begin(), startups.end());
  std::printf("Start to first frame (demo program, 21 runs): median %.2f ms, worst %.2f ms\n",
              startups[startups.size() / 2], startups.back());
  std::printf("Peak resident memory of the demo after a fade: %.2f MB\n", static_cast<double>(peakKb) / 1024);
}

}  // namespace

// With names given, only those parts run: bytes, links, host, pace0, paste, demo.
int main(int argc, char** argv) {
  auto wanted = [&](const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], name) == 0) return true;
    }
    return false;
  };
  if (wanted("bytes")) bytesPerScreenChange(), bytesPerKeystroke();
  if (wanted("links")) screenChangesOverLinks();
  if (wanted("host")) hostTimings();
  if (wanted("pace0")) titleScreenAtPaceZero();
  if (wanted("paste")) pasteIntoAFullField();
  if (wanted("demo")) demoFigures();
  return 0;
}
