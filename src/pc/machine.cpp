#include "pc/machine.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

Machine* current = nullptr;

// The EGA-compatible 64 colours: bits 0-2 add two thirds of blue, green,
// red; bits 3-5 add one third. A VGA loads these into DAC entries 0-63.
Rgb6 egaColour(int index) {
  auto component = [index](int high, int low) {
    return static_cast<std::uint8_t>(((index >> high) & 1) * 42 + ((index >> low) & 1) * 21);
  };
  return Rgb6{component(2, 5), component(1, 4), component(0, 3)};
}

// Text colour i is shown through attribute palette register i, which mode 3
// points at these DAC entries (brown is 14h, the bright colours 38h-3Fh).
constexpr std::array<std::uint8_t, 16> kTextPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Versions of what a machine holds, unique among all machines: a mark from
// one never matches another's.
std::uint64_t nextVersion() {
  static std::uint64_t versions = 0;
  return ++versions;
}

}  // namespace

void setBootPalette(Frame& frame) {
  for (int i = 0; i < 64; ++i) frame.dac[i] = egaColour(i);
  frame.attributePalette = kTextPalette;
}

Machine::Machine(Host& host, Adapter adapter, std::uint8_t videoMode)
    : host_(&host), adapter_(adapter), mode_(videoMode) {
  Frame boot;
  setBootPalette(boot);
  dac_ = boot.dac;
  dacVersion_ = nextVersion();
  attributePalette_ = boot.attributePalette;
  // The screen the program finds: blank, light grey on black.
  clearScreen(kColourSegment);
  clearScreen(kMonoSegment);
}

ScreenImage& Machine::segmentBytes(std::uint16_t segment) {
  return segment == kMonoSegment ? mono_ : colour_;
}
const ScreenImage& Machine::segmentBytes(std::uint16_t segment) const {
  return segment == kMonoSegment ? mono_ : colour_;
}

void Machine::clearScreen(std::uint16_t segment) {
  auto& bytes = segmentBytes(segment);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = ' ';
    bytes[i + 1] = 0x07;
  }
  textChanged();
}

void Machine::textChanged() {
  textVersion_ = nextVersion();
  ++changes_;
}

// Offsets past the 4000 bytes of page 0 land in memory nobody shows.
std::uint8_t Machine::peek(std::uint16_t segment, std::size_t offset) const {
  return offset < kScreenBytes ? segmentBytes(segment)[offset] : 0;
}

// Only what makes a difference counts as a change: a field redrawn as it
// stands (each key of a paste into a full field) costs no frame.
void Machine::poke(std::uint16_t segment, std::size_t offset, std::uint8_t value) {
  if (offset >= kScreenBytes) return;
  std::uint8_t& cell = segmentBytes(segment)[offset];
  if (cell == value) return;
  cell = value;
  textChanged();
}

void Machine::pokeWord(std::uint16_t segment, std::size_t offset, std::uint16_t word) {
  poke(segment, offset, static_cast<std::uint8_t>(word & 0xFF));
  poke(segment, offset + 1, static_cast<std::uint8_t>(word >> 8));
}

void Machine::copyIn(std::uint16_t segment, const std::uint8_t* bytes, std::size_t count) {
  count = std::min<std::size_t>(count, kScreenBytes);
  std::memcpy(segmentBytes(segment).data(), bytes, count);
  textChanged();
}

void Machine::copyOut(std::uint16_t segment, std::uint8_t* bytes, std::size_t count) const {
  count = std::min<std::size_t>(count, kScreenBytes);
  std::memcpy(bytes, segmentBytes(segment).data(), count);
}

