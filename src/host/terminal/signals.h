// The process's signals while the terminal is taken. Handlers only set
// flags and write a byte to a self-pipe, so the host sees them in its
// poll; the fatal ones, and every other signal whose default ends the
// process and that nobody else handles (SIGUSR1, SIGALRM, SIGPIPE from
// another process, the real-time ones...), give the terminal back with one
// prepared write and die as they would have.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "host/vt/palette_probe.h"

namespace host::terminal::signals {

// Room for what gives the terminal back at a signal: the modes (some 60
// bytes, the code page 437 ones included) and the colours the terminal
// answered, at the longest the probe keeps them.
constexpr std::size_t kExitBytesCapacity = vt::PaletteProbe::kLongestRestore + 256;

// Events the handlers noted since the last take().
enum Event : unsigned { kResize = 1, kSuspend = 2, kContinue = 4 };

struct Terminal {
  int inputFd = 0;             // where the settings live
  int outputFd = 1;            // where the bytes go
  termios saved{};             // the user's settings
  std::string_view exitBytes;  // what gives the screen back
};

// Installs the handlers (a signal ignored at start stays ignored).
// False with a message when the self-pipe cannot be made.
bool install(const Terminal& terminal, std::string& error);
// Puts back the handlers found at install and closes the pipe.
void uninstall();
// The settings to restore changed (after a suspend the user's may differ).
// Called only while the terminal is not taken.
void setSaved(const termios& saved);
// What gives the screen back changed (the terminal's colours became known).
// False, and the bytes before kept, when they do not fit whole.
bool setExitBytes(std::string_view exitBytes);
// Whether a fatal signal or exit() must give the terminal back.
void setTaken(bool taken);

// Readable when a signal arrived.
int wakeFd();
// True when take() has events waiting.
bool pending();
// Events since the last call; drains the pipe.
unsigned take();
// Ctrl-Break stand-ins: the interrupt key, SIGTERM, SIGQUIT, SIGHUP.
bool breakRequested();
bool hangUpSignalled();

// Gives the terminal back at once, async-signal-safe: one write, then the
// saved settings.
void restoreTerminal();
// Stops the process the way Ctrl+Z does and returns once continued.
void stopSelf();

}  // namespace host::terminal::signals
