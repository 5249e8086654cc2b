// Arbitrary bytes as a settings file, read the way the program reads one.
// Checked: the settings read are within their rules, and a fault is one
// line of printable UTF-8 of bounded length whatever the file held, so that
// nothing of the file reaches the terminal raw.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "appfile/settings.h"
#include "pc/text.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "settings invariant broken: %s\n", what);
  std::abort();
}

// One file in memory for the whole run, rewritten for every input and
// read through its name, as the program reads a settings file.
struct Scratch {
  int fd;
  std::string path;
};

const Scratch& ScratchFile() {
  static const Scratch scratch = [] {
    int fd = ::memfd_create("jixgen.conf", MFD_CLOEXEC);
    Check(fd >= 0, "a file in memory");
    // A file in memory is made with mode 0777; a settings file others may
    // write to would be refused unread.
    Check(::fchmod(fd, 0600) == 0, "the file is the user's alone");
    return Scratch{fd, "/proc/self/fd/" + std::to_string(fd)};
  }();
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& scratch = ScratchFile();
  const std::string& path = scratch.path;
  Check(::ftruncate(scratch.fd, 0) == 0, "the file empties");
  Check(::pwrite(scratch.fd, data, size, 0) == static_cast<ssize_t>(size), "the file takes the input");

  Environment environment;
  environment.jixgenConfig = path;
  SettingsResult result = LoadSettings(environment);
  Check(result.file == path, "the file asked for is the file read");
  if (!result.fault.empty()) {
    Check(pc::isPlainUtf8(result.fault), "a fault is printable");
    Check(result.fault.size() < path.size() + 512, "a fault is short");
    Check(result.fault.starts_with(path), "a fault names the file");
    return 0;
  }
  Check(size <= kMaxSettingsFileSize, "a large file is refused");
  const Settings& s = result.settings;
  Check(s.pace >= 0 && s.pace <= kMaxPace, "pace within its range");
  Check(s.idleTimeout >= 0 && s.idleTimeout <= kMaxIdleTimeout, "idle_timeout within its range");
  Check(pc::isPlainUtf8(s.inbox) && pc::isPlainUtf8(s.uploadUrl), "plain values are printable");
  for (const auto* text :
       {&s.notice.BoardName, &s.notice.BoardPhone, &s.notice.GuestAlias, &s.notice.GuestPassword}) {
    for (char c : text->view()) {
      const auto byte = static_cast<std::uint8_t>(c);
      Check(byte != 0 && !(byte >= 0x07 && byte <= 0x0F) && byte != 0x1A && byte != 0x1B,
            "no byte in the notice that a file or a terminal acts on");
    }
  }
  return 0;
}
