// A pseudo-terminal whose far end the test holds, for the end-to-end and
// host tests, the benchmarks and the SSH tool: what a program writes on the
// terminal's side comes out of master(), what is written to master() is
// typed at it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace terminal_test {

class Pty {
 public:
  // Whether the pair could be made: see ok().
  explicit Pty(int columns = 80, int rows = 25);
  // A child still running is killed; both ends are closed.
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  // The program's side, until the child has it alone (see spawn).
  int slave() const { return slave_; }

  // Runs body in a child whose controlling terminal, standard input,
  // output and error are the program's side; body execs or _exits. With
  // keepSlave false the parent lets go of that side, so that reading
  // master() ends once every program on it has gone.
  pid_t spawn(const std::function<void()>& body, bool keepSlave = false);
  pid_t pid() const { return pid_; }

  // Every block read is passed to the answerer, and what it returns is
  // written back as the terminal's answer (a screen's replies, a DA1).
  using Answerer = std::function<std::string(std::string_view)>;
  void answerWith(Answerer answerer) { answerer_ = std::move(answerer); }
  // Keeps only the last bytes of the output (0: all of it); bytesRead()
  // still counts everything.
  void keepOutputTail(std::size_t bytes) { tail_ = bytes; }

  // Reads whatever comes for ms milliseconds.
  void readFor(int ms);
  // Waits up to ms for output, then takes what is there without waiting more.
  void drain(int ms);
  // Reads until the output holds text after position from; false when it
  // did not come within timeoutMs or the program's side closed.
  bool readUntil(std::string_view text, std::size_t from = 0, int timeoutMs = 10000);
  const std::string& output() const { return output_; }
  std::size_t bytesRead() const { return bytesRead_; }
  // End of file or an error on master(): nobody holds the program's side.
  bool closed() const { return closed_; }

  // Typed at the program, as a whole; false when not all of it went.
  bool write(std::string_view bytes) const;
  // The kernel sends SIGWINCH to the foreground.
  void resize(int columns, int rows) const;
  // The line drops, as when the far end of a connection goes.
  void hangUp();

  // Reads while waiting for the child; its wait status, or nothing when it
  // had not ended within timeoutMs. usage, if given, gets what it used.
  std::optional<int> waitExit(int timeoutMs, rusage* usage = nullptr);
  void kill(int signal);

 private:
  bool readBlock(int timeoutMs);

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false, closed_ = false;
  Answerer answerer_;
  std::size_t tail_ = 0, bytesRead_ = 0;
  std::string output_;
};

}  // namespace terminal_test
