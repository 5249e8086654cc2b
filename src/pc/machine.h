// The emulated PC: what the program reaches through DOS, the video BIOS,
// video memory and I/O ports. No I/O, no clock and no terminal code live
// here; a Host shows the machine's state and delivers its keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/frame.h"
#include "pc/host.h"

namespace pc {

constexpr std::uint16_t kColourSegment = 0xB800;
constexpr std::uint16_t kMonoSegment = 0xB000;

constexpr std::uint16_t kPortDacReadIndex = 0x3C7;
constexpr std::uint16_t kPortDacWriteIndex = 0x3C8;
constexpr std::uint16_t kPortDacData = 0x3C9;
constexpr std::uint16_t kPortStatus = 0x3DA;

// The adapter the BIOS answers for. A VGA is the default; the others exist
// so tests can reach the detection's other paths.
enum class Adapter { Vga, Ega, Cga };

struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint8_t al() const { return ax & 0xFF; }
  std::uint8_t ah() const { return ax >> 8; }
  std::uint8_t bl() const { return bx & 0xFF; }
  std::uint8_t cl() const { return cx & 0xFF; }
  std::uint8_t ch() const { return cx >> 8; }
  std::uint8_t dl() const { return dx & 0xFF; }
  void setAl(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void setAh(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void setDl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
};

class Machine {
 public:
  explicit Machine(Host& host, Adapter adapter = Adapter::Vga, std::uint8_t videoMode = 3);

  Host& host() { return *host_; }

  // --- video memory (4000 bytes of page 0 in each text segment) ---
  std::uint8_t peek(std::uint16_t segment, std::size_t offset) const;
  void poke(std::uint16_t segment, std::size_t offset, std::uint8_t value);
  void pokeWord(std::uint16_t segment, std::size_t offset, std::uint16_t word);
  void copyIn(std::uint16_t segment, const std::uint8_t* bytes, std::size_t count);
  void copyOut(std::uint16_t segment, std::uint8_t* bytes, std::size_t count) const;

  // --- ports ---
  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);
  void cli() { interruptsEnabled_ = false; }
  void sti() { interruptsEnabled_ = true; }
  bool interruptsEnabled() const { return interruptsEnabled_; }

  // --- BIOS and DOS ---
  Regs int10(Regs regs);
  Regs int21(Regs regs);
  std::uint8_t videoMode() const { return mode_; }
  bool dosBreakCheck() const { return dosBreakCheck_; }

  // --- cursor, as the BIOS keeps it (1-based) ---
  int cursorColumn() const { return cursorColumn_; }
  int cursorRow() const { return cursorRow_; }
  void setCursor(int column, int row);
  std::uint8_t cursorStart() const { return cursorStart_; }
  std::uint8_t cursorEnd() const { return cursorEnd_; }

  // --- keyboard: the scan code still owed after a 0 ---
  std::optional<std::uint8_t>& pendingScan() { return pendingScan_; }

  // --- direct views for tests and hosts ---
  Rgb6 dacEntry(int index) const { return dac_[index]; }
  std::uint8_t attributePalette(int colour) const { return attributePalette_[colour & 15]; }
  std::uint64_t statusReads() const { return statusReads_; }
  // Incremented by every change a host could see.
  std::uint64_t changeCount() const { return changes_; }
  Frame snapshot() const;
  // What a frame kept by its caller was last brought up to: the versions of
  // the text and the DAC it holds (the defaults match none).
  struct Seen {
    std::uint64_t text = ~0ULL, dac = ~0ULL;
  };
  // Brings a frame kept from the last call up to date, copying the text and
  // the DAC only when they were written since then. False when the frame
  // shows nothing new: changes that undid themselves (a field redrawn as it
  // stands, the cursor moved away and back) make no frame.
  bool snapshotInto(Frame& frame, Seen& seen) const;

 private:
  ScreenImage& segmentBytes(std::uint16_t segment);
  const ScreenImage& segmentBytes(std::uint16_t segment) const;
  void clearScreen(std::uint16_t segment);
  void textChanged();

  Host* host_;
  Adapter adapter_;
  std::uint8_t mode_;
  ScreenImage colour_{};
  ScreenImage mono_{};
  std::array<Rgb6, 256> dac_{};
  std::array<std::uint8_t, 16> attributePalette_{};
  int dacReadIndex_ = 0, dacReadComponent_ = 0;
  int dacWriteIndex_ = 0, dacWriteComponent_ = 0;
  std::array<std::uint8_t, 3> dacLatch_{};
  std::uint64_t statusReads_ = 0;
  bool interruptsEnabled_ = true;
  bool dosBreakCheck_ = true;
  int cursorColumn_ = 1, cursorRow_ = 1;
  std::uint8_t cursorStart_ = 6, cursorEnd_ = 7;
  std::optional<std::uint8_t> pendingScan_;
  std::uint64_t changes_ = 0;
  // Unique among all machines: a mark from one never matches another's.
  std::uint64_t textVersion_ = 0;
  std::uint64_t dacVersion_ = 0;
};

// Sets the DAC and attribute palette a VGA BIOS leaves in mode 3, as every
// machine starts.
void setBootPalette(Frame& frame);

// The one machine the program runs on, installed by main or a test fixture.
Machine& machine();

class MachineScope {
 public:
  explicit MachineScope(Machine& m);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace pc
