// pc::Host in a web page: the program compiled to WebAssembly draws through
// the terminal core's renderer into xterm.js and reads the bytes xterm.js
// reports through its key decoder, so the page speaks the same escape
// language as any terminal. Every wait yields to the browser
// (Asyncify): the page stays live while the program blocks on a key or a
// pause, and pauses keep their timing against performance.now().
//
// The page's side is web/jixgen-page.js: it queues the terminal's input,
// wakes a waiting program when input comes, and writes out what the host
// sends.
// Ctrl+C, which xterm.js reports as the byte 03h, is the Ctrl-Break stand-in.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "host/vt/colour_mode.h"
#include "host/vt/renderer.h"
#include "host/vt/terminal_input.h"
#include "pc/host.h"

namespace host::browser {

class BrowserHost final : public pc::Host {
 public:
  // A pause chain this far behind starts again from now.
  static constexpr double kBehindLimitMs = 100;
  // A polling loop that shows nothing new waits this long for input.
  static constexpr double kIdleWaitMs = 10;

  // Takes the page's terminal over (alternate screen, cursor hidden).
  // xterm.js takes both 24-bit colours and OSC 4, so either mode shows the
  // VGA colours exact; palette mode sends far less for a fade.
  explicit BrowserHost(vt::ColourMode mode);
  // Leaves the terminal as a shell would find it after a run.
  void close();
  // Called each time before the program yields to the browser. The page
  // can only go away (a closed tab, a reload) while the program yields, so
  // what the hook hands the page then is everything the program has done.
  void onYield(std::function<void()> hook) { yieldHook_ = std::move(hook); }

  // --- pc::Host ---
  void present(const pc::Frame& frame) override;
  bool keyAvailable() override;
  pc::Key waitKey() override;
  void flushKeys() override;
  void sleepFor(std::uint32_t ms) override;
  bool breakRequested() override;
  void beep() override;
  std::uint64_t nowMs() override;
  // Said in the page's live region, once for each change.
  void focus(const pc::FocusHint& hint) override;

 private:
  // Yields to the browser for up to ms milliseconds (negative: until input
  // comes), then takes what arrived.
  void wait(double ms);
  void takeInput();
  void drawPending();
  void send(const std::string& bytes);

  vt::ColourMode mode_;
  vt::Renderer renderer_;
  vt::TerminalInput input_;
  std::function<void()> yieldHook_;
  std::string buffer_;
  std::string focusText_;
  pc::Frame frame_;
  bool framePending_ = false;
  bool break_ = false;
  bool open_ = true;
  bool activity_ = true;
  bool deadlineValid_ = false;
  double deadline_ = 0;
  double start_ = 0;
};

}  // namespace host::browser
