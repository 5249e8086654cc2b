#include "host/terminal/line_host.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/terminal/output_writer.h"
#include "host/terminal/signals.h"
#include "host/vt/key_decoder.h"
#include "pc/cp437.h"

namespace host::terminal {

LineHost::LineHost(const Options& options)
    : options_(options),
      input_(vt::KeyDecoder::escDelayFrom(options.escDelay ? options.escDelay->c_str()
                                                           : std::getenv("ESCDELAY"))) {
  input_.setCp437Input(options.cp437);
  startNs_ = monotonicNs();
}

std::unique_ptr<LineHost> LineHost::open(std::string& error, const Options& options) {
  if (!options.telnet) {
    if (error = notATerminal(options.inputFd, options.outputFd); !error.empty()) return nullptr;
  }
  std::unique_ptr<LineHost> host(new LineHost(options));
  if (!host->start(error)) return nullptr;
  return host;
}

bool LineHost::start(std::string& error) {
  termios saved{};
  if (!options_.telnet) {
    // Our own line editing: the terminal's would echo the keys it cannot
    // edit with as escape sequences. A terminal that did not echo (an
    // editor's shell buffer, which shows the line itself) gets no echo.
    if (!raw_.enter(options_.inputFd)) {
      error = std::string("cannot set up the terminal: ") + std::strerror(errno);
      return false;
    }
    saved = raw_.saved();
    echo_ = (saved.c_lflag & ECHO) != 0;
  }
  signals::Terminal t{options_.inputFd, options_.outputFd, saved, {}};
  if (!signals::install(t, error)) {
    raw_.leave();
    return false;
  }
  signals::setTaken(!options_.telnet);
  open_ = true;
  if (options_.telnet) {
    std::string greeting = telnet_.greeting();
    OutputWriter::writeWithin(options_.outputFd, greeting, kWriteWaitNs);
  }
  return true;
}

LineHost::~LineHost() { close(); }

void LineHost::close() {
  if (!open_) return;
  open_ = false;
  raw_.leave();
  signals::setTaken(false);
  signals::uninstall();
}

bool LineHost::hungUp() const { return gone_ || signals::hangUpSignalled(); }

void LineHost::write(std::string_view cp437) {
  if (cp437.empty() || gone_) return;
  std::string bytes;
  for (char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == '\n') {
      bytes += "\r\n";
    } else if (b == '\b' || options_.cp437) {
      bytes += c;
    } else {
      pc::cp437::appendUtf8(bytes, pc::cp437::glyph(b));
    }
  }
  if (options_.telnet) {
    std::string encoded;
    door::Telnet::appendData(encoded, bytes);
    bytes = std::move(encoded);
  }
  if (!OutputWriter::writeWithin(options_.outputFd, bytes, kWriteWaitNs)) gone_ = true;
}

void LineHost::focus(const pc::FocusHint& hint) {
  dialogue_.focus(hint);
  write(dialogue_.takeOutput());
}

bool LineHost::keyReady() {
  for (;;) {
    if (dialogue_.hasKey() || !dialogue_.wantsLine()) return true;
    write(dialogue_.takeOutput());
    if (!input_.hasKey() || breakTyped_ || gone_) return false;
    // The keys typed (ahead, too) become a line, and the line the answer's
    // keys; each is shown once its question has been.
    line::LineReader::Typed typed = reader_.type(input_.takeKey());
    if (echo_) write(typed.echo);
    if (typed.endOfInput) gone_ = true;
    if (typed.line) dialogue_.answer(*typed.line);
  }
}

void LineHost::handleEvents() {
  unsigned events = signals::take();
  if (!open_ || options_.telnet) return;
  if (events & signals::kSuspend) {
    raw_.leave();
    signals::setTaken(false);
    signals::stopSelf();
    signals::take();  // the SIGCONT that woke us is this resume
    if (raw_.enter(options_.inputFd)) signals::setSaved(raw_.saved());
    signals::setTaken(true);
    // The question and what was typed of its answer, said again.
    write("\n");
    dialogue_.repeat();
    if (!keyReady() && echo_) write(reader_.pending());
  } else if (events & signals::kContinue) {
    raw_.reapply();
  }
}

void LineHost::readInput() {
  char buf[4096];
  const ssize_t n = ::read(options_.inputFd, buf, sizeof buf);
  // A signal first: the caller looks at it before reading again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    gone_ = true;  // end of input or EIO: nobody is there any more
    return;
  }
  std::string_view bytes(buf, static_cast<std::size_t>(n));
  std::string data;
  if (options_.telnet) {
    std::string replies;
    telnet_.feed(bytes, data, replies);
    if (!replies.empty()) OutputWriter::writeWithin(options_.outputFd, replies, kWriteWaitNs);
    // No tty turns Ctrl+C or Ctrl+\ into a signal here: they are the break.
    if (data.find_first_of("\x03\x1c") != std::string::npos) breakTyped_ = true;
    bytes = data;
  }
  input_.feed(bytes, monotonicNs());
}

void LineHost::pump(std::int64_t timeoutNs) {
  if (std::int64_t resolved = input_.untilResolvedNs(monotonicNs()); resolved >= 0) {
    timeoutNs = timeoutNs < 0 ? resolved : std::min(timeoutNs, resolved);
  }
  pollfd fds[2] = {{signals::wakeFd(), POLLIN, 0}, {gone_ ? -1 : options_.inputFd, POLLIN, 0}};
  timespec ts{timeoutNs / 1'000'000'000, timeoutNs % 1'000'000'000};
  int n = ppoll(fds, 2, timeoutNs < 0 ? nullptr : &ts, nullptr);
  if (n > 0 && (fds[1].revents & POLLIN)) {
    readInput();
  } else if (n > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    gone_ = true;
  } else {
    input_.advance(monotonicNs());
  }
  if (signals::pending()) handleEvents();
}

bool LineHost::keyAvailable() {
  if (signals::pending()) handleEvents();
  if (keyReady()) return true;
  pump(kPollWaitNs);
  return keyReady();
}

pc::Key LineHost::waitKey() {
  while (!keyReady()) {
    if (breakRequested()) return pc::Char(0x03);
    pump(-1);
  }
  return dialogue_.takeKey();
}

bool LineHost::waitKeyFor(std::uint32_t ms) {
  const std::int64_t deadline = monotonicNs() + std::int64_t{ms} * 1'000'000;
  for (;;) {
    if (keyReady()) return true;
    if (breakRequested()) return false;
    const std::int64_t left = deadline - monotonicNs();
    if (left <= 0) return false;
    pump(left);
  }
}

bool LineHost::breakRequested() {
  if (signals::pending()) handleEvents();
  return gone_ || breakTyped_ || signals::breakRequested();
}

std::uint64_t LineHost::nowMs() { return static_cast<std::uint64_t>((monotonicNs() - startNs_) / 1'000'000); }

}  // namespace host::terminal
