#include "host/terminal/output_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::terminal {
namespace {

// Waits up to timeoutNs for fd to take more; false when the time ran out.
bool awaitWritable(int fd, std::int64_t timeoutNs) {
  if (timeoutNs <= 0) return false;
  pollfd p{fd, POLLOUT, 0};
  timespec ts{timeoutNs / 1'000'000'000, timeoutNs % 1'000'000'000};
  return ppoll(&p, 1, &ts, nullptr) > 0;
}

// Writes bytes to the non-blocking fd until they went, the far end failed
// or the deadline passed; how many went.
std::size_t writeUntil(int fd, std::string_view bytes, std::int64_t deadlineNs) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!awaitWritable(fd, deadlineNs - monotonicNs())) break;
    } else {
      break;
    }
  }
  return done;
}

}  // namespace

std::int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

bool NonBlockingTty::open(int fd, int access) {
  release();
  char name[256];
  struct stat given {
  }, opened{};
  if (ttyname_r(fd, name, sizeof name) == 0 && fstat(fd, &given) == 0) {
    int own = ::open(name, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0 && fstat(own, &opened) == 0 && opened.st_rdev == given.st_rdev) {
      fd_ = own;
      return true;
    }
    if (own >= 0) ::close(own);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  fd_ = shared_ = fd;
  sharedFlags_ = flags;
  return true;
}

void NonBlockingTty::release() {
  if (shared_ >= 0) {
    fcntl(shared_, F_SETFL, sharedFlags_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = shared_ = sharedFlags_ = -1;
}

void OutputWriter::attach(int fd) {
  fd_ = fd;
  struct stat st {};
  socket_ = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  hungUp_ = false;
  reset();
}

void OutputWriter::detach() {
  fd_ = -1;
  reset();
}

void OutputWriter::reset() {
  base_ += pending_.size();
  pending_.clear();
  sent_ = 0;
}

void OutputWriter::write(std::string_view bytes) {
  queue(bytes);
  flush();
}

void OutputWriter::queue(std::string_view bytes) {
  if (hungUp_ || fd_ < 0 || bytes.empty()) return;
  if (encoder_) {
    encoder_(bytes, pending_);
  } else {
    pending_ += bytes;
  }
}

void OutputWriter::writeRaw(std::string_view bytes) {
  if (hungUp_ || fd_ < 0 || bytes.empty()) return;
  pending_ += bytes;
  flush();
}

std::size_t OutputWriter::sendable() const {
  if (!limit_) return pending_.size();
  if (*limit_ <= base_) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*limit_ - base_, pending_.size()));
}

bool OutputWriter::flush() {
  while (sent_ < pending_.size() && !hungUp_) {
    const std::size_t upTo = sendable();
    if (sent_ >= upTo) return false;  // held back until the limit moves
    ssize_t n = socket_ ? ::send(fd_, pending_.data() + sent_, upTo - sent_, MSG_NOSIGNAL)
                        : ::write(fd_, pending_.data() + sent_, upTo - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
      if (written_) written_(writtenEnd());
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return false;  // the far end is behind; the rest goes when it can take it
    } else {
      hungUp_ = true;  // EIO, EPIPE: the far end is gone
    }
  }
  reset();
  return true;
}

bool OutputWriter::drain(std::int64_t timeoutNs) {
  limit_.reset();
  const std::int64_t until = monotonicNs() + timeoutNs;
  while (!flush()) {
    if (!awaitWritable(fd_, until - monotonicNs())) return false;
  }
  return true;
}

void OutputWriter::discard() { reset(); }

std::size_t OutputWriter::sequenceStart(std::string_view bytes, std::size_t from) {
  for (std::size_t at = from; (at = bytes.find('\x1b', at)) != std::string_view::npos; ++at) {
    if (at == 0 || bytes[at - 1] != '\0') return at;
  }
  return std::string_view::npos;
}

void OutputWriter::cutToSequenceEnd() {
  if (pending_.empty()) return;
  std::size_t end = sent_ == 0 ? 0 : sequenceStart(pending_, sent_);
  if (end == std::string::npos) end = pending_.size();
  pending_.erase(end);
  if (sent_ >= pending_.size()) reset();
}

bool OutputWriter::writeWithin(int fd, std::string_view text, std::int64_t timeoutNs) {
  if (text.empty()) return true;
  const std::int64_t deadline = monotonicNs() + timeoutNs;
  if (isatty(fd)) {
    NonBlockingTty tty;
    if (!tty.open(fd, O_WRONLY)) return false;
    return writeUntil(tty.fd(), text, deadline) == text.size();
  }
  // A pipe or a socket whose reader stalled would hold the exit as well.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const bool wasBlocking = !(flags & O_NONBLOCK);
  if (wasBlocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool all = writeUntil(fd, text, deadline) == text.size();
  if (wasBlocking) fcntl(fd, F_SETFL, flags);
  return all;
}

}  // namespace host::terminal
