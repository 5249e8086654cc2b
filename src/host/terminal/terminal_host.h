// pc::Host on a real Linux terminal: the emulated text screen drawn on the
// alternate screen, keys decoded from the terminal's input, pauses slept
// against a deadline, the interrupt key and the termination signals as
// Ctrl-Break, Ctrl+Z as a suspend that gives the terminal back.
//
// How main uses it:
//
//   std::string error;
//   auto host = host::terminal::TerminalHost::open(error, options);
//   if (!host) { complain about error; return 1; }
//   pc::ProgramExit end = RunWithSettings(*host, settings);  // the machine lives in there
//   host->close();
//   unless (end.kind == Break && host->hungUp()):
//     TerminalHost::writeGivenBack(1, TerminalHost::forTerminal(1, end.stdoutText)), and so for 2
//   return end.code;
//
// close() gives the terminal back exactly as it was found; the destructor,
// exit() and the fatal signals do the same if it was not called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/door/telnet.h"
#include "host/terminal/frame_pacing.h"
#include "host/terminal/output_writer.h"
#include "host/terminal/raw_mode.h"
#include "host/vt/colour_mode.h"
#include "host/vt/key_decoder.h"
#include "host/vt/palette_probe.h"
#include "host/vt/renderer.h"
#include "host/vt/terminal_input.h"
#include "pc/host.h"

namespace host::terminal {

class TerminalHost final : public pc::Host {
 public:
  // At most one frame reaches the terminal this often; frames in between
  // are merged.
  static constexpr std::int64_t kFrameIntervalNs = 8'000'000;
  // How long a polling loop that draws nothing may wait on the terminal:
  // the first wait, doubled while the loop stays idle, up to the longest.
  static constexpr std::int64_t kIdleWaitNs = 10'000'000;
  static constexpr std::int64_t kLongestIdleWaitNs = 40'000'000;
  // A pause chain this far behind starts again from now.
  static constexpr std::int64_t kBehindLimitNs = 100'000'000;
  // How long giving the terminal back waits for a terminal that takes
  // nothing; the program ends anyway after that.
  static constexpr std::int64_t kGiveBackWaitNs = 1'000'000'000;

  // How long the texts written once the terminal is given back (the "^C"
  // line, the reasons) may take together; a terminal that takes nothing
  // does not hold the end.
  static constexpr std::int64_t kGivenBackWriteNs = 500'000'000;

  // Palette mode (see pc::PaletteChoice).
  using Palette = pc::PaletteChoice;

  // Where the bytes go: a tty, or a board's telnet socket (inputFd and
  // outputFd both the socket), which is no terminal: no termios, telnet
  // around the bytes, the window size from NAWS (80 x 25 until it comes).
  enum class Transport { Tty, Telnet };

  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    Transport transport = Transport::Tty;
    // Code page 437 drawing for a BBS terminal; unset: when TERM names one
    // (syncterm, ansi-bbs, pcansi...).
    std::optional<bool> cp437;
    Palette palette = Palette::Auto;
    // Unset: taken from the environment.
    std::optional<std::string> term, colorterm, escDelay, noColor;
  };

  // Takes the terminal over, or gives null and a one-line reason (standard
  // input or output not a terminal, TERM unset or dumb) before anything is
  // drawn.
  static std::unique_ptr<TerminalHost> open(std::string& error) { return open(error, Options{}); }
  static std::unique_ptr<TerminalHost> open(std::string& error, const Options& options);

  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Gives the terminal back: leaves the alternate screen, shows the cursor,
  // restores the settings. Safe to call more than once.
  void close();
  // The terminal went away (SIGHUP or end of input): nothing more is to be written to it.
  bool hungUp() const;
  ColourMode colourMode() const { return mode_; }
  // How the screen is drawn, as the run record names it: "cp437" for a
  // BBS terminal, else the colour mode's name.
  std::string_view drawingName() const { return cp437_ ? "cp437" : colourModeName(mode_); }
  // Whether TERM names a code page 437 terminal of the BBS world.
  static bool cp437Term(const char* term);

  // Text with DOS line ends as it is to be written to fd once the terminal
  // is given back: where the terminal turns "\n" into "\r\n" itself, the
  // "\r" before each "\n" goes.
  static std::string forTerminal(int fd, std::string_view text);
  // Writes text to fd (standard output or error) once the terminal is
  // given back: all such writes together block for no longer than
  // kGivenBackWriteNs, and what did not go by then is dropped.
  static void writeGivenBack(int fd, std::string_view text);

  // --- pc::Host ---
  void present(const pc::Frame& frame) override;
  bool keyAvailable() override;
  pc::Key waitKey() override;
  bool waitKeyFor(std::uint32_t ms) override;
  void flushKeys() override;
  void sleepFor(std::uint32_t ms) override;
  bool breakRequested() override;
  void beep() override;
  std::uint64_t nowMs() override;
  // The hidden cursor waits on the focused item (see Renderer::setFocusCell).
  void focus(const pc::FocusHint& hint) override { renderer_.setFocusCell(hint.column, hint.row); }

