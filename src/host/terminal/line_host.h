// pc::Host for accessible mode: nothing drawn, the program's focus hints
// said as plain lines (host/line/line_dialogue) and lines typed in answer
// turned into the keys the widget in front expects. On a tty, locally or
// over SSH, the text is UTF-8; on a board's link (a telnet socket, or a
// door on standard I/O) code page 437. No escape sequence is ever written.
// The interrupt key, the termination signals and a hang-up end the run as
// they do on the full screen; Ctrl+Z suspends it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/door/telnet.h"
#include "host/line/line_dialogue.h"
#include "host/line/line_reader.h"
#include "host/terminal/raw_mode.h"
#include "host/vt/terminal_input.h"
#include "pc/host.h"

namespace host::terminal {

class LineHost final : public pc::Host {
 public:
  // How long a line may take to go out before the link is taken for gone.
  static constexpr std::int64_t kWriteWaitNs = 10'000'000'000;
  // A polling loop (a check list, the phone entry) looks this often.
  static constexpr std::int64_t kPollWaitNs = 40'000'000;

  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    bool telnet = false;                  // a board's telnet socket (both descriptors)
    bool cp437 = false;                   // code page 437 bytes in and out, as a board's caller has them
    std::optional<std::string> escDelay;  // unset: ESCDELAY
  };

  // Takes the terminal or link, or gives null and a one-line reason.
  static std::unique_ptr<LineHost> open(std::string& error, const Options& options);
  ~LineHost() override;
  LineHost(const LineHost&) = delete;
  LineHost& operator=(const LineHost&) = delete;

  // Gives the terminal back as it was found. Safe to call more than once.
  void close();
  bool hungUp() const;

  // --- pc::Host ---
  void present(const pc::Frame&) override {}
  bool keyAvailable() override;
  pc::Key waitKey() override;
  bool waitKeyFor(std::uint32_t ms) override;
  void flushKeys() override {}
  // Nothing moves on a line: no pause is waited for.
  void sleepFor(std::uint32_t) override { handleEvents(); }
  bool breakRequested() override;
  void beep() override {}
  std::uint64_t nowMs() override;
  void focus(const pc::FocusHint& hint) override;

 private:
  explicit LineHost(const Options& options);
  bool start(std::string& error);
  // A key is ready for the program, or false when an answer must be read.
  bool keyReady();
  // Waits up to timeoutNs (negative: no limit) for input or a signal, and
  // takes what came.
  void pump(std::int64_t timeoutNs);
  void readInput();
  void handleEvents();
  void write(std::string_view cp437);
  bool gone() const { return gone_; }

  Options options_;
  door::Telnet telnet_;
  bool breakTyped_ = false;  // Ctrl+C came over telnet
  bool gone_ = false;
  bool echo_ = true;  // an editor's shell buffer shows the line itself
  bool open_ = false;
  RawMode raw_;
  vt::TerminalInput input_;
  line::LineReader reader_;
  line::LineDialogue dialogue_;
  std::int64_t startNs_ = 0;
};

}  // namespace host::terminal
