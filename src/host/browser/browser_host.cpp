#include "host/browser/browser_host.h"

#include <emscripten.h>

#include <algorithm>
#include <utility>
#include <vector>

// The page's half of the seam (web/jixgen-page.js, Module.jixgenPage).
// clang-format off
EM_JS(void, jixgen_send, (const char* data, int length), {
  Module.jixgenPage.write(HEAPU8.slice(data, data + length));
});
EM_JS(int, jixgen_input_length, (), {
  return Module.jixgenPage.input.length;
});
EM_JS(void, jixgen_take_input, (char* out, int length), {
  HEAPU8.set(Module.jixgenPage.input.splice(0, length), out);
});
EM_JS(void, jixgen_focus, (const char* text), {
  Module.jixgenPage.focus(UTF8ToString(text));
});
EM_ASYNC_JS(void, jixgen_wait, (double ms), {
  await Module.jixgenPage.wait(ms);
});
// clang-format on

namespace host::browser {
namespace {

constexpr std::uint8_t kInterrupt = 0x03;  // what xterm.js sends for Ctrl+C
constexpr std::string_view kPasteStart = "\x1b[200~";

std::int64_t nowNs() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

}  // namespace

BrowserHost::BrowserHost(vt::ColourMode mode) : mode_(mode), renderer_(mode, false) {
  start_ = emscripten_get_now();
  renderer_.resize(pc::kColumns, pc::kRows);
  send(vt::Renderer::enterSequence());
}

void BrowserHost::close() {
  if (!open_) return;
  drawPending();
  // In palette mode the terminal's 16 colours go back to the page's theme.
  std::string restore;
  if (mode_ == vt::ColourMode::TerminalPalette) restore = vt::Renderer::paletteRestore({}, false);
  send(vt::Renderer::exitSequence(false, restore));
  open_ = false;
}

void BrowserHost::send(const std::string& bytes) {
  if (!bytes.empty()) jixgen_send(bytes.data(), static_cast<int>(bytes.size()));
}

void BrowserHost::drawPending() {
  if (!framePending_ || !open_) return;
  buffer_.clear();
  renderer_.render(frame_, buffer_);
  send(buffer_);
  framePending_ = false;
}

void BrowserHost::takeInput() {
  int length = jixgen_input_length();
  if (length > 0) {
    std::vector<char> bytes(static_cast<std::size_t>(length));
    jixgen_take_input(bytes.data(), length);
    std::string_view input(bytes.data(), bytes.size());
    // Ctrl+C stops the run; the same byte inside a paste is only text.
    if (!input.starts_with(kPasteStart)) {
      std::size_t kept = 0;
      for (char c : input) {
        if (static_cast<std::uint8_t>(c) == kInterrupt) {
          break_ = true;
        } else {
          bytes[kept++] = c;
        }
      }
      input = input.substr(0, kept);
    }
    input_.feed(input, nowNs());
  } else {
    input_.advance(nowNs());
  }
}

void BrowserHost::wait(double ms) {
  drawPending();
  if (std::int64_t resolved = input_.untilResolvedNs(nowNs()); resolved >= 0) {
    ms = ms < 0 ? resolved / 1e6 : std::min(ms, resolved / 1e6);
  }
  if (yieldHook_) yieldHook_();
  jixgen_wait(ms);
  takeInput();
}

void BrowserHost::present(const pc::Frame& frame) {
  activity_ = true;
  frame_ = frame;
  framePending_ = true;
}

bool BrowserHost::keyAvailable() {
  takeInput();
  if (!input_.hasKey()) {
    // Asked again with nothing drawn and no pause between: a polling loop,
    // which must give the browser its turn. A key ends the wait at once.
    wait(activity_ ? 0 : kIdleWaitMs);
  }
  activity_ = false;
  return input_.hasKey();
}

pc::Key BrowserHost::waitKey() {
  activity_ = true;
  deadlineValid_ = false;  // a pause after this counts from now
  takeInput();
  for (;;) {
    if (input_.hasKey()) {
      pc::Key k = input_.takeKey();
      drawPending();
      return k;
    }
    if (break_) return pc::Char(kInterrupt);
    wait(-1);
  }
}

void BrowserHost::flushKeys() {
  activity_ = true;
  takeInput();
  input_.clear();
}

void BrowserHost::sleepFor(std::uint32_t ms) {
  activity_ = true;
  if (ms == 0) return;
  double now = emscripten_get_now();
  // The next step is due a pause after the last one was, so the time spent
  // drawing does not add up over a fade.
  if (!deadlineValid_ || now - deadline_ > kBehindLimitMs) deadline_ = now;
  deadline_ += ms;
  deadlineValid_ = true;
  while (!break_) {
    double left = deadline_ - emscripten_get_now();
    if (left <= 0) break;
    wait(left);
  }
}

bool BrowserHost::breakRequested() {
  takeInput();
  return break_;
}

void BrowserHost::beep() { send("\a"); }

void BrowserHost::focus(const pc::FocusHint& hint) {
  if (hint.onItem()) renderer_.setFocusCell(hint.column, hint.row);
  std::string text = pc::spokenText(hint);
  if (text == focusText_) return;
  focusText_ = std::move(text);
  jixgen_focus(focusText_.c_str());
}

std::uint64_t BrowserHost::nowMs() { return static_cast<std::uint64_t>(emscripten_get_now() - start_); }

}  // namespace host::browser
