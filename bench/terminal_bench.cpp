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
//   bytes for a whole run in each mode against a greedy encoding of the
//   same screens (byte_floor.h);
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
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "art/art.h"
#ifdef JIXGEN_BYTE_FLOOR
#include "byte_floor.h"
#endif
#include "host/terminal/terminal_host.h"
#include "host/vt/colour_mode.h"
#include "host/vt/renderer.h"
#include "pc/machine.h"
#include "support/pty.h"

namespace {

using namespace host::terminal;
using namespace host::vt;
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

// A terminal answers each DA1 request once it has come through, however
// the reads split it.
struct Da1Answerer {
  std::string carried;  // the start of a request at the end of the last read
  void operator()(int master, std::string_view read) {
    std::string seen = carried;
    seen += read;
    std::string_view rest = seen;
    for (std::size_t at; (at = rest.find("\x1b[c")) != std::string_view::npos; rest.remove_prefix(at + 3)) {
      [[maybe_unused]] ssize_t w = write(master, "\x1b[?62c", 6);
    }
    carried.clear();
    for (std::string_view start : {"\x1b[", "\x1b"}) {
      if (rest.ends_with(start)) {
        carried = start;
        break;
      }
    }
  }
};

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
    Da1Answerer answerDa1;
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

// A link to a distant terminal: what the program writes is carried at
// bytesPerSecond, and each answer comes back delayedMs after its request
// went through (the round trip, all on the way back). The answer to the
// first request, the question for the colours, brings the colours too.
struct DistantLink {
  terminal_test::Pty pty{80, 25};
  double bytesPerSecond;
  std::chrono::milliseconds delay;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<std::pair<Clock::time_point, std::string>> reads;  // what came, when
  std::thread reader;

