// Arbitrary terminal input, with pauses between its pieces, through the key
// decoder. The input is a row of pieces: a byte below 80h says that the
// next (byte + 1) bytes arrive, one of 80h and above that (byte - 80h) x 10
// milliseconds pass. Checked throughout: every key is a character or an
// extended key (never both, never neither), no byte gives more than one key
// (an Esc pair aside, whose two bytes give two), and once enough time
// passes nothing is left waiting. Answers are bounded as the decoder says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/vt/key_decoder.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "key decoder invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using host::vt::KeyDecoder;
  // The first byte picks the Esc delay, as ESCDELAY would (0 included), its
  // lowest bit whether colour answers are due, and the next three a BBS
  // caller's input: code page 437, CTerm's keys, DoorWay.
  int escDelayMs = size > 0 ? data[0] : KeyDecoder::kDefaultEscDelayMs;
  KeyDecoder decoder(escDelayMs);
  decoder.expectColours(size > 0 && (data[0] & 1));
  decoder.setCp437Input(size > 0 && (data[0] & 2));
  decoder.setCtermKeys(size > 0 && (data[0] & 4));
  decoder.setDoorwayKeys(size > 0 && (data[0] & 8));
  std::size_t fed = 0, keys = 0;
  auto drain = [&] {
    while (decoder.hasKey()) {
      pc::Key key = decoder.takeKey();
      check((key.ch == 0) != (key.scan == 0), "a key is a character or an extended key");
      ++keys;
    }
    while (decoder.hasAnswer()) {
      check(decoder.takeAnswer().body.size() <= KeyDecoder::kLongestAnswer + 1, "an answer is bounded");
    }
    check(keys <= fed, "no more keys than bytes");
    check(decoder.waiting() || decoder.msUntilTimeout() == 0, "no timeout without a wait");
    check(decoder.msUntilTimeout() >= 0, "no timeout in the past");
  };
  for (std::size_t at = size > 0 ? 1 : 0; at < size;) {
    std::uint8_t piece = data[at++];
    if (piece >= 0x80) {
      decoder.elapsed((piece - 0x80) * 10);
    } else {
      for (std::size_t n = 0; n <= piece && at < size; ++n, ++fed) decoder.feed(data[at++]);
    }
    drain();
  }
  decoder.elapsed(KeyDecoder::kPasteIdleMs + KeyDecoder::kAnswerIdleMs + escDelayMs + 1);
  drain();
  check(!decoder.waiting(), "time resolves every partial sequence");
  return 0;
}
