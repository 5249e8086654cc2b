#include "screen/console.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pc/machine.h"
#include "pc/program_exit.h"
#include "screen/program_state.h"

namespace Console {
namespace {

std::uint8_t textAttr = 0x07;
int pace = 100;
bool reducedMotion = false;
std::uint64_t idleTimeoutMs = 0;  // 0: never
std::uint64_t lastKeyMs = 0;
std::optional<std::uint64_t> timeLimitMs;  // none: no limit
std::uint64_t startMs = 0;
std::uint64_t presentedChanges = ~0ULL;
// The frame handed to the host, kept between calls so that only what was
// written since is copied, and what it holds of the machine's.
pc::Frame presentedFrame;
pc::Machine::Seen presentedSeen;
const ProgramState::Joined kJoined(Reset);

std::uint16_t DisplaySegment() {
  return pc::machine().videoMode() == 7 ? pc::kMonoSegment : pc::kColourSegment;
}

void ScrollUp() {
  pc::Machine& m = pc::machine();
  std::uint16_t segment = DisplaySegment();
  for (std::size_t i = 0; i < pc::kScreenBytes - pc::kRowBytes; ++i)
    m.poke(segment, i, m.peek(segment, i + pc::kRowBytes));
  for (std::size_t i = pc::kScreenBytes - pc::kRowBytes; i < pc::kScreenBytes; i += 2) {
    m.poke(segment, i, ' ');
    m.poke(segment, i + 1, textAttr);
  }
}

void LineFeed() {
  pc::Machine& m = pc::machine();
  if (m.cursorRow() == pc::kRows) {
    ScrollUp();
  } else {
    m.setCursor(m.cursorColumn(), m.cursorRow() + 1);
  }
}

void Put(std::uint8_t ch) {
  pc::Machine& m = pc::machine();
  switch (ch) {
    case 0x07:
      m.host().beep();
      return;
    case 0x08:
      if (m.cursorColumn() > 1) m.setCursor(m.cursorColumn() - 1, m.cursorRow());
      return;
    case 0x0A:
      LineFeed();
      return;
    case 0x0D:
      m.setCursor(1, m.cursorRow());
      return;
    default:
      break;
  }
  std::size_t offset = static_cast<std::size_t>(pc::Frame::offset(m.cursorColumn(), m.cursorRow()));
  m.poke(DisplaySegment(), offset, ch);
  m.poke(DisplaySegment(), offset + 1, textAttr);
  if (m.cursorColumn() == pc::kColumns) {
    m.setCursor(1, m.cursorRow());
    LineFeed();
  } else {
    m.setCursor(m.cursorColumn() + 1, m.cursorRow());
  }
}

// Ctrl-Break: the type-ahead goes, "^C" and a line end are shown, and the
// run ends with 255 and no report (but for why, when it was not the user).
[[noreturn]] void BreakOut(std::string why = "", pc::BreakCause cause = pc::BreakCause::Stop) {
  pc::Machine& m = pc::machine();
  m.host().flushKeys();
  m.pendingScan().reset();
  for (char c : std::string_view("^C\r\n")) Put(static_cast<std::uint8_t>(c));
  Present();
  throw pc::ProgramExit{pc::kStoppedExitCode, pc::ExitKind::Break, "^C\r\n", std::move(why), cause};
}

void CheckBreak() {
  if (pc::machine().host().breakRequested()) BreakOut();
}

// Without an idle timeout nobody asks: a paste reads no clock per key.
void KeyCame() {
  if (idleTimeoutMs > 0) lastKeyMs = pc::machine().host().nowMs();
}

bool Limited() { return idleTimeoutMs > 0 || timeLimitMs; }

// Milliseconds left of the run's time, when it has a limit.
std::uint64_t TimeLeft() {
  if (!timeLimitMs) return ~0ULL;
  std::uint64_t used = pc::machine().host().nowMs() - startMs;
  return used < *timeLimitMs ? *timeLimitMs - used : 0;
}

// Milliseconds left before the run ends for want of a key or of time.
std::uint64_t IdleLeft() {
  std::uint64_t left = TimeLeft();
  if (idleTimeoutMs == 0) return left;
  std::uint64_t idle = pc::machine().host().nowMs() - lastKeyMs;
  return std::min(left, idle < idleTimeoutMs ? idleTimeoutMs - idle : 0);
}

[[noreturn]] void IdleOut() {
  if (TimeLeft() == 0) {
    const std::uint64_t minutes = *timeLimitMs / 60000;
    BreakOut(std::string(pc::kMessagePrefix) + "the time left for this call (" + std::to_string(minutes) +
                 (minutes == 1 ? " minute" : " minutes") + ") ran out, so the run was ended\n",
             pc::BreakCause::TimeUp);
  }
  const std::uint64_t seconds = idleTimeoutMs / 1000;
  BreakOut(std::string(pc::kMessagePrefix) + "no key for " + std::to_string(seconds) +
               (seconds == 1 ? " second" : " seconds") + " (idle_timeout), so the run was ended\n",
           pc::BreakCause::Idle);
}

// Waits for a key, within the idle timeout; a key already typed comes
// first.
void WaitForKeyOrIdle() {
  pc::Host& host = pc::machine().host();
  for (;;) {
    std::uint64_t left = IdleLeft();
    if (host.waitKeyFor(static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 0xFFFFFFFF)))) return;
    CheckBreak();
    if (left == 0) IdleOut();
  }
}

}  // namespace

