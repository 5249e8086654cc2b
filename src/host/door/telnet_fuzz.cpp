// Arbitrary bytes from a caller, in pieces, through the telnet layer.
// Checked: the caller's data is never longer than what came, every answer
// is a whole IAC verb option triple or the one request for the terminal's
// type, a window size taken is not empty and a terminal type is bounded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/door/telnet.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "telnet invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using host::door::Telnet;
  Telnet telnet;
  telnet.greeting();
  std::string out, replies;
  // The first byte of each piece says how many bytes follow in it.
  for (std::size_t at = 0; at < size;) {
    std::size_t length = data[at] % 16 + 1;
    ++at;
    std::size_t piece = std::min(length, size - at);
    telnet.feed(std::string(reinterpret_cast<const char*>(data + at), piece), out, replies);
    at += piece;
  }
  check(out.size() <= size, "no more data than came");
  const std::string typeRequest = {static_cast<char>(Telnet::kIac),          static_cast<char>(Telnet::kSb),
                                   static_cast<char>(Telnet::kTerminalType), 1,
                                   static_cast<char>(Telnet::kIac),          static_cast<char>(Telnet::kSe)};
  int typeRequests = 0;
  for (std::size_t i = 0; i < replies.size();) {
    if (replies.compare(i, typeRequest.size(), typeRequest) == 0) {
      ++typeRequests;
      i += typeRequest.size();
      continue;
    }
    check(i + 3 <= replies.size(), "answers are triples");
    check(static_cast<std::uint8_t>(replies[i]) == Telnet::kIac, "an answer starts with IAC");
    auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    check(verb >= Telnet::kWill, "an answer is WILL, WONT, DO or DONT");
    i += 3;
  }
  check(typeRequests <= 1, "the terminal type is asked for once");
  check(telnet.terminalType().size() <= Telnet::kLongestTerminalType, "a terminal type is bounded");
  if (auto s = telnet.windowSize()) check(s->columns > 0 && s->rows > 0, "a window size is not empty");
  return 0;
}
