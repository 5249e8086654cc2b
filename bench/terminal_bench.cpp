// Figures for the terminal host, printed on this machine:
//   bytes for one screen change (fade-out, new image, fade-in) in each
//   colour mode, against repainting every cell of every frame;
//   bytes for one keystroke in a text field;
//   wall time of a fade-out and a fade-in against 0.96 s and 1.28 s;
//   CPU used per second while a check list waits for a key;
//   time from start to the first frame, and peak memory, of a program on
//   the host.
#include <poll.h>
#include <pty.h>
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
#include <string>
#include <thread>
#include <vector>

#include "art/art.h"
#include "host/terminal/colour_mode.h"
#include "host/terminal/renderer.h"
#include "host/terminal/terminal_host.h"
#include "pc/machine.h"

namespace {

using namespace host::terminal;
using Clock = std::chrono::steady_clock;

pc::Frame imageFrame(const pc::ScreenImage& image) {
  pc::Frame f;
  pc::SetBootPalette(f);
  std::copy(image.begin(), image.end(), f.cells.begin());
  f.cursorStart = 0x20;
  return f;
}

void setLevel(pc::Frame& f, const pc::Frame& saved, int level) {
  for (int i = 0; i < 64; ++i) {
    f.dac[i] = {static_cast<std::uint8_t>(saved.dac[i].r * level / 63),
                static_cast<std::uint8_t>(saved.dac[i].g * level / 63),
                static_cast<std::uint8_t>(saved.dac[i].b * level / 63)};
  }
}

// The frames a screen change presents: 64 fade-out steps of the old image,
// then the new image with 64 fade-in steps.
std::vector<pc::Frame> screenChange() {
  std::vector<pc::Frame> frames;
  pc::Frame from = imageFrame(art::TitleImage), to = imageFrame(art::RoleMenuImage);
  pc::Frame f = from;
  for (int level = 63; level >= 0; --level) setLevel(f, from, level), frames.push_back(f);
  f = to;
  for (int level = 0; level <= 63; ++level) setLevel(f, to, level), frames.push_back(f);
  return frames;
}

void bytesPerScreenChange() {
  std::printf("Screen change (title fades out, role menu fades in, 128 frames):\n");
  std::vector<pc::Frame> frames = screenChange();
  for (ColourMode mode : {ColourMode::Truecolor, ColourMode::Palette256, ColourMode::Ansi16}) {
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
    std::printf("  %-9s %9zu bytes; repainting every cell %9zu bytes; ratio %.3f\n",
                std::string(colourModeName(mode)).c_str(), changed, everything,
                static_cast<double>(changed) / static_cast<double>(everything));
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
  for (ColourMode mode : {ColourMode::Truecolor, ColourMode::Palette256, ColourMode::Ansi16}) {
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
struct DrainedPty {
  int master = -1, slave = -1;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> bytes{0};
  std::thread reader;
  DrainedPty() {
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    openpty(&master, &slave, nullptr, nullptr, &ws);
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
          ssize_t n = read(master, buf, sizeof buf);
          if (n > 0) bytes += static_cast<std::size_t>(n);
        }
      }
    });
  }
  ~DrainedPty() {
    stop = true;
    reader.join();
    close(master);
    close(slave);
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
  o.inputFd = o.outputFd = pty.slave;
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
      setLevel(f, image, level);
      host->present(f);
      host->sleepFor(15);
    }
    auto t1 = Clock::now();
    for (int level = 0; level <= 63; ++level) {
      setLevel(f, image, level);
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

// Runs the demo program in a pseudo-terminal: time to its first frame,
// and its peak memory after a fade.
void demoFigures() {
  std::vector<double> startups;
  long peakKb = 0;
  for (int run = 0; run < 21; ++run) {
    winsize ws{};
    ws.ws_col = 100, ws.ws_row = 30;
    int master = -1;
    auto t0 = Clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      execl(TERM_DEMO_BINARY, TERM_DEMO_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string output;
    char buf[65536];
    bool fading = run == 0;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<std::size_t>(n));
      if (output.find("\x1b[?2026l") != std::string::npos) break;
    }
    startups.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (fading) {
      [[maybe_unused]] ssize_t w = write(master, "f", 1);
      auto until = Clock::now() + std::chrono::milliseconds(2600);
      while (Clock::now() < until) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && read(master, buf, sizeof buf) <= 0) break;
      }
    }
    [[maybe_unused]] ssize_t w = write(master, "q", 1);
    for (;;) {  // read to the end so the program never blocks on a full terminal
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0 || read(master, buf, sizeof buf) <= 0) break;
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    close(master);
    if (fading) peakKb = u.ru_maxrss;
  }
  std::sort(startups.begin(), startups.end());
  std::printf("Start to first frame (demo program, 21 runs): median %.2f ms, worst %.2f ms\n",
              startups[startups.size() / 2], startups.back());
  std::printf("Peak resident memory of the demo after a fade: %.2f MB\n", static_cast<double>(peakKb) / 1024);
}

}  // namespace

int main() {
  bytesPerScreenChange();
  bytesPerKeystroke();
  hostTimings();
  demoFigures();
  return 0;
}
