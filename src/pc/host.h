// The one seam between the emulated PC and the outside world. Everything
// that touches a real terminal, a clock or a signal lives behind it.
#pragma once

#include <cstdint>

#include "pc/focus_hint.h"
#include "pc/frame.h"
#include "pc/key_codes.h"

namespace pc {

// Whether a host sets the terminal's own 16 colours to show the emulated
// DAC: Auto when the terminal tells its colours, On even when it does not,
// Off never. The palette setting and the hosts share it.
enum class PaletteChoice { Auto, On, Off };

class Host {
 public:
  virtual ~Host() = default;

  // Shows the machine's visible state. Called at wait points when something changed.
  virtual void present(const Frame& frame) = 0;
  // True when a key is ready for takeKey(). May wait a few milliseconds when
  // nothing was drawn and no time passed since the last call (a polling loop).
  virtual bool keyAvailable() = 0;
  // Blocks until a key comes (or a break is requested, then returns any key).
  virtual Key waitKey() = 0;
  // Waits up to ms milliseconds for a key: true when one is ready for
  // waitKey(), false when the time ran out or a break was requested. A host
  // that can sleep on its input until a key comes does; this one looks
  // every 20 ms, often enough that nobody feels it.
  virtual bool waitKeyFor(std::uint32_t ms) {
    for (;;) {
      if (keyAvailable()) return true;
      if (ms == 0 || breakRequested()) return false;
      std::uint32_t step = ms < 20 ? ms : 20;
      sleepFor(step);
      ms -= step;
    }
  }
  // Empties the type-ahead buffer.
  virtual void flushKeys() = 0;
  // Waits about ms milliseconds.
  virtual void sleepFor(std::uint32_t ms) = 0;
  // The Ctrl-Break stand-in: true once the user asked the program to stop.
  virtual bool breakRequested() = 0;
  virtual void beep() = 0;
  // Milliseconds on the host's clock (virtual in tests).
  virtual std::uint64_t nowMs() = 0;
  // The focus moved (a field is being typed, a bar moved). A host without
  // a use for it ignores it.
  virtual void focus(const FocusHint& hint) { (void)hint; }
};

}  // namespace pc