  DistantLink(double rate, int delayMs) : bytesPerSecond(rate), delay(delayMs) {
    reader = std::thread([this] { run(); });
  }
  ~DistantLink() {
    stop = true;
    reader.join();
  }
  void run() {
    std::deque<Clock::time_point> due;
    bool first = true;
    std::string tail;
    char buf[4096];
    while (!stop) {
      while (!due.empty() && due.front() <= Clock::now()) {
        std::string answer = "\x1b[?62;22c";
        if (first) {
          std::string colours;
          for (int i = 0; i < 16; ++i) colours += "\x1b]4;" + std::to_string(i) + ";rgb:8080/8080/8080\x1b\\";
          answer = colours + answer;
          first = false;
        }
        [[maybe_unused]] ssize_t w = write(pty.master(), answer.data(), answer.size());
        due.pop_front();
      }
      pollfd p{pty.master(), POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      ssize_t n = read(pty.master(), buf, sizeof buf);
      if (n <= 0) break;
      std::string_view got(buf, static_cast<std::size_t>(n));
      // The link takes its time for the bytes, then they have arrived.
      std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(n) / bytesPerSecond));
      const auto now = Clock::now();
      std::string seen = tail + std::string(got);
      for (std::size_t at = 0; (at = seen.find("\x1b[c", at)) != std::string::npos; at += 3) {
        if (at + 3 > tail.size()) due.push_back(now + delay);
      }
      tail = seen.substr(seen.size() > 2 ? seen.size() - 2 : 0);
      std::lock_guard<std::mutex> hold(lock);
      reads.emplace_back(now, std::string(got));
    }
  }
  // Frames (in palette mode each fade step sets the terminal's colours
  // once) and bytes that arrived after t0, and when the last byte did.
  struct Seen {
    int frames = 0;
    std::size_t bytes = 0;
    Clock::time_point last{};
    std::vector<Clock::time_point> found;
  };
  Seen since(Clock::time_point t0, std::string_view look = {}) {
    std::lock_guard<std::mutex> hold(lock);
    Seen s;
    for (const auto& [when, bytes] : reads) {
      if (when < t0) continue;
      s.bytes += bytes.size();
      s.last = when;
      for (std::size_t at = 0; (at = bytes.find("\x1b]4;", at)) != std::string::npos; ++at) ++s.frames;
      if (!look.empty() && bytes.find(look) != std::string::npos) s.found.push_back(when);
    }
    return s;
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A screen change and a word typed through a distant link, in palette mode
// once the terminal's late answers make it so.
void overADistantLink(double rate, int delayMs) {
  DistantLink link(rate, delayMs);
  TerminalHost::Options o;
  o.inputFd = o.outputFd = link.pty.slave();
  o.term = "xterm-256color";
  std::string error;
  auto host = TerminalHost::open(error, o);
  if (!host) {
    std::printf("cannot open the host: %s\n", error.c_str());
    return;
  }
  const auto opened = Clock::now();
  host->present(imageFrame(art::TitleImage));
  double toPalette = -1;
  while (seconds(Clock::now() - opened) < 3 && toPalette < 0) {
    host->waitKeyFor(5);
    if (host->colourMode() == ColourMode::TerminalPalette) toPalette = seconds(Clock::now() - opened);
  }
  host->waitKeyFor(1500);  // the title whole on the terminal
  std::vector<pc::Frame> frames = screenChange();
  const auto t0 = Clock::now();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    host->present(frames[i]);
    host->sleepFor(i < 64 ? 15 : 20);
  }
  host->waitKeyFor(static_cast<std::uint32_t>(1500 + 4 * delayMs));  // the link carries what is left
  DistantLink::Seen change = link.since(t0);
  const double last = seconds(change.last - t0);

  // A word typed into a field, a key every 120 ms: from the key to its echo.
  pc::Frame f = frames.back();
  f.cursorStart = 6, f.cursorColumn = 20, f.cursorRow = 10;
  host->present(f);
  host->waitKeyFor(static_cast<std::uint32_t>(200 + 2 * delayMs));
  std::vector<double> echoes;
  std::atomic<bool> typing{true};
  std::vector<Clock::time_point> typed;
  std::thread typist([&] {
    for (int k = 0; k < 40; ++k) {
      typed.push_back(Clock::now());
      char key = static_cast<char>('a' + k % 26);
      [[maybe_unused]] ssize_t w = write(link.pty.master(), &key, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    typing = false;
  });
  std::vector<std::pair<Clock::time_point, char>> shownAt;
  for (int k = 0; k < 40; ++k) {
    pc::Key key = host->waitKey();
    f.cells[pc::Frame::offset(20 + k % 40, 10)] = key.ch;
    f.cells[pc::Frame::offset(20 + k % 40, 10) + 1] = 0x0F;
    f.cursorColumn = 21 + k % 40;
    host->present(f);
  }
  typist.join();
  host->waitKeyFor(static_cast<std::uint32_t>(300 + 2 * delayMs));
  for (int k = 0; k < 40; ++k) {
    // The echo of key k is the first read after it was typed that holds
    // its letter at its column.
    char letter = static_cast<char>('a' + k % 26);
    DistantLink::Seen s = link.since(typed[k], std::string(1, letter));
    if (!s.found.empty())
      echoes.push_back(std::chrono::duration<double, std::milli>(s.found.front() - typed[k]).count());
  }
  const bool palette = host->colourMode() == ColourMode::TerminalPalette;
  host->close();
  std::printf(
      "  %6.0f KB/s, round trip %3d ms: %s%s; fade frames shown %3d of 128; final screen %.3f s (%+.1f %% of "
      "2.24 s); echo median %.1f ms, p99 %.1f ms; %zu bytes a screen change\n",
      rate / 1000, delayMs, palette ? "palette mode after " : "no palette mode",
      palette ? (std::to_string(static_cast<int>(toPalette * 1000)) + " ms").c_str() : "",
      std::min(change.frames, 128), last, (last / 2.24 - 1) * 100, percentile(echoes, 0.5),
      percentile(echoes, 0.99), change.bytes);
}

void distantLinks() {
  std::printf(
      "Distant links (answers a round trip late; goals at 1 MB/s: >= 120 frames, final screen <= 2.285 s, "
      "echo "
      "median <= 1 ms; at 16 KB/s final screen <= 2.307 s; palette mode at 300 ms with < 40,000 bytes):\n");
  for (int delay : {0, 50, 150, 300}) overADistantLink(1'000'000, delay);
  overADistantLink(16'000, 0);
}

// jixgen in a pseudo-terminal that answers DA1 (or nothing) at once: from
// exec to its first frame.
struct Started {
  terminal_test::Pty pty{80, 25};
  pid_t pid = -1;
  double firstFrameMs = -1;
  std::string output;
  Da1Answerer answerDa1;
  char dir[64] = "/tmp/jixgen-bench-XXXXXX";
  Started(const char* binary, bool answers, std::string_view firstFrame) {
    if (!mkdtemp(dir)) return;
    const std::string config = std::string(dir) + "/jixgen.conf";
    if (std::FILE* f = std::fopen(config.c_str(), "w")) std::fclose(f);
    const auto t0 = Clock::now();
    pid = pty.spawn([&] {
      if (chdir(dir) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("COLORTERM");
      setenv("JIXGEN_CONFIG", config.c_str(), 1);
      execl(binary, binary, static_cast<char*>(nullptr));
    });
    const int master = pty.master();
    while (output.find(firstFrame) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<std::size_t>(n));
      if (answers) answerDa1(master, std::string_view(buf, static_cast<std::size_t>(n)));
    }
    firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  // Reads (answering as before) for the time given.
  void readFor(double forSeconds, bool answers) {
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(forSeconds));
    char buf[65536];
    while (Clock::now() < until) {
      pollfd p{pty.master(), POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      ssize_t n = read(pty.master(), buf, sizeof buf);
      if (n <= 0) return;
      if (answers) answerDa1(pty.master(), std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }
  // Types Ctrl+C and reads on until the process is gone: how long that took.
  double interruptMs(long* peakKb = nullptr) {
    const auto t0 = Clock::now();
    [[maybe_unused]] ssize_t w = write(pty.master(), "\x03", 1);
    rusage u{};
    pty.waitExit(10000, &u);
    if (peakKb) *peakKb = u.ru_maxrss;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  ~Started() { std::filesystem::remove_all(dir); }
};

// Start-up, exit and memory of jixgen itself, against an ncurses hello in
// the same run.
void startExitAndMemory() {
  std::vector<double> jixgenStart, cursesStart, silentExit;
  // Peaks in KB. Where the libraries land moves which pages the kernel
  // maps around the ones used, so a run's peak varies by 10 % or more.
  std::vector<double> jixgenPeak, cursesPeak;
  for (int run = 0; run < 21; ++run) {
    {
      Started j(JIXGEN_BINARY, true, "\x1b[2J");
      jixgenStart.push_back(j.firstFrameMs);
      j.readFor(0.3, true);
      long peak = 0;
      j.interruptMs(&peak);
      jixgenPeak.push_back(static_cast<double>(peak));
    }
    {
      Started c(NCURSES_HELLO_BINARY, false, "hello");
      cursesStart.push_back(c.firstFrameMs);
      long peak = 0;
      [[maybe_unused]] ssize_t w = write(c.pty.master(), "q", 1);
      rusage u{};
      c.pty.waitExit(10000, &u);
      peak = u.ru_maxrss;
      cursesPeak.push_back(static_cast<double>(peak));
    }
  }
  for (int run = 0; run < 11; ++run) {
    // A terminal that answers nothing, past the time an answer could be waited for.
    Started j(JIXGEN_BINARY, false, "\x1b[2J");
    j.readFor(1.2, false);
    silentExit.push_back(j.interruptMs());
  }
  const double js = percentile(jixgenStart, 0.5), cs = percentile(cursesStart, 0.5);
  std::printf(
      "Start to first frame (21 runs each): jixgen median %.2f ms, ncurses hello %.2f ms (%.2fx; goal <= "
      "1.0x)\n",
      js, cs, js / cs);
  const double jp = percentile(jixgenPeak, 1.0), cp = percentile(cursesPeak, 1.0);
  std::printf(
      "Peak resident memory, the worst of 21 runs (median): jixgen on its title %.2f MB (%.2f), ncurses "
      "hello "
      "%.2f MB (%.2f) (%.2fx; goal <= 1.0x)\n",
      jp / 1024, percentile(jixgenPeak, 0.5) / 1024, cp / 1024, percentile(cursesPeak, 0.5) / 1024, jp / cp);
  std::printf("Exit on a terminal that answers nothing: median %.2f ms, worst %.2f ms (goal <= 5 ms)\n",
              percentile(silentExit, 0.5), percentile(silentExit, 1.0));
}

// Ctrl+C during a fade over a 150 KB/s link, in 100 runs: from the key to
// the process gone.
void interruptsDuringFades() {
  std::vector<double> gone;
  const int runs = std::getenv("BENCH_RUNS") ? std::atoi(std::getenv("BENCH_RUNS")) : 100;
  for (int run = 0; run < runs; ++run) {
    terminal_test::Pty pty{80, 25};
    char dir[64] = "/tmp/jixgen-bench-XXXXXX";
    if (!mkdtemp(dir)) return;
    std::atomic<bool> stop{false};
    std::atomic<bool> framed{false};
    std::thread reader([&] {
      char buf[4096];
      Da1Answerer answerDa1;
      while (!stop) {
        pollfd p{pty.master(), POLLIN, 0};
        if (poll(&p, 1, 2) <= 0) continue;
        ssize_t n = read(pty.master(), buf, sizeof buf);
        if (n <= 0) break;
        std::string_view got(buf, static_cast<std::size_t>(n));
        if (got.find("\x1b[2J") != std::string_view::npos) framed = true;
        answerDa1(pty.master(), got);
        std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(n) / 150'000.0));
      }
    });
    const std::string config = std::string(dir) + "/jixgen.conf";
    if (std::FILE* f = std::fopen(config.c_str(), "w")) std::fclose(f);
    pty.spawn([&] {
      if (chdir(dir) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      setenv("JIXGEN_CONFIG", config.c_str(), 1);
      execl(JIXGEN_BINARY, JIXGEN_BINARY, static_cast<char*>(nullptr));
    });
    while (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Somewhere in the title's fade-in.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + 7 * (run % 40)));
    const auto t0 = Clock::now();
    [[maybe_unused]] ssize_t w = write(pty.master(), "\x03", 1);
    int status = 0;
    while (waitpid(pty.pid(), &status, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    gone.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    stop = true;
    reader.join();
    std::filesystem::remove_all(dir);
  }
  const auto within = std::count_if(gone.begin(), gone.end(), [](double ms) { return ms <= 20; });
  std::printf(
      "Ctrl+C during the title's fade over 150 KB/s, truecolor: gone in median %.1f ms, worst %.1f ms; %ld "
      "of %d "
      "within 20 ms\n",
      percentile(gone, 0.5), percentile(gone, 1.0), static_cast<long>(within), runs);
}

}  // namespace

// With names given, only those parts run: bytes, floor, links, distant, host,
// pace0, paste, start, interrupt.
int main(int argc, char** argv) {
  auto wanted = [&](const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], name) == 0) return true;
    }
    return false;
  };
  // First, while this process is small: its own size and the time to fork
  // it count in the start-up figures of both programs.
  if (wanted("start")) startExitAndMemory();
  if (wanted("bytes")) bytesPerScreenChange(), bytesPerKeystroke();
#ifdef JIXGEN_BYTE_FLOOR
  if (wanted("floor")) byte_floor::print();
#endif
  if (wanted("links")) screenChangesOverLinks();
  if (wanted("host")) hostTimings();
  if (wanted("pace0")) titleScreenAtPaceZero();
  if (wanted("paste")) pasteIntoAFullField();
  if (wanted("distant")) distantLinks();
  if (wanted("interrupt")) interruptsDuringFades();
  return 0;
}
