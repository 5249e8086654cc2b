// jixgen-login: the login shell of the applicants' account. sshd runs every
// session, a forced command included, through the account's shell as
// "SHELL -c COMMAND"; this one ignores what it is asked to run and starts
// jixgen, so the account can run nothing else: the jixgen in its own folder
// (a build), else the one in the bin folder beside it (installed, it is in
// sbin, as login programs are: /usr/sbin/jixgen-login starts /usr/bin/jixgen).
// The umask gives the staff group the run's folder and file, and nobody else.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main() {
  ::umask(0007);
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string program = "/usr/local/bin/jixgen";
  if (length > 0) {
    const std::string path(self, static_cast<std::size_t>(length));
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    program = folder + "jixgen";
    if (::access(program.c_str(), X_OK) != 0) program = folder + "../bin/jixgen";
  }
  char name[] = "jixgen";
  char* arguments[] = {name, nullptr};
  ::execv(program.c_str(), arguments);
  std::fprintf(stderr, "jixgen-login: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 126;
}