// The DAC: writing an index to 3C8h (or 3C7h for reading) selects an entry
// and resets the component counter; three accesses to 3C9h move red, green
// and blue, and after the blue one the index moves on to the next entry.
// Only the low six bits of each component exist.
std::uint8_t Machine::in(std::uint16_t port) {
  switch (port) {
    case kPortDacData: {
      std::uint8_t value = 0;
      const Rgb6& entry = dac_[dacReadIndex_];
      value = dacReadComponent_ == 0 ? entry.r : dacReadComponent_ == 1 ? entry.g : entry.b;
      if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        dacReadIndex_ = (dacReadIndex_ + 1) & 0xFF;
      }
      return value;
    }
    case kPortStatus: {
      // Input status 1: bit 0 is set during horizontal and vertical blanking,
      // bit 3 during vertical retrace. The emulated beam runs one step per
      // read, so every wait loop on these bits ends.
      std::uint64_t phase = statusReads_++ % 64;
      if (phase >= 60) return 0x09;
      return (phase % 4) >= 2 ? 0x01 : 0x00;
    }
    default:
      return 0xFF;
  }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kPortDacReadIndex:
      dacReadIndex_ = value;
      dacReadComponent_ = 0;
      break;
    case kPortDacWriteIndex:
      dacWriteIndex_ = value;
      dacWriteComponent_ = 0;
      break;
    case kPortDacData:
      dacLatch_[dacWriteComponent_] = value & 0x3F;
      if (++dacWriteComponent_ == 3) {
        dac_[dacWriteIndex_] = Rgb6{dacLatch_[0], dacLatch_[1], dacLatch_[2]};
        dacWriteComponent_ = 0;
        dacWriteIndex_ = (dacWriteIndex_ + 1) & 0xFF;
        // Every DAC write is a step a fade shows, even one that writes
        // what is there.
        dacVersion_ = nextVersion();
        ++changes_;
      }
      break;
    default:
      break;
  }
}

Regs Machine::int10(Regs regs) {
  switch (regs.ah()) {
    case 0x00:  // set video mode: the new mode starts with a blank screen
      mode_ = regs.al() & 0x7F;
      clearScreen(mode_ == 7 ? kMonoSegment : kColourSegment);
      setCursor(1, 1);
      break;
    case 0x01:  // set cursor shape: CH start line, CL end line
      if (cursorStart_ != regs.ch() || cursorEnd_ != regs.cl()) ++changes_;
      cursorStart_ = regs.ch();
      cursorEnd_ = regs.cl();
      break;
    case 0x0F:  // get video mode: AL mode, AH columns, BH page
      regs.ax = static_cast<std::uint16_t>((80 << 8) | mode_);
      regs.bx &= 0x00FF;
      break;
    case 0x1C:  // save/restore state: a VGA answers the size query with AL = 1Ch
      if (adapter_ == Adapter::Vga && regs.al() == 0x00) {
        regs.setAl(0x1C);
        regs.bx = 2;
      }
      break;
    case 0x12:  // alternate select
      if (regs.bl() == 0x32 && adapter_ == Adapter::Vga) {
        regs.setAl(0x12);  // video addressing control is a VGA function
      } else if (regs.bl() == 0x10 && adapter_ != Adapter::Cga) {
        // EGA information: BH colour (0), BL 256K, CH feature bits, CL switches.
        regs.bx = 0x0003;
        regs.cx = 0x0009;
      }
      break;
    default:
      break;
  }
  return regs;
}

Regs Machine::int21(Regs regs) {
  if (regs.ah() == 0x33) {  // get or set the Ctrl-Break check
    if (regs.al() == 0x00) {
      regs.setDl(dosBreakCheck_ ? 1 : 0);
    } else if (regs.al() == 0x01) {
      dosBreakCheck_ = regs.dl() != 0;
    }
  }
  return regs;
}

void Machine::setCursor(int column, int row) {
  if (cursorColumn_ == column && cursorRow_ == row) return;
  cursorColumn_ = column;
  cursorRow_ = row;
  ++changes_;
}

Frame Machine::snapshot() const {
  Frame frame;
  Seen none;
  snapshotInto(frame, none);
  return frame;
}

bool Machine::snapshotInto(Frame& frame, Seen& seen) const {
  static_assert(sizeof(Rgb6) == 3, "the DAC copies as bytes");
  bool changed = false;
  if (seen.text != textVersion_) {
    frame.cells = segmentBytes(mode_ == 7 ? kMonoSegment : kColourSegment);
    seen.text = textVersion_;
    changed = true;
  }
  if (seen.dac != dacVersion_) {
    std::memcpy(frame.dac.data(), dac_.data(), sizeof dac_);
    seen.dac = dacVersion_;
    changed = true;
  }
  auto take = [&changed](auto& to, const auto& from) {
    if (to == from) return;
    to = from;
    changed = true;
  };
  take(frame.attributePalette, attributePalette_);
  take(frame.cursorColumn, cursorColumn_);
  take(frame.cursorRow, cursorRow_);
  take(frame.cursorStart, cursorStart_);
  take(frame.cursorEnd, cursorEnd_);
  return changed;
}

Machine& machine() { return *current; }

MachineScope::MachineScope(Machine& m) : previous_(current) { current = &m; }
MachineScope::~MachineScope() { current = previous_; }

}  // namespace pc
