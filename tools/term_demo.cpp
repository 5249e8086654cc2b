// A small program on the terminal host alone: a screen of every glyph and
// colour, the last key's codes, a palette fade and the cursor shapes. The
// lifecycle tests run it in a pseudo-terminal; it is also a handy way to
// see what a terminal sends for a key.
//
//   q quit   e end with a run-time error   f fade out and in
//   i tall / normal cursor   h hide / show the cursor   Ctrl+C break
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/terminal/terminal_host.h"
#include "pc/frame.h"
#include "pc/machine.h"
#include "pc/program_exit.h"

namespace {

using host::terminal::TerminalHost;

void text(pc::Frame& f, int column, int row, std::string_view s, std::uint8_t attr) {
  for (char c : s) {
    if (column > pc::kColumns) break;
    f.cells[pc::Frame::offset(column, row)] = static_cast<std::uint8_t>(c);
    f.cells[pc::Frame::offset(column, row) + 1] = attr;
    ++column;
  }
}

pc::Frame makeScreen() {
  pc::Frame f;
  pc::setBootPalette(f);
  for (int i = 0; i < pc::kScreenBytes; i += 2) f.cells[i] = ' ', f.cells[i + 1] = 0x17;
  text(f, 3, 2, "jixgen terminal demo", 0x1F);
  for (int b = 0; b < 256; ++b) {
    int column = 9 + (b % 64), row = 4 + b / 64;
    f.cells[pc::Frame::offset(column, row)] = static_cast<std::uint8_t>(b);
    f.cells[pc::Frame::offset(column, row) + 1] = 0x1E;
  }
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 4; ++k) {
      f.cells[pc::Frame::offset(9 + c * 4 + k, 10)] = 0xDB;
      f.cells[pc::Frame::offset(9 + c * 4 + k, 10) + 1] = static_cast<std::uint8_t>(0x10 | c);
    }
  }
  text(f, 9, 12, " blinking ", 0xCE);
  text(f, 3, 20, "q quit  e error  f fade  i insert cursor  h hide cursor  Ctrl+C break", 0x1B);
  text(f, 3, 25, "bottom row", 0x70);
  return f;
}

void showKey(pc::Frame& f, pc::Key k) {
  char line[64];
  std::snprintf(line, sizeof line, "last key: %02X %02X   ", k.ch, k.scan);
  text(f, 3, 15, line, 0x1F);
  f.cursorColumn = 3 + 19;
  f.cursorRow = 15;
}

void fade(TerminalHost& host, pc::Frame& f, bool out) {
  pc::Frame saved = f;
  for (int step = 0; step < 64; ++step) {
    int level = out ? 63 - step : step;
    f.fadeFrom(saved, level);
    host.present(f);
    if (host.breakRequested()) return;
    host.sleepFor(out ? 15 : 20);
  }
}

[[noreturn]] void breakOut() { throw pc::ProgramExit{255, pc::ExitKind::Break, "^C\r\n", ""}; }

void run(TerminalHost& host) {
  pc::Frame f = makeScreen();
  showKey(f, pc::Key{});
  for (;;) {
    host.present(f);
    pc::Key k = host.waitKey();
    if (host.breakRequested()) breakOut();
    showKey(f, k);
    switch (k.ch) {
      case 'q':
        throw pc::ProgramExit{0, pc::ExitKind::Normal, "", ""};
      case 'e':
        throw pc::ProgramExit{101, pc::ExitKind::RuntimeError, "Runtime error 101 at 0000:0000.\r\n", ""};
      case 'f': {
        pc::Frame bright = f;
        fade(host, f, true);
        fade(host, f, false);
        f.dac = bright.dac;
        break;
      }
      case 'i':
        f.cursorStart = f.cursorStart == 3 ? 6 : 3;
        break;
      case 'h':
        f.cursorStart = f.cursorStart & 0x20 ? 6 : 0x20;
        break;
      default:
        break;
    }
    if (host.breakRequested()) breakOut();
  }
}

void writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main() {
  std::string error;
  auto host = TerminalHost::open(error);
  if (!host) {
    std::fprintf(stderr, "term_demo: %s\n", error.c_str());
    return 1;
  }
  try {
    run(*host);
  } catch (const pc::ProgramExit& e) {
    host->close();
    if (!(e.kind == pc::ExitKind::Break && host->hungUp())) {
      writeAll(1, host::terminal::TerminalHost::forTerminal(1, e.stdoutText));
      writeAll(2, host::terminal::TerminalHost::forTerminal(2, e.stderrText));
    }
    return e.code;
  }
  return 0;
}