void Init() {
  pc::Machine& m = pc::machine();
  pc::Regs regs;
  regs.setAh(0x0F);
  std::uint8_t mode = m.int10(regs).al();
  if (mode > 3 && mode != 7) {
    pc::Regs set;
    set.ax = 0x0003;
    m.int10(set);
  }
  std::size_t offset = static_cast<std::size_t>(pc::Frame::offset(m.cursorColumn(), m.cursorRow()));
  textAttr = m.peek(DisplaySegment(), offset + 1) & 0x7F;
  presentedChanges = ~0ULL;
  presentedSeen = {};
  if (timeLimitMs) startMs = m.host().nowMs();
  KeyCame();
}

void Reset() {
  textAttr = 0x07;
  pace = 100;
  reducedMotion = false;
  idleTimeoutMs = 0;
  lastKeyMs = 0;
  timeLimitMs.reset();
  startMs = 0;
  presentedChanges = ~0ULL;
  presentedFrame = pc::Frame{};
  presentedSeen = {};
}

void SetPace(int percent) { pace = percent < 0 ? 0 : percent; }

void SetReducedMotion(bool reduced) { reducedMotion = reduced; }
bool ReducedMotion() { return reducedMotion; }

void SetIdleTimeout(int seconds) {
  idleTimeoutMs = seconds > 0 ? static_cast<std::uint64_t>(seconds) * 1000 : 0;
}

void SetTimeLimit(int minutes) {
  timeLimitMs.reset();
  if (minutes >= 0) timeLimitMs = static_cast<std::uint64_t>(minutes) * 60000;
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > pc::kColumns || row < 1 || row > pc::kRows) return;
  pc::machine().setCursor(column, row);
}

int CursorColumn() { return pc::machine().cursorColumn(); }
int CursorRow() { return pc::machine().cursorRow(); }

std::uint8_t TextAttr() { return textAttr; }
void SetTextAttr(std::uint8_t attr) { textAttr = attr; }

void SetForeground(int colour) {
  if (colour >= 16) {
    textAttr = static_cast<std::uint8_t>((textAttr & 0x70) | (colour & 0x0F) | 0x80);
  } else {
    textAttr = static_cast<std::uint8_t>((textAttr & 0x70) | (colour & 0x0F));
  }
}

void SetBackground(int colour) {
  textAttr = static_cast<std::uint8_t>((textAttr & 0x8F) | ((colour & 0x07) << 4));
}

void Write(std::string_view text) {
  CheckBreak();
  for (char c : text) Put(static_cast<std::uint8_t>(c));
}

void WriteChar(std::uint8_t ch) {
  CheckBreak();
  Put(ch);
}

void NewLine() { Write("\r\n"); }

void Present() {
  pc::Machine& m = pc::machine();
  if (m.changeCount() == presentedChanges) return;
  presentedChanges = m.changeCount();
  // The host has this frame already when the changes undid themselves.
  if (m.snapshotInto(presentedFrame, presentedSeen)) m.host().present(presentedFrame);
}

void Focus(const pc::FocusHint& hint) { pc::machine().host().focus(hint); }

std::uint8_t GetKey() {
  CheckBreak();
  pc::Machine& m = pc::machine();
  if (m.pendingScan()) {
    std::uint8_t scan = *m.pendingScan();
    m.pendingScan().reset();
    return scan;
  }
  Present();
  if (Limited()) WaitForKeyOrIdle();
  pc::Key key = m.host().waitKey();
  KeyCame();
  CheckBreak();
  if (key.ch == 0) {
    m.pendingScan() = key.scan;
    return 0;
  }
  return key.ch;
}

bool KeyWaiting() {
  CheckBreak();
  pc::Machine& m = pc::machine();
  if (m.pendingScan()) return true;
  Present();
  if (m.host().keyAvailable()) {
    KeyCame();
    return true;
  }
  if (Limited() && IdleLeft() == 0) IdleOut();
  return false;
}

void Pause(int milliseconds) {
  CheckBreak();
  if (milliseconds <= 0) return;
  Present();
  auto scaled = static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds) *
                                           static_cast<std::uint64_t>(pace) / 100);
  if (scaled > 0) pc::machine().host().sleepFor(scaled);
  CheckBreak();
}

void SwitchOffBreakCheck() {
  pc::Regs regs;
  regs.ax = 0x3301;
  regs.setDl(0);
  pc::machine().int21(regs);
}

void Quit(int code) {
  Present();
  throw pc::ProgramExit{code, pc::ExitKind::Normal, "", ""};
}

}  // namespace Console