 private:
  TerminalHost(const Options& options, ColourMode mode, bool linuxConsole, int escDelayMs, bool cp437);
  // Bytes read from the link as the terminal sent them: telnet taken off
  // (its answers go out at once), the window size taken from NAWS.
  std::string_view fromLink(std::string_view bytes, std::string& scratch);
  bool start(std::string& error);
  // Asks the terminal for its colours. Drawing starts at once, as on a
  // terminal that does not answer; the answers, however late, choose the
  // mode (see takeAnswer).
  void askColours();
  // Takes palette mode if it may (or leaves it if it may no more) and
  // prepares what puts the colours back; a new mode repaints the screen.
  void chooseColourMode();
  // Each DA1 answer says that the terminal has shown what came before it;
  // the first after the colour question also that no more colours come.
  void takeAnswer(const TerminalAnswer& answer);
  // First: at the start. Resume: after a suspend, which gave the terminal
  // back; its settings and colours are taken again. Again: after a stop
  // that did not give it back.
  enum class Taking { First, Resume, Again };
  void take(Taking how);
  void giveBack();
  // Waits for the answers still due, so that none reaches the shell.
  void awaitAnswers();
  void suspend();
  // Waits up to timeoutNs (negative: no limit) for input or a signal and
  // handles what came.
  void pump(std::int64_t timeoutNs);
  // Reads what the terminal sends until done() holds, the deadline passes
  // or the terminal hangs up; with signalsEndIt, also when a signal comes
  // (left for the caller to handle). Keys read meanwhile wait as any do.
  void readUntil(std::int64_t deadlineNs, const std::function<bool()>& done, bool signalsEndIt);
  // The one wait on the terminal: up to timeoutNs (negative: no limit) for
  // input, room for output or (with signals) a signal. Reads and writes
  // what it can; true when a signal woke it.
  bool waitOnTerminal(std::int64_t timeoutNs, bool signals);
  // Holds the bytes queued back as far as the pacing asks, while the
  // terminal is taken.
  void holdBack();
  // Lets go what the pacing allows of the bytes queued.
  void letGo();
  void readInput();
  void handleEvents();
  void updateSize();
  bool keyReady() const { return input_.hasKey() && !renderer_.tooSmall(); }
  // Waits until a key is ready, a break is requested or the deadline (none:
  // no limit) has passed, showing the newest frame meanwhile.
  void awaitKey(std::optional<std::int64_t> deadlineNs);
  void writeFrame();
  // Nanoseconds until the pending frame may be written: -1 when none is
  // pending or the terminal decides (by taking more, or by an answer), 0
  // when it may go now.
  std::int64_t untilDue(std::int64_t now) const;
  void writeDueFrame(std::int64_t now);
  // The terminal is gone: nothing more is read from it or written to it.
  bool gone() const { return hungUp_ || out_.hungUp(); }
  void setGone();
  static std::int64_t clockNs();

  int in_;
  const int givenOut_;
  Transport transport_;
  bool cp437_;
  door::Telnet telnet_;
  std::string frameBytes_;   // a frame, before telnet doubles its IAC bytes
  bool breakTyped_ = false;  // Ctrl+C came over telnet
  Palette palette_;
  bool linuxConsole_;
  PaletteProbe probe_;
  bool probing_ = false;     // the colours were asked for: the answers go to probe_
  bool coloursDue_ = false;  // the answer to the question for the colours has not come
  FramePacing pacing_;
  bool holding_ = false;  // while the terminal is taken, the pacing holds bytes back
  NonBlockingTty tty_;    // a socket is made non-blocking as it is
  NonBlockingTty inTty_;
  int readFd_ = in_;  // where input is read: inTty_, or a socket as it is
  // Output never blocks: what the terminal has not taken yet waits here,
  // and no new frame is made until it has gone.
  OutputWriter out_;
  const ColourMode detectedMode_;  // what the terminal takes without palette mode
  ColourMode mode_;
  RawMode raw_;
  Renderer renderer_;
  TerminalInput input_;
  bool inputCame_ = false;  // the last wait read something
  std::string exitBytes_;
  pc::Frame frame_;

  // Closed before start() and after close(); in between the terminal is
  // ours (Taken) or given back for a while (a suspend).
  enum class Link { Closed, GivenBack, Taken };
  Link link_ = Link::Closed;
  bool hungUp_ = false;  // the input ended
  // The frame kept: none yet, shown (as far as the terminal has taken it),
  // or newer than what the terminal was sent.
  enum class FrameState { None, Shown, Pending };
  FrameState frameState_ = FrameState::None;
  // Whether anything but a key poll came since the last key poll: a poll
  // after a poll is a polling loop, which may wait longer each time.
  enum class Since { Activity, KeyPoll };
  Since since_ = Since::Activity;
  std::int64_t idleWaitNs_ = kIdleWaitNs;

  std::int64_t startNs_ = 0;      // nowMs() counts from here
  std::int64_t lastFrameNs_ = 0;  // the frame clock: when the last frame was made
  // When the pause chain's next step is due; none after a key wait.
  std::optional<std::int64_t> pauseDeadlineNs_;
};

}  // namespace host::terminal
