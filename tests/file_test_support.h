// For tests of the file layer: a scratch folder that is the current
// directory while a test runs, the fixture around it, and a child process
// for what the test process itself must not change (its user, its resource
// limits).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "pc/program_exit.h"
#include "screen/io_error.h"

namespace file_test {

constexpr uid_t kNobody = 65534;

// A fresh folder under /tmp, made the current directory; the old one comes
// back and the folder goes away at the end.
class ScratchFolder {
 public:
  ScratchFolder() : previous_(std::filesystem::current_path()) {
    char pattern[] = "/tmp/jixgen-test-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::string path_;
};

// For tests of files: a scratch folder as the current directory and no I/O
// result carried in from another test or out to the next.
class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override { IoError::Clear(); }
  void TearDown() override { IoError::Clear(); }
  ScratchFolder folder_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// In the parent: lets the ordinary user work in this folder.
inline void HandFolderToOrdinaryUser(const std::string& folder) {
  if (::geteuid() == 0 && ::chown(folder.c_str(), kNobody, kNobody) != 0) {
    ADD_FAILURE() << "cannot hand " << folder << " to the ordinary user";
  }
}

// In the child: root ignores file permissions, so give it up for the
// nobody account. An ordinary user stays who it is.
inline void BecomeOrdinaryUser() {
  if (::geteuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    throw std::runtime_error("cannot become the ordinary user");
  }
}

// What a child process ended with: the ProgramExit its body threw, or the
// text its body returned.
struct ChildResult {
  std::optional<pc::ProgramExit> exit;
  std::string text;
};

// Runs body in a child process; any other end of the child fails the test.
inline ChildResult RunInChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    std::string message;
    int status = 0;
    try {
      message = "R" + body();
    } catch (const pc::ProgramExit& end) {
      // E, then code, kind and the length of the standard output text, one
      // a line, then both texts.
      message = "E" + std::to_string(end.code) + "\n" + std::to_string(static_cast<int>(end.kind)) + "\n" +
                std::to_string(end.stdoutText.size()) + "\n" + end.stdoutText + end.stderrText;
    } catch (const std::exception& problem) {
      message = problem.what();
      status = 1;
    }
    for (std::size_t done = 0; done < message.size();) {
      ssize_t count = ::write(pipeEnds[1], message.data() + done, message.size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    ::_exit(status);
  }
  ::close(pipeEnds[1]);
  std::string received;
  char block[4096];
  for (ssize_t count; (count = ::read(pipeEnds[0], block, sizeof block)) > 0;) {
    received.append(block, static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.empty()) {
    ADD_FAILURE() << "the child failed: " << received;
    return {};
  }
  if (received[0] == 'R') return {std::nullopt, received.substr(1)};

  pc::ProgramExit end;
  std::size_t at = 1;
  auto field = [&] {
    std::size_t newline = received.find('\n', at);
    int value = std::atoi(received.substr(at, newline - at).c_str());
    at = newline + 1;
    return value;
  };
  end.code = field();
  end.kind = static_cast<pc::ExitKind>(field());
  std::size_t stdoutLength = static_cast<std::size_t>(field());
  end.stdoutText = received.substr(at, stdoutLength);
  end.stderrText = received.substr(at + stdoutLength);
  return {end, {}};
}

// Makes a FIFO at path and, should the code under test wait on it for
// more than a few seconds, opens its other end so that the test ends (and
// fails, as rescued() tells) instead of hanging.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(const std::string& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo");
    thread_ = std::thread([this] {
      for (int i = 0; i < 500 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!done_) {
        rescued_ = true;
        // Both ends at once: a waiting reader gets end of file, a waiting writer a reader.
        int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fd >= 0) ::close(fd);
      }
    });
  }
  ~FifoWatchdog() { stop(); }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;
  // True when something had waited on the FIFO.
  bool rescued() {
    stop();
    return rescued_;
  }

 private:
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string path_;
  std::atomic<bool> done_{false}, rescued_{false};
  std::thread thread_;
};

}  // namespace file_test
