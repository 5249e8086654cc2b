// Arbitrary bytes as a drop file of either format. Checked: a fault is one
// printable line that names the file and a line in it; what is read is
// within its ranges, and the names hold no control character.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/door/drop_file.h"
#include "pc/text.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "drop file invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace host::door;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (DropFormat format : {DropFormat::Door32, DropFormat::DoorSys}) {
    DropFileResult r = parseDropFile(text, format, "door32.sys");
    check(r.drop.has_value() == r.fault.empty(), "a file or a fault");
    if (!r.drop) {
      check(r.fault.starts_with("door32.sys:"), "a fault names the file");
      check(r.fault.size() > 11 && r.fault[11] >= '1' && r.fault[11] <= '9', "a fault names a line");
      check(pc::isPlainUtf8(r.fault) && r.fault.size() < 400, "a fault is one short printable line");
      continue;
    }
    const DropFile& d = *r.drop;
    check(d.format == format, "the format asked for");
    check(d.minutesLeft >= 0 && d.minutesLeft <= 999999 && d.node >= 0 && d.node <= 65535, "ranges kept");
    // A link's handle may be -1 (none: standard I/O); a local one has none.
    check(d.comm != Comm::Local || d.handle == -1, "no handle when local");
    check(d.handle >= -1, "a handle is a descriptor or -1");
    check(format == DropFormat::Door32 || d.handle < 0, "DOOR.SYS has no handle");
    check(pc::isPlainUtf8(d.alias) && pc::isPlainUtf8(d.realName), "names are printable");
    check(!d.alias.empty() || d.realName.empty(), "a handle falls back to the real name");
  }
  return 0;
}
