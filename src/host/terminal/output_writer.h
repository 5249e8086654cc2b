// Where the frames go: a queue of bytes in front of a non-blocking file
// descriptor (a terminal's own description, or a socket). Writing never
// blocks the program: what the far end has not taken yet waits here and
// goes when it can take it. The writer knows nothing of frames beyond the
// one rule that makes the newest frame win: what is still queued of a frame
// can be cut down to the end of the sequence in progress. The bytes may be
// held back past a stream position (the host's pacing sets it), and the
// host is told whenever bytes went.
//
// A link that needs its bytes escaped (a telnet link doubles IAC) sets an
// encoder; everything queued, the final text included, goes through it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host::terminal {

class OutputWriter {
 public:
  using Encoder = std::function<void(std::string_view bytes, std::string& out)>;
  // Told the stream position written up to, each time bytes went.
  using Written = std::function<void(std::uint64_t writtenEnd)>;

  // fd must be non-blocking; it stays the caller's.
  void attach(int fd);
  void detach();
  int fd() const { return fd_; }
  void setEncoder(Encoder encoder) { encoder_ = std::move(encoder); }
  void onWritten(Written written) { written_ = std::move(written); }
  // Bytes past stream position limit wait (none: nothing waits); it may
  // change while bytes go, from onWritten.
  void setLimit(std::optional<std::uint64_t> limit) { limit_ = limit; }

  // Queues bytes and writes what the far end takes now.
  void write(std::string_view bytes);
  // Queues bytes only; they go at the next write or flush.
  void queue(std::string_view bytes);
  // The same, past the encoder: the link's own bytes (telnet's replies).
  void writeRaw(std::string_view bytes);
  // Writes what the far end takes now and the limit lets go; true when
  // nothing is left.
  bool flush();
  bool idle() const { return pending_.empty(); }
  // Whether some of what is queued may go now (the limit lets it).
  bool writable() const { return sent_ < sendable(); }
  // Lifts the limit and waits up to timeoutNs for the far end to take
  // everything; true when it did.
  bool drain(std::int64_t timeoutNs);
  // Forgets what is still queued.
  void discard();
  // Cuts what is queued down to what ends the sequence or the text the far
  // end is in the middle of (see sequenceStart).
  void cutToSequenceEnd();
  // Where in bytes, at from or after it, the next sequence begins: an ESC,
  // since frames hold none inside a sequence, except an ESC shown as a glyph
  // after the NUL of code page 437's DoorWay; npos when none does.
  static std::size_t sequenceStart(std::string_view bytes, std::size_t from);

  // The far end is gone (EIO, EPIPE, a hang-up): nothing more is written.
  bool hungUp() const { return hungUp_; }
  void setHungUp() { hungUp_ = true; }

  // Positions in the stream of bytes: every byte ever queued counts, so a
  // position marks a point (such as the end of a frame) for good.
  std::uint64_t queuedEnd() const { return base_ + pending_.size(); }
  std::uint64_t writtenEnd() const { return base_ + sent_; }
  std::size_t queuedBytes() const { return pending_.size() - sent_; }

  // Writes text to fd once the terminal is given back, within timeoutNs
  // whatever the far end does: a terminal gets a non-blocking description of
  // its own, anything else is made non-blocking for the while. True when
  // all of it went.
  static bool writeWithin(int fd, std::string_view text, std::int64_t timeoutNs);

 private:
  void reset();
  // The end of what may be written now, as an index into pending_.
  std::size_t sendable() const;

  int fd_ = -1;
  bool socket_ = false;  // sent with MSG_NOSIGNAL: a closed socket is EPIPE, not SIGPIPE
  Encoder encoder_;
  Written written_;
  std::optional<std::uint64_t> limit_;
  std::string pending_;
  std::size_t sent_ = 0;
  std::uint64_t base_ = 0;  // the stream position of pending_'s first byte
  bool hungUp_ = false;
};

// A non-blocking description of the terminal on a file descriptor. Where
// the terminal can be opened again by name it is a description of our own,
// so that O_NONBLOCK reaches neither the shell nor the other programs that
// share the terminal's; else the given one, with its flags put back at
// release().
class NonBlockingTty {
 public:
  NonBlockingTty() = default;
  NonBlockingTty(const NonBlockingTty&) = delete;
  NonBlockingTty& operator=(const NonBlockingTty&) = delete;
  ~NonBlockingTty() { release(); }
  // access is O_WRONLY or O_RDONLY.
  bool open(int fd, int access);
  void release();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int shared_ = -1;       // the given descriptor, when it is the one used
  int sharedFlags_ = -1;  // its flags before O_NONBLOCK
};

// A monotonic clock in nanoseconds, for deadlines.
std::int64_t monotonicNs();

}  // namespace host::terminal
