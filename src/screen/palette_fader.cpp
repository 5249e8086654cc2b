#include "screen/palette_fader.h"

#include "pc/frame.h"
#include "pc/machine.h"
#include "screen/console.h"
#include "screen/program_state.h"

// The VGA DAC holds 256 colours of three 6-bit components. Port 3C7h sets
// the entry to read and 3C8h the entry to write; port 3C9h then moves red,
// green and blue in turn, and the index steps on after each blue.
namespace PaletteFader {

std::array<DacColour, 64> SavedPalette{};

namespace {
bool instant = false;
const ProgramState::Joined kJoined(Reset);
}  // namespace

void Reset() {
  SavedPalette = {};
  instant = false;
}

void SetInstant(bool on) { instant = on; }
bool Instant() { return instant || Console::ReducedMotion(); }

DacColour ReadDacEntry(std::uint8_t index) {
  pc::Machine& m = pc::machine();
  m.out(pc::kPortDacReadIndex, index);
  DacColour colour;
  colour.red = m.in(pc::kPortDacData);
  colour.green = m.in(pc::kPortDacData);
  colour.blue = m.in(pc::kPortDacData);
  return colour;
}

void WriteDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  pc::Machine& m = pc::machine();
  m.out(pc::kPortDacWriteIndex, index);
  m.out(pc::kPortDacData, red);
  m.out(pc::kPortDacData, green);
  m.out(pc::kPortDacData, blue);
}

void SetFadeLevel(int level) {
  for (int i = 0; i < 64; ++i) {
    const DacColour& saved = SavedPalette[i];
    WriteDacEntry(static_cast<std::uint8_t>(i), pc::faded(saved.red, level), pc::faded(saved.green, level),
                  pc::faded(saved.blue, level));
  }
}

}  // namespace PaletteFader

void FadeOut() {
  using namespace PaletteFader;
  for (int i = 0; i < 64; ++i) SavedPalette[i] = ReadDacEntry(static_cast<std::uint8_t>(i));
  if (Instant()) return SetFadeLevel(0);
  for (int level = 63; level >= 0; --level) {
    SetFadeLevel(level);
    Console::Pause(15);
  }
}

void FadeIn() {
  if (PaletteFader::Instant()) return PaletteFader::SetFadeLevel(63);
  for (int level = 0; level <= 63; ++level) {
    PaletteFader::SetFadeLevel(level);
    Console::Pause(20);
  }
}
