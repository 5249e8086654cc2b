#include "screen/console.h"

#include "pc/machine.h"
#include "pc/program_exit.h"

namespace Console {
namespace {

std::uint8_t textAttr = 0x07;
int pace = 100;
bool reducedMotion = false;
std::uint64_t presentedChanges = ~0ULL;

std::uint16_t displaySegment() {
  return pc::machine().videoMode() == 7 ? pc::kMonoSegment : pc::kColourSegment;
}

void scrollUp() {
  pc::Machine& m = pc::machine();
  std::uint16_t segment = displaySegment();
  for (std::size_t i = 0; i < pc::kScreenBytes - pc::kRowBytes; ++i)
    m.poke(segment, i, m.peek(segment, i + pc::kRowBytes));
  for (std::size_t i = pc::kScreenBytes - pc::kRowBytes; i < pc::kScreenBytes; i += 2) {
    m.poke(segment, i, ' ');
    m.poke(segment, i + 1, textAttr);
  }
}

void lineFeed() {
  pc::Machine& m = pc::machine();
  if (m.cursorRow() == pc::kRows) {
    scrollUp();
  } else {
    m.setCursor(m.cursorColumn(), m.cursorRow() + 1);
  }
}

void put(std::uint8_t ch) {
  pc::Machine& m = pc::machine();
  switch (ch) {
    case 0x07:
      m.host().beep();
      return;
    case 0x08:
      if (m.cursorColumn() > 1) m.setCursor(m.cursorColumn() - 1, m.cursorRow());
      return;
    case 0x0A:
      lineFeed();
      return;
    case 0x0D:
      m.setCursor(1, m.cursorRow());
      return;
    default:
      break;
  }
  std::size_t offset = static_cast<std::size_t>(pc::Frame::offset(m.cursorColumn(), m.cursorRow()));
  m.poke(displaySegment(), offset, ch);
  m.poke(displaySegment(), offset + 1, textAttr);
  if (m.cursorColumn() == pc::kColumns) {
    m.setCursor(1, m.cursorRow());
    lineFeed();
  } else {
    m.setCursor(m.cursorColumn() + 1, m.cursorRow());
  }
}

// Ctrl-Break: the type-ahead goes, "^C" and a line end are shown, and the
// run ends with 255 and no report.
[[noreturn]] void breakOut() {
  pc::Machine& m = pc::machine();
  m.host().flushKeys();
  m.pendingScan().reset();
  for (char c : std::string_view("^C\r\n")) put(static_cast<std::uint8_t>(c));
  Present();
  throw pc::ProgramExit{255, pc::ExitKind::Break, "^C\r\n", ""};
}

void checkBreak() {
  if (pc::machine().host().breakRequested()) breakOut();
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
  textAttr = m.peek(displaySegment(), offset + 1) & 0x7F;
  presentedChanges = ~0ULL;
}

void Reset() {
  textAttr = 0x07;
  pace = 100;
  reducedMotion = false;
  presentedChanges = ~0ULL;
}

void SetPace(int percent) { pace = percent < 0 ? 0 : percent; }
int Pace() { return pace; }

void SetReducedMotion(bool reduced) { reducedMotion = reduced; }
bool ReducedMotion() { return reducedMotion; }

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
  checkBreak();
  for (char c : text) put(static_cast<std::uint8_t>(c));
}

void WriteChar(std::uint8_t ch) {
  checkBreak();
  put(ch);
}

void NewLine() { Write("\r\n"); }

void Present() {
  pc::Machine& m = pc::machine();
  if (m.changeCount() == presentedChanges) return;
  presentedChanges = m.changeCount();
  m.host().present(m.snapshot());
}

std::uint8_t GetKey() {
  checkBreak();
  pc::Machine& m = pc::machine();
  if (m.pendingScan()) {
    std::uint8_t scan = *m.pendingScan();
    m.pendingScan().reset();
    return scan;
  }
  Present();
  pc::Key key = m.host().waitKey();
  checkBreak();
  if (key.ch == 0) {
    m.pendingScan() = key.scan;
    return 0;
  }
  return key.ch;
}

bool KeyWaiting() {
  checkBreak();
  pc::Machine& m = pc::machine();
  if (m.pendingScan()) return true;
  Present();
  return m.host().keyAvailable();
}

void Pause(int milliseconds) {
  checkBreak();
  if (milliseconds <= 0) return;
  Present();
  auto scaled = static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds) *
                                           static_cast<std::uint64_t>(pace) / 100);
  if (scaled > 0) pc::machine().host().sleepFor(scaled);
  checkBreak();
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
