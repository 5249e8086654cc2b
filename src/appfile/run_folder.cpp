#include "appfile/run_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/printable.h"

namespace {

// Beyond the process id: for a run in the same second as an earlier
// process of the same id (ids wrap), the next free suffix.
constexpr int kMaxSuffix = 100;

std::string CurrentDirectory() {
  std::string path(4096, '\0');
  if (!::getcwd(path.data(), path.size())) return {};
  path.resize(std::strlen(path.c_str()));
  return path;
}

}  // namespace

std::string RunFolderName(std::time_t startedAt, pid_t pid) {
  std::tm utc{};
  ::gmtime_r(&startedAt, &utc);
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02dT%02d%02d%02dZ-%ld", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(pid));
  return name;
}

RunFolderResult EnterRunFolder(const std::string& inbox) {
  auto fault = [&inbox](const char* what, int error) {
    return RunFolderResult{"", "cannot " + std::string(what) + " in the inbox " + pc::printable(inbox) +
                                   ": " + std::strerror(error)};
  };
  std::string base = inbox + "/" + RunFolderName(std::time(nullptr), ::getpid());
  std::string made = base;
  for (int suffix = 2; ::mkdir(made.c_str(), 0777) != 0; ++suffix) {
    if (errno != EEXIST || suffix > kMaxSuffix) return fault("make a folder for this run", errno);
    made = base + "-" + std::to_string(suffix);
  }
  if (::chdir(made.c_str()) != 0) {
    int error = errno;
    ::rmdir(made.c_str());
    return fault("enter the folder for this run", error);
  }
  return {CurrentDirectory(), ""};
}

void RemoveRunFolderIfEmpty(const std::string& path) {
  // rmdir takes only an empty folder, so a file in it keeps it.
  if (!path.empty()) ::rmdir(path.c_str());
}
