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
//   auto until = TerminalHost::givenBackWritesEnd();
//   unless (end.kind == Break && host->hungUp()):
//     TerminalHost::writeGivenBack(1, TerminalHost::forTerminal(1, end.stdoutText), until), and so for 2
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
#include "host/vt/terminal_profile.h"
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

  // While this much waits for the link, what the far end sends is not read:
  // a caller that sends and never reads (telnet negotiations, each with a
  // reply) cannot make the queue grow past it. Far more than a frame, which
  // goes only once the one before has, ever needs.
  static constexpr std::size_t kMostQueuedBytes = 256 * 1024;

  // Palette mode (see pc::PaletteChoice).
  using Palette = pc::PaletteChoice;

  // Where the bytes go: a tty, or a board's telnet socket (inputFd and
  // outputFd both the socket), which is no terminal: no termios, telnet
  // around the bytes, the window size from NAWS (80 x 25 until it comes);
  // or a stream that is neither (a board's plain socket, pipes): no
  // termios, no telnet, 80 x 25.
  enum class Transport { Tty, Telnet, Stream };

  // The wait for a lone Esc when the caller is at the far end of a network
  // link (a door), unless ESCDELAY says otherwise: a key's bytes split in
  // two segments by the caller's Nagle come a round trip apart.
  static constexpr int kRemoteEscDelayMs = 250;

  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    Transport transport = Transport::Tty;
    // The caller is at the far end of a network link, whatever the
    // transport (a board relays a pty's bytes as they come).
    bool remote = false;
    // Code page 437 drawing for a BBS terminal; unset: when TERM names one
    // (see profileFor).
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
  // The terminal hung up (SIGHUP, the input's end, or an output error): nothing
  // more is to be written to it.
  bool hungUp() const;
  vt::ColourMode colourMode() const { return mode_; }
  // How the screen is drawn, as the run record names it: "cp437" for a
  // BBS terminal, else the colour mode's name.
  std::string_view drawingName() const { return cp437_ ? "cp437" : vt::colourModeName(mode_); }
  // What the caller's terminal said it is: the name its telnet client gave
  // (TERMINAL-TYPE), else "cterm" when it answered as CTerm; empty when
  // neither.
  std::string callerTerminal() const;

  // Text with DOS line ends as it is to be written to fd once the terminal
  // is given back: where the terminal turns "\n" into "\r\n" itself, the
  // "\r" before each "\n" goes.
  static std::string forTerminal(int fd, std::string_view text);
  // When the writes once the terminal is given back must end: kGivenBackWriteNs
  // from now, for all of them together.
  static std::int64_t givenBackWritesEnd() { return clockNs() + kGivenBackWriteNs; }
  // Writes text to fd (standard output or error) once the terminal is
  // given back, blocking until untilNs (of givenBackWritesEnd) at the
  // latest; what did not go by then is dropped.
  static void writeGivenBack(int fd, std::string_view text, std::int64_t untilNs);
  // For a door's caller, once the terminal is given back: the lines
  // (UTF-8, each ended by "\n") centred on the cleared screen in code page
  // 437, held there for up to holdMs or until a key comes, so that the
  // caller reads them before the board takes the screen again; written by
  // untilNs, as writeGivenBack writes. Plain: the lines one after another,
  // with no escape sequence (accessible mode).
  static void sayFarewell(const Options& link, std::string_view lines, int holdMs, std::int64_t untilNs,
                          bool plain = false);
  static constexpr int kFarewellHoldMs = 2000;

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
  void focus(const pc::FocusHint& hint) override {
    if (hint.onItem()) renderer_.setFocusCell(hint.column, hint.row);
  }

 private:
  TerminalHost(const Options& options, vt::ColourMode mode, bool linuxConsole, int escDelayMs, bool cp437);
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
  void takeAnswer(const vt::TerminalAnswer& answer);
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
  // Limits the bytes queued to what the pacing allows on their way, while
  // the terminal is taken.
  void setPacingLimit();
  // Writes what the pacing allows of the bytes queued.
  void writePaced();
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
  // The link hung up, as a read or a write found (the input's end, EIO,
  // EPIPE, a reset): nothing more is read from it or written to it. The
  // writer keeps it, so a failed write counts as much as the input's end.
  bool linkHungUp() const { return out_.hungUp(); }
  // The queue for the link is full (kMostQueuedBytes): nothing is read.
  bool readingPaused() const;
  void markHungUp();
  // The frame kept, if any, is to be written again: painted whole after a
  // new mode, new glyphs, a new size or a new take of the terminal.
  void markFramePending();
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
  vt::PaletteProbe probe_;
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
  const vt::ColourMode detectedMode_;  // what the terminal takes without palette mode
  vt::ColourMode mode_;
  RawMode raw_;
  vt::Renderer renderer_;
  vt::TerminalInput input_;
  bool inputCame_ = false;  // the last wait read something
  std::string exitBytes_;
  pc::Frame frame_;

  // Closed before start() and after close(); in between the terminal is
  // ours (Taken) or the shell's for a while (Suspended: before the first
  // take, and while the program is stopped).
  enum class Link { Closed, Suspended, Taken };
  Link link_ = Link::Closed;
  // The frame kept: none yet, shown (as far as the terminal has taken it),
  // or newer than what the terminal was sent.
  enum class FrameState { None, Shown, Pending };
  FrameState frameState_ = FrameState::None;
  // Whether the last call was a key poll or anything else: a poll after a
  // poll is a polling loop, which may wait longer each time.
  enum class LastCall { Activity, KeyPoll };
  LastCall lastCall_ = LastCall::Activity;
  std::int64_t idleWaitNs_ = kIdleWaitNs;

  std::int64_t startNs_ = 0;      // nowMs() counts from here
  std::int64_t lastFrameNs_ = 0;  // the frame clock: when the last frame was made
  // When the pause chain's next step is due; none after a key wait.
  std::optional<std::int64_t> pauseDeadlineNs_;
};

}  // namespace host::terminal
