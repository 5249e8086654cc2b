// Figures for a door whose caller floods it: jixgen --door on a loopback
// telnet socket, its caller sending negotiations (DO ECHO, DONT ECHO, each
// with a reply) as fast as the link takes them for 4 s and reading nothing.
// Printed: what the caller got through, the door's peak memory (VmHWM)
// against its memory before the flood, and how long the door took to end
// once the caller hung up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A /proc/pid/status figure in KiB (VmRSS, VmHWM), -1 when not there.
long statusKib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

// Reads and drops what came, for ms milliseconds.
void readFor(int fd, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  char block[65536];
  while (Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0 && ::read(fd, block, sizeof block) <= 0) return;
  }
}

}  // namespace

int main() {
  char folder[] = "/tmp/door_bench.XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string dir = folder;
  std::ofstream(dir + "/jixgen.conf") << "board_name = The Ember Vault\nboard_phone = +1 555-010-0142\n";

  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("loopback");
    return 1;
  }
  int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    return 1;
  }
  int line = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  std::ofstream(dir + "/door32.sys")
      << "2\r\n"
      << line
      << "\r\n115200\r\nBench Board\r\n7\r\nPat Example\r\nNightjar\r\n50\r\n30\r\n1\r\n"
         "3\r\n";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::unsetenv("TERM");
    ::setenv("JIXGEN_CONFIG", (dir + "/jixgen.conf").c_str(), 1);
    ::execl(JIXGEN_BINARY, "jixgen", "--door", (dir + "/door32.sys").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(line);

  readFor(caller, 1000);  // the title comes on
  const long before = statusKib(pid, "VmRSS");

  const unsigned char pair[] = {255, 253, 1, 255, 254, 1};  // IAC DO ECHO, IAC DONT ECHO
  std::string block;
  while (block.size() < 65536) block.append(reinterpret_cast<const char*>(pair), sizeof pair);
  ::fcntl(caller, F_SETFL, ::fcntl(caller, F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  const auto floodEnds = Clock::now() + std::chrono::seconds(4);
  while (Clock::now() < floodEnds) {
    ssize_t n = ::send(caller, block.data(), block.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      pollfd p{caller, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
  const long peak = statusKib(pid, "VmHWM");

  const auto hungUp = Clock::now();
  ::close(caller);
  int status = 0;
  bool ended = false;
  while (Clock::now() - hungUp < std::chrono::seconds(30)) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double endSeconds = std::chrono::duration<double>(Clock::now() - hungUp).count();
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }

  std::printf("telnet flood, 4 s at loopback speed, nothing read\n");
  std::printf("  sent by the caller          %10.1f MiB (the door stops reading once its queue is full)\n",
              static_cast<double>(sent) / (1024.0 * 1024.0));
  std::printf("  door memory before          %10.1f MiB\n", static_cast<double>(before) / 1024.0);
  std::printf("  door peak memory (VmHWM)    %10.1f MiB (goal < 64 MiB)\n",
              static_cast<double>(peak) / 1024.0);
  if (ended) {
    std::printf("  end after the hang-up       %10.3f s, exit %d (goal < 10 s)\n", endSeconds,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  } else {
    std::printf("  end after the hang-up       not within 30 s\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
