#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/terminal/signals.h"
#include "pc/cp437.h"

namespace host::terminal {
namespace {

bool gOpen = false;  // signals and the terminal are one per process

const char* envOr(const std::optional<std::string>& given, const char* name) {
  return given ? given->c_str() : std::getenv(name);
}

// Copies into kept the parts of frame that differ from it; true when any
// did. Most frames differ in little: each key of a paste into a full field
// moves the cursor at most.
bool takeChanges(pc::Frame& kept, const pc::Frame& frame) {
  static_assert(sizeof(pc::Rgb6) == 3, "DAC entries compare as bytes");
  bool changed = false;
  auto take = [&changed](auto& to, const auto& from) {
    if (std::memcmp(&to, &from, sizeof to) == 0) return;
    std::memcpy(&to, &from, sizeof to);
    changed = true;
  };
  take(kept.cells, frame.cells);
  take(kept.dac, frame.dac);
  take(kept.attributePalette, frame.attributePalette);
  take(kept.cursorColumn, frame.cursorColumn);
  take(kept.cursorRow, frame.cursorRow);
  take(kept.cursorStart, frame.cursorStart);
  take(kept.cursorEnd, frame.cursorEnd);
  return changed;
}

}  // namespace

std::int64_t TerminalHost::clockNs() { return monotonicNs(); }

std::unique_ptr<TerminalHost> TerminalHost::open(std::string& error, const Options& options) {
  const int escDelay =
      vt::KeyDecoder::escDelayFrom(envOr(options.escDelay, "ESCDELAY"),
                                   options.remote ? kRemoteEscDelayMs : vt::KeyDecoder::kDefaultEscDelayMs);
  if (options.transport != Transport::Tty) {
    if (gOpen) {
      error = "the terminal is already in use";
      return nullptr;
    }
    vt::ProfileOptions boardLink;
    boardLink.boardLink = true;
    const vt::TerminalProfile profile = vt::profileFor(nullptr, nullptr, boardLink);
    std::unique_ptr<TerminalHost> host(
        new TerminalHost(options, profile.colourMode, profile.linuxConsole, escDelay, profile.cp437));
    if (!host->start(error)) return nullptr;
    return host;
  }
  if (error = notATerminal(options.inputFd, options.outputFd); !error.empty()) return nullptr;
  vt::ProfileOptions asked;
  asked.noColour = vt::noColourWanted(envOr(options.noColor, "NO_COLOR"));
  asked.cp437 = options.cp437;
  asked.door = options.remote;  // a remote caller on a tty is a door's, on the board's pty
  const vt::TerminalProfile profile =
      vt::profileFor(envOr(options.term, "TERM"), envOr(options.colorterm, "COLORTERM"), asked);
  if (!profile.refusal.empty()) {
    error = profile.refusal;
    return nullptr;
  }
  if (gOpen) {
    error = "the terminal is already in use";
    return nullptr;
  }
  std::unique_ptr<TerminalHost> host(
      new TerminalHost(options, profile.colourMode, profile.linuxConsole, escDelay, profile.cp437));
  host->renderer_.setErasesWithBackground(profile.erasesWithBackground);
  if (profile.ctermKeys) host->input_.setCtermKeys(true);
  if (!host->start(error)) return nullptr;
  return host;
}

TerminalHost::TerminalHost(const Options& options, vt::ColourMode mode, bool linuxConsole, int escDelayMs,
                           bool cp437)
    : in_(options.inputFd),
      givenOut_(options.outputFd),
      transport_(options.transport),
      cp437_(cp437),
      palette_(options.palette),
      linuxConsole_(linuxConsole),
      detectedMode_(mode),
      mode_(mode),
      renderer_(mode, linuxConsole),
      input_(escDelayMs),
      exitBytes_(cp437 ? vt::Renderer::cp437ExitSequence() : vt::Renderer::exitSequence(linuxConsole)) {
  frameBytes_.reserve(64 * 1024);
  if (transport_ == Transport::Telnet) {
    out_.setEncoder([](std::string_view bytes, std::string& out) { door::Telnet::appendData(out, bytes); });
  }
  input_.onAnswer([this](const vt::TerminalAnswer& answer) { takeAnswer(answer); });
  out_.onWritten([this](std::uint64_t writtenEnd) {
    pacing_.wrote(clockNs(), writtenEnd);
    setPacingLimit();
  });
  if (cp437_) {
    renderer_.setGlyphs(vt::Glyphs::Cp437);
    input_.setCp437Input(true);
  }
  startNs_ = clockNs();
}

TerminalHost::~TerminalHost() { close(); }

bool TerminalHost::start(std::string& error) {
  if (transport_ == Transport::Tty && !raw_.enter(in_)) {
    error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  if (!tty_.open(givenOut_, O_WRONLY)) {
    error = std::string("cannot set up the terminal's output: ") + std::strerror(errno);
    raw_.leave();
    return false;
  }
  // Input is read without blocking too: what poll saw may be gone by the
  // read (flushed, or read by another program on the terminal), and a
  // blocked read would hold the program past a signal.
  if (transport_ == Transport::Tty || in_ != givenOut_) {
    if (!inTty_.open(in_, O_RDONLY)) {
      error = std::string("cannot set up the terminal's input: ") + std::strerror(errno);
      tty_.release();
      raw_.leave();
      return false;
    }
    readFd_ = inTty_.fd();
  }
  out_.attach(tty_.fd());
  // On a TCP socket, each frame and answer goes at once, not after the
  // caller's acknowledgement of the one before.
  if (transport_ != Transport::Tty) {
    int on = 1;
    setsockopt(givenOut_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  signals::Terminal t{in_, tty_.fd(), raw_.saved(), exitBytes_};
  if (!signals::install(t, error)) {
    out_.detach();
    tty_.release();
    inTty_.release();
    readFd_ = in_;
    raw_.leave();
    return false;
  }
  gOpen = true;
  link_ = Link::Suspended;
  if (transport_ == Transport::Telnet) {
    out_.writeRaw(telnet_.greeting());
  }
  take(Taking::First);
  return true;
}

void TerminalHost::askColours() {
  probing_ = coloursDue_ = false;
  probe_ = vt::PaletteProbe{};
  // No colour asked for: the terminal's colours are left alone. The
  // console has no question for its colours (and would print one).
  if (palette_ != Palette::Off && detectedMode_ != vt::ColourMode::Monochrome && !linuxConsole_) {
    // Asked afresh each time: after a suspend the user may have changed
    // them, or the program may be resumed on another terminal.
    const std::uint64_t start = out_.queuedEnd();
    out_.queue(cp437_ ? vt::PaletteProbe::cp437Question() : vt::PaletteProbe::question());
    pacing_.queued(start, out_.queuedEnd());
    writePaced();
    probing_ = coloursDue_ = true;
    input_.expectColours(!cp437_);  // the code page 437 question asks for none
  }
  chooseColourMode();
  // Answers that are there already (a terminal that answered at once, or
  // before it was asked) choose the mode before the first frame.
  if (probing_) waitOnTerminal(0, false);
}

void TerminalHost::chooseColourMode() {
  // A terminal that has not answered (yet) is drawn on as a silent one is,
  // and what it shows are its own colours: nothing is put back.
  const bool asked = palette_ != Palette::Off && detectedMode_ != vt::ColourMode::Monochrome;
  const bool answered = !coloursDue_;
  bool palette = asked && (linuxConsole_ || palette_ == Palette::On || (answered && probe_.complete()));
  if (cp437_) {
    // CTerm tells no colours but says whether they may be set, and puts
    // its own back on OSC 104; DoorWay shows every glyph as itself.
    palette = asked && (palette_ == Palette::On || (answered && probe_.paletteSettable()));
    const vt::Glyphs glyphs = answered && probe_.cterm() ? vt::Glyphs::Cp437Doorway : vt::Glyphs::Cp437;
    // What CTerm says it is decides its keys too: DEL as Del, and under
    // DoorWay the extended keys as NUL and the scan code.
    if (answered && probe_.cterm()) input_.setCtermKeys(true);
    input_.setDoorwayKeys(glyphs == vt::Glyphs::Cp437Doorway);
    // CTerm ignores synchronized-update markers: none are sent to it.
    renderer_.setSynchronizedOutput(!(answered && probe_.cterm()));
    if (glyphs != renderer_.glyphs()) {
      renderer_.setGlyphs(glyphs);  // painted whole with them
      markFramePending();
    }
    exitBytes_ =
        vt::Renderer::cp437ExitSequence(palette ? vt::Renderer::cp437PaletteRestore() : std::string());
  } else {
    exitBytes_ = vt::Renderer::exitSequence(
        linuxConsole_,
        palette ? vt::Renderer::paletteRestore(probe_.answers(), linuxConsole_) : std::string());
  }
  // Without the colours, should they not fit: the rest matters more.
  if (!signals::setExitBytes(exitBytes_)) {
    exitBytes_ = cp437_ ? vt::Renderer::cp437ExitSequence() : vt::Renderer::exitSequence(linuxConsole_);
    signals::setExitBytes(exitBytes_);
  }
  const vt::ColourMode mode = palette ? vt::ColourMode::TerminalPalette : detectedMode_;
  if (mode == mode_) return;
  mode_ = mode;
  renderer_.setMode(mode_);  // painted whole in the new mode
  markFramePending();
}

void TerminalHost::takeAnswer(const vt::TerminalAnswer& answer) {
  // Answers, also those that come late, are never keys. Every DA1 answer
  // paces the frames, whether or not the colours were asked for; once the
  // question's is in, no colour follows, and ESC ] is Alt+].
  const std::int64_t now = clockNs();
  if (vt::PaletteProbe::deviceAttributes(answer)) pacing_.answered(now);
  if (probing_) probe_.take(answer);
  input_.expectReport(pacing_.answerDue(now));
  writePaced();
  if (coloursDue_ && probe_.fenced()) {
    coloursDue_ = false;
    input_.expectColours(false);
    chooseColourMode();
  }
}

void TerminalHost::take(Taking how) {
  if (how == Taking::Resume) {
    // The user may have changed the settings while we were stopped.
    if (raw_.enter(in_)) signals::setSaved(raw_.saved());
  }
  signals::setTaken(true);
  link_ = Link::Taken;
  holding_ = true;
  out_.write(cp437_ ? vt::Renderer::cp437EnterSequence() : vt::Renderer::enterSequence());
  updateSize();
  // The terminal's colours are its own again after a suspend: asked for
  // again, before anything is drawn with them. The pacing starts afresh
  // too: it may be another terminal.
  if (how != Taking::Again) {
    pacing_.reset();
    askColours();
  }
  renderer_.invalidate();
  // Painted whole again, once the terminal may take it.
  markFramePending();
  writeFrame();
}

void TerminalHost::giveBack() {
  if (link_ != Link::Taken) return;
  // What is left of the frame in flight is cut short, and the answer it
  // asks for is not waited for.
  holding_ = false;
  out_.setLimit(std::nullopt);
  out_.cutToSequenceEnd();
  pacing_.cut(out_.queuedEnd());
  out_.write(exitBytes_);
  // A terminal that takes nothing does not hold the program: it waits a
  // while, then ends without, and waits for no answer from it.
  if (out_.drain(kGiveBackWaitNs)) awaitAnswers();
  out_.discard();
  // What came late or was typed meanwhile is the program's, not the shell's.
  if (transport_ == Transport::Tty && !linkHungUp()) tcflush(in_, TCIFLUSH);
  raw_.leave();
  // Only now: a fatal signal in between still finds the terminal to give back.
  signals::setTaken(false);
  link_ = Link::Suspended;
}

void TerminalHost::awaitAnswers() {
  // Keys that come meanwhile are dropped: the program is not reading.
  input_.takeKeys(false);
  // Until each answer in turn, as the round trip it shows may shorten the wait.
  for (std::optional<std::int64_t> until; (until = pacing_.exitWaitUntil(clockNs()));) {
    const std::size_t due = pacing_.unanswered();
    readUntil(
        *until, [&] { return pacing_.unanswered() < due; }, false);
    if (pacing_.unanswered() == due) break;
  }
  input_.takeKeys(!renderer_.tooSmall());
}

void TerminalHost::close() {
  if (link_ == Link::Closed) return;
  giveBack();
  signals::uninstall();
  out_.detach();
  tty_.release();
  inTty_.release();
  readFd_ = in_;
  link_ = Link::Closed;
  gOpen = false;
}

void TerminalHost::suspend() {
  giveBack();
  signals::stopSelf();
  signals::take();  // the SIGCONT that woke us is this resume
  take(Taking::Resume);
}

void TerminalHost::updateSize() {
  if (transport_ != Transport::Tty) {
    // A caller's window is 80 x 25 until its client says otherwise.
    auto size = telnet_.windowSize().value_or(door::Telnet::WindowSize{80, 25});
    renderer_.resize(size.columns, size.rows);
  } else {
    winsize ws{};
    if (ioctl(tty_.fd(), TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
      if (ioctl(in_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        ws.ws_col = 80, ws.ws_row = 24;
    }
    renderer_.resize(ws.ws_col, ws.ws_row);
  }
  // Keys typed at the notice that the window is too small are thrown
  // away: they were typed at a screen nobody could see.
  input_.takeKeys(!renderer_.tooSmall());
}

void TerminalHost::handleEvents() {
  unsigned events = signals::take();
  if (link_ == Link::Closed) return;
  if (events & signals::kSuspend) {
    suspend();
    return;
  }
  if (events & signals::kContinue) {
    // Stopped by something other than Ctrl+Z: the shell may have reset the
    // terminal, so take it again.
    raw_.reapply();
    take(Taking::Again);
    return;
  }
  if (events & signals::kResize) {
    // Repainted whole, but no sooner than any other frame: a window being
    // dragged sends many of these.
    updateSize();
    markFramePending();
    writeDueFrame(clockNs());
  }
}

std::string_view TerminalHost::fromLink(std::string_view bytes, std::string& scratch) {
  if (transport_ == Transport::Tty) return bytes;
  std::string replies;
  if (transport_ == Transport::Telnet) {
    telnet_.feed(bytes, scratch, replies);
    // SyncTERM named by its client types as CTerm does, before it answers.
    if (telnet_.terminalType().starts_with("syncterm")) input_.setCtermKeys(true);
  } else {
    scratch.assign(bytes);
  }
  // No tty turns Ctrl+C or Ctrl+\ into a signal here: they are the break.
  if (scratch.find_first_of("\x03\x1c") != std::string::npos) {
    breakTyped_ = true;
    std::erase_if(scratch, [](char c) { return c == '\x03' || c == '\x1c'; });
  }
  out_.writeRaw(replies);
  if (telnet_.takeSizeChange() && link_ == Link::Taken) {
    updateSize();
    markFramePending();
  }
  return scratch;
}

std::string TerminalHost::callerTerminal() const {
  if (!telnet_.terminalType().empty()) return telnet_.terminalType();
  return probe_.cterm() ? "cterm" : "";
}

void TerminalHost::markHungUp() { out_.setHungUp(); }

void TerminalHost::markFramePending() {
  if (frameState_ != FrameState::None) frameState_ = FrameState::Pending;
}

void TerminalHost::writeFrame() {
  if (frameState_ == FrameState::None || link_ != Link::Taken) return;
  // The newest frame waits until the terminal has taken the one before;
  // the frames in between are never made.
  if (!out_.idle() && !out_.flush()) return;
  const std::int64_t now = clockNs();
  // And while the terminal has yet to show enough of what it was sent.
  if (!pacing_.mayWrite(now, out_.queuedEnd())) return;
  frameBytes_.clear();
  renderer_.render(frame_, frameBytes_);
  if (!frameBytes_.empty()) {
    // A frame drawn once the run is stopping is its last: an answer asked
    // for now would only hold the exit, which waits for answers still due.
    const bool stopping = breakTyped_ || signals::breakRequested();
    const std::size_t slice = pacing_.active() ? pacing_.sliceBytes() : frameBytes_.size();
    if (stopping || !pacing_.asking(now)) {
      out_.write(frameBytes_);
    } else if (frameBytes_.size() <= slice &&
               !pacing_.requestDue(now, out_.queuedEnd() + frameBytes_.size())) {
      // Asked often enough already: the next request answers for it too.
      out_.queue(frameBytes_);
      writePaced();
    } else {
      // A frame larger than a slice goes in slices, each asking for an
      // answer, cut where a sequence begins.
      const std::string_view bytes = frameBytes_;
      std::size_t from = 0;
      while (from < bytes.size()) {
        std::size_t to = bytes.size();
        if (to - from > slice) to = std::min(OutputWriter::sequenceStart(bytes, from + slice), to);
        const std::uint64_t start = out_.queuedEnd();
        out_.queue(bytes.substr(from, to - from));
        out_.queue(vt::PaletteProbe::kFence);
        pacing_.queued(start, out_.queuedEnd());
        from = to;
      }
      writePaced();
    }
  }
  // The frame clock moves even when nothing had to be written, so a frame
  // that changed nothing is not made again at once.
  lastFrameNs_ = now;
  frameState_ = FrameState::Shown;
}

std::int64_t TerminalHost::untilDue(std::int64_t now) const {
  // While the terminal is behind, the wait for it to take more (or to
  // answer) decides; the answer wakes the wait as input does.
  if (frameState_ != FrameState::Pending || link_ != Link::Taken || !out_.idle()) return -1;
  std::int64_t due = lastFrameNs_ + kFrameIntervalNs;
  // Waiting for an answer: the frame goes once it comes, or when the wait runs out.
  if (pacing_.waiting(now, out_.queuedEnd())) due = std::max(due, *pacing_.waitEndsAt());
  return std::max<std::int64_t>(0, due - now);
}

void TerminalHost::writeDueFrame(std::int64_t now) {
  if (untilDue(now) == 0) writeFrame();
}

void TerminalHost::readInput() {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(readFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      markHungUp();  // end of input or EIO: nobody is at the terminal any more
      return;
    }
    // Acknowledged at once, so that a caller whose client holds the rest
    // of a key until then (Nagle) sends it without the delayed ACK's wait;
    // the kernel drops back to delayed ACKs on its own, so after each read.
    if (transport_ != Transport::Tty) {
      int on = 1;
      setsockopt(readFd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
    std::string scratch;
    // A DA1 answer split after its ESC [ by a slow link is then no Alt+[.
    input_.expectReport(pacing_.answerDue(clockNs()));
    input_.feed(fromLink(std::string_view(buf, static_cast<std::size_t>(n)), scratch), clockNs());
    inputCame_ = true;
    if (static_cast<std::size_t>(n) < sizeof buf || readingPaused()) return;
    pollfd more{readFd_, POLLIN, 0};
    if (poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) return;
  }
}

void TerminalHost::pump(std::int64_t timeoutNs) {
  if (std::int64_t resolved = input_.untilResolvedNs(clockNs()); resolved >= 0) {
    timeoutNs = timeoutNs < 0 ? resolved : std::min(timeoutNs, resolved);
  }
  inputCame_ = false;
  bool signalled = waitOnTerminal(timeoutNs, true);
  // Time resolves what is held (a lone Esc) only once the terminal is seen
  // to have sent nothing more: bytes that waited unread while the program
  // was busy came in time.
  if (!inputCame_) input_.advance(clockNs());
  if (signals::pending() || signalled) handleEvents();
}

void TerminalHost::readUntil(std::int64_t deadlineNs, const std::function<bool()>& done, bool signalsEndIt) {
  while (!done() && !linkHungUp()) {
    std::int64_t left = deadlineNs - clockNs();
    if (left <= 0) return;
    bool signalled = waitOnTerminal(left, signalsEndIt);
    if (signalsEndIt && (signalled || signals::breakRequested())) return;
  }
}

void TerminalHost::setPacingLimit() {
  if (holding_) out_.setLimit(pacing_.writeLimit(clockNs()));
}

void TerminalHost::writePaced() {
  setPacingLimit();
  out_.flush();
}

bool TerminalHost::waitOnTerminal(std::int64_t timeoutNs, bool withSignals) {
  // Bytes held for an answer go once it comes, or when the wait for it ends.
  const bool held = !out_.idle() && !out_.writable();
  if (held) {
    if (std::optional<std::int64_t> ends = pacing_.waitEndsAt()) {
      const std::int64_t left = std::max<std::int64_t>(*ends - clockNs(), 0);
      timeoutNs = timeoutNs < 0 ? left : std::min(timeoutNs, left);
    }
  }
  // With the queue full, only the far end's going is looked for: a caller
  // that hangs up with replies unread resets the link (POLLERR, POLLHUP),
  // one that only stops sending shuts its side (POLLRDHUP).
  const bool paused = readingPaused();
  pollfd fds[3] = {{withSignals ? signals::wakeFd() : -1, POLLIN, 0},
                   {linkHungUp() ? -1 : readFd_, static_cast<short>(paused ? POLLRDHUP : POLLIN), 0},
                   {linkHungUp() || !out_.writable() ? -1 : out_.fd(), POLLOUT, 0}};
  timespec ts{timeoutNs / 1'000'000'000, timeoutNs % 1'000'000'000};
  int n = ppoll(fds, 3, timeoutNs < 0 ? nullptr : &ts, nullptr);
  if (held && !linkHungUp()) writePaced();
  if (n > 0 && fds[2].revents) {
    if (fds[2].revents & POLLOUT) {
      out_.flush();
    } else {
      markHungUp();
    }
  }
  if (n > 0) {
    if (paused && fds[1].revents != 0) {
      markHungUp();  // stopped reading what it is sent and stopped sending: gone
    } else if (fds[1].revents & POLLIN) {
      readInput();
    } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      markHungUp();
    }
  }
  return n > 0 && fds[0].revents != 0;
}

void TerminalHost::present(const pc::Frame& frame) {
  lastCall_ = LastCall::Activity;
  // A frame that changes nothing costs a comparison.
  if (frameState_ == FrameState::None) {
    frame_ = frame;
    frameState_ = FrameState::Pending;
  } else if (takeChanges(frame_, frame)) {
    frameState_ = FrameState::Pending;
  }
  if (signals::pending()) handleEvents();
  if (frameState_ == FrameState::Pending) writeDueFrame(clockNs());
}

bool TerminalHost::keyAvailable() {
  if (signals::pending()) handleEvents();
  if (keyReady()) {
    lastCall_ = LastCall::KeyPoll;
    return true;
  }
  if (lastCall_ == LastCall::Activity) {
    idleWaitNs_ = kIdleWaitNs;
    std::int64_t now = clockNs();
    writeDueFrame(now);
    // Drawn again before the last frame could be shown: frames are not made
    // faster than the terminal is shown them, so a loop that draws without
    // a pause waits here instead of spinning.
    std::int64_t wait = 0;
    if (frameState_ == FrameState::Pending) wait = out_.idle() ? untilDue(now) : kFrameIntervalNs;
    pump(std::max<std::int64_t>(wait, 0));
    writeDueFrame(clockNs());
  } else {
    // Asked again with nothing drawn and no pause in between: a polling
    // loop. Waiting here costs the user nothing, since a key or a signal
    // ends the wait at once.
    std::int64_t due = untilDue(clockNs());
    pump(due < 0 ? idleWaitNs_ : std::min(due, idleWaitNs_));
    idleWaitNs_ = std::min(idleWaitNs_ * 2, kLongestIdleWaitNs);
    writeDueFrame(clockNs());
  }
  lastCall_ = LastCall::KeyPoll;
  return keyReady();
}

void TerminalHost::awaitKey(std::optional<std::int64_t> deadlineNs) {
  lastCall_ = LastCall::Activity;
  pauseDeadlineNs_.reset();  // a pause after this counts from now
  // A key that is there needs no wait (present() keeps the frame clock
  // meanwhile); else the newest frame goes out before the wait, as soon as
  // the frame interval allows.
  while (!keyReady() && !breakRequested()) {
    std::int64_t now = clockNs();
    writeDueFrame(now);
    std::int64_t due = untilDue(now);
    if (deadlineNs) {
      // Input is read once even when the time is up already.
      std::int64_t left = std::max<std::int64_t>(*deadlineNs - now, 0);
      due = due < 0 ? left : std::min(due, left);
    }
    pump(due);
    if (deadlineNs && clockNs() >= *deadlineNs) return;
  }
}

pc::Key TerminalHost::waitKey() {
  awaitKey(std::nullopt);
  if (!keyReady()) return pc::Char(0x03);  // a break
  return input_.takeKey();
}

bool TerminalHost::waitKeyFor(std::uint32_t ms) {
  awaitKey(clockNs() + std::int64_t{ms} * 1'000'000);
  return keyReady();
}

void TerminalHost::flushKeys() {
  lastCall_ = LastCall::Activity;
  pump(0);
  input_.clear();
}

void TerminalHost::sleepFor(std::uint32_t ms) {
  lastCall_ = LastCall::Activity;
  if (ms == 0) return;
  std::int64_t now = clockNs();
  // The next step is due a pause after the last one was, so the time spent
  // drawing does not add up over a fade.
  if (!pauseDeadlineNs_ || now - *pauseDeadlineNs_ > kBehindLimitNs) pauseDeadlineNs_ = now;
  const std::int64_t deadline = *pauseDeadlineNs_ += std::int64_t{ms} * 1'000'000;
  for (;;) {
    now = clockNs();
    writeDueFrame(now);
    if (now >= deadline || breakRequested()) return;
    std::int64_t timeout = deadline - now, due = untilDue(now);
    pump(due < 0 ? timeout : std::min(timeout, due));
  }
}

bool TerminalHost::readingPaused() const { return out_.queuedBytes() >= kMostQueuedBytes; }

bool TerminalHost::hungUp() const { return linkHungUp() || signals::hangUpSignalled(); }

bool TerminalHost::breakRequested() {
  if (signals::pending()) handleEvents();
  return linkHungUp() || breakTyped_ || signals::breakRequested();
}

void TerminalHost::beep() {
  // Behind the frame in flight; a terminal that takes nothing gets no more bells.
  if (link_ == Link::Taken && out_.queuedBytes() < 64 * 1024) out_.write("\a");
}

std::string TerminalHost::forTerminal(int fd, std::string_view text) {
  termios t{};
  bool addsReturns = isatty(fd) && tcgetattr(fd, &t) == 0 && (t.c_oflag & OPOST) && (t.c_oflag & ONLCR);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (addsReturns && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

void TerminalHost::writeGivenBack(int fd, std::string_view text, std::int64_t untilNs) {
  OutputWriter::writeWithin(fd, text, std::max<std::int64_t>(untilNs - clockNs(), 0));
}

void TerminalHost::sayFarewell(const Options& link, std::string_view lines, int holdMs, std::int64_t untilNs,
                               bool plain) {
  constexpr int kColumns = 80, kWidest = 76, kMiddleRow = 12;
  // Each line in code page 437, cut at a blank to fit the screen.
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = std::min(lines.find('\n', at), lines.size());
    std::string row;
    for (std::size_t i = at; i < end;) {
      char32_t c = static_cast<std::uint8_t>(lines[i]);
      std::size_t length = pc::cp437::decodeUtf8(lines, i, c);
      i += length ? length : 1;
      if (c == '\r') continue;
      row += static_cast<char>(pc::cp437::fromUnicode(c).value_or('?'));
    }
    while (row.size() > kWidest) {
      std::size_t cut = row.rfind(' ', kWidest);
      if (cut == std::string::npos || cut == 0) cut = kWidest;
      rows.push_back(row.substr(0, cut));
      row.erase(0, cut == kWidest ? cut : cut + 1);
    }
    if (!row.empty()) rows.push_back(row);
    at = end + 1;
  }
  if (rows.empty()) return;
  std::string bytes;
  if (plain) {
    for (const std::string& text : rows) bytes += text + "\r\n";
  } else {
    bytes = "\x1b[0;1;37m";
    int row = kMiddleRow - static_cast<int>(rows.size()) / 2;
    for (const std::string& text : rows) {
      const int column = (kColumns - static_cast<int>(text.size())) / 2 + 1;
      bytes += "\x1b[" + std::to_string(row++) + ";" + std::to_string(column) + "H" + text;
    }
    bytes += "\x1b[0m\x1b[" + std::to_string(row + 1) + ";1H";
  }
  std::string out;
  if (link.transport == Transport::Telnet) {
    door::Telnet::appendData(out, bytes);
  } else {
    out = std::move(bytes);
  }
  writeGivenBack(link.outputFd, out, untilNs);
  // Any key ends the wait; a terminal's own line discipline would hold it
  // until Enter.
  RawMode raw;
  if (link.transport == Transport::Tty) raw.enter(link.inputFd);
  const std::int64_t until = clockNs() + std::int64_t{holdMs} * 1'000'000;
  for (std::int64_t left; (left = until - clockNs()) > 0;) {
    pollfd in{link.inputFd, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left / 1'000'000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(in.revents & POLLIN)) break;
    char key[64];
    const ssize_t n = ::recv(link.inputFd, key, sizeof key, MSG_DONTWAIT);
    const ssize_t got = n < 0 && errno == ENOTSOCK ? ::read(link.inputFd, key, sizeof key) : n;
    if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) break;
    // Telnet's own commands are no key.
    if (got > 0 && static_cast<std::uint8_t>(key[0]) != door::Telnet::kIac) break;
  }
  if (link.transport == Transport::Tty) tcflush(link.inputFd, TCIFLUSH);
}

std::uint64_t TerminalHost::nowMs() { return static_cast<std::uint64_t>((clockNs() - startNs_) / 1'000'000); }

}  // namespace host::terminal
