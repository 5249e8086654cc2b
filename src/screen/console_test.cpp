#include "screen/console.h"

#include <string>
#include <tuple>
#include <vector>

#include "pc/program_exit.h"
#include "program_fixture.h"
#include "screen/screen_writer.h"

namespace {

using ConsoleTest = ProgramFixture;

TEST_F(ConsoleTest, StartsFromTheScreenItFinds) {
  EXPECT_EQ(Console::TextAttr(), 0x07);
  EXPECT_EQ(Console::CursorColumn(), 1);
  EXPECT_EQ(Console::CursorRow(), 1);
}

TEST_F(ConsoleTest, TextAttrTakenFromTheCellUnderTheCursorWithoutBlink) {
  machine_.poke(pc::kColourSegment, pc::Frame::offset(5, 3) + 1, 0x9E);
  machine_.setCursor(5, 3);
  Console::Init();
  EXPECT_EQ(Console::TextAttr(), 0x1E);
}

TEST_F(ConsoleTest, ForegroundAndBackgroundRulesDifferFromMakeAttr) {
  struct {
    int foreground, background;
    std::uint8_t textAttr, madeAttr;
  } cases[] = {
      {15, 1, 0x1F, 0x1F}, {14, 9, 0x1E, 0x9E},  // the background is taken mod 8; MakeAttr does not mask
      {20, 0, 0x84, 0x14},                       // 16 or more sets blink over colour mod 16
      {31, 7, 0xFF, 0x7F}, {7, 0, 0x07, 0x07},
  };
  for (const auto& c : cases) {
    Console::SetTextAttr(0x00);
    Console::SetForeground(c.foreground);
    Console::SetBackground(c.background);
    EXPECT_EQ(Console::TextAttr(), c.textAttr) << c.foreground << " on " << c.background;
    EXPECT_EQ(ScreenWriter::MakeAttr(static_cast<std::uint8_t>(c.foreground),
                                     static_cast<std::uint8_t>(c.background)),
              c.madeAttr);
  }
  // A plain foreground clears blink again and keeps the background.
  Console::SetTextAttr(0xF4);
  Console::SetForeground(2);
  EXPECT_EQ(Console::TextAttr(), 0x72);
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOffTheScreen) {
  Console::MoveCursor(10, 5);
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}}) Console::MoveCursor(c, r);
  EXPECT_EQ(Console::CursorColumn(), 10);
  EXPECT_EQ(Console::CursorRow(), 5);
}

TEST_F(ConsoleTest, WriteWrapsAtColumn80AndScrollsAtRow25) {
  Console::SetTextAttr(0x1E);
  Console::MoveCursor(79, 3);
  Console::Write("abc");
  EXPECT_EQ(row(3, 79, 80), "ab");
  EXPECT_EQ(ch(1, 4), 'c');
  EXPECT_EQ(attr(1, 4), 0x1E);
  EXPECT_EQ(Console::CursorColumn(), 2);
  EXPECT_EQ(Console::CursorRow(), 4);

  Console::MoveCursor(1, 1);
  Console::Write("top");
  Console::MoveCursor(1, 25);
  Console::Write("bottom");
  Console::SetTextAttr(0x4F);
  Console::NewLine();
  EXPECT_EQ(row(24, 1, 6), "bottom");
  EXPECT_EQ(row(25), std::string(80, ' '));
  EXPECT_EQ(attr(40, 25), 0x4F);  // the new row is blank in TextAttr
  EXPECT_NE(row(1, 1, 3), "top");
  EXPECT_EQ(Console::CursorColumn(), 1);
  EXPECT_EQ(Console::CursorRow(), 25);

  // The last cell of the screen scrolls too.
  Console::MoveCursor(80, 25);
  Console::WriteChar('z');
  EXPECT_EQ(ch(80, 24), 'z');
  EXPECT_EQ(Console::CursorRow(), 25);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorOrBeep) {
  Console::MoveCursor(5, 10);
  Console::Write("ab\r");
  EXPECT_EQ(Console::CursorColumn(), 1);
  Console::Write("\n");
  EXPECT_EQ(Console::CursorRow(), 11);
  EXPECT_EQ(Console::CursorColumn(), 1);
  Console::Write("\b");  // not from column 1
  EXPECT_EQ(Console::CursorColumn(), 1);
  Console::Write("xy\b");
  EXPECT_EQ(Console::CursorColumn(), 2);
  EXPECT_EQ(row(11, 1, 2), "xy");  // backspace does not erase
  Console::Write("\a");
  EXPECT_EQ(host_.beeps(), 1);
  EXPECT_EQ(Console::CursorColumn(), 2);
}

TEST_F(ConsoleTest, GetKeyGivesZeroThenTheScanCode) {
  host_.type("A").extended(pc::scan::kUp).key(pc::Char(3));
  EXPECT_EQ(Console::GetKey(), 'A');
  EXPECT_EQ(Console::GetKey(), 0);
  EXPECT_TRUE(Console::KeyWaiting());  // the scan code is owed at once
  EXPECT_EQ(Console::GetKey(), 0x48);
  EXPECT_EQ(Console::GetKey(), 3);
  EXPECT_FALSE(Console::KeyWaiting());
  EXPECT_THROW(Console::GetKey(), host::headless::ScriptExhausted);
}

TEST_F(ConsoleTest, KeyWaitingConsumesNothingAndSeesTimedKeysWhenDue) {
  host_.keyAt(500, pc::Char('k'));
  Console::Pause(100);
  EXPECT_FALSE(Console::KeyWaiting());
  Console::Pause(400);
  EXPECT_TRUE(Console::KeyWaiting());
  EXPECT_TRUE(Console::KeyWaiting());
  EXPECT_EQ(Console::GetKey(), 'k');
}

TEST_F(ConsoleTest, PauseIsScaledByThePace) {
  Console::Pause(100);
  EXPECT_EQ(host_.now(), 100u);
  Console::Pause(0);
  EXPECT_EQ(host_.now(), 100u);
  Console::SetPace(50);
  Console::Pause(15);
  EXPECT_EQ(host_.now(), 107u);
  Console::SetPace(0);
  Console::Pause(1000);
  EXPECT_EQ(host_.now(), 107u);
}

TEST_F(ConsoleTest, WaitPointsPresentOnlyWhatChanged) {
  host_.type("ab");
  Console::Write("x");
  Console::GetKey();
  std::size_t after = host_.presentCount();
  EXPECT_EQ(host_.lastFrame().charAt(1, 1), 'x');
  Console::GetKey();
  EXPECT_EQ(host_.presentCount(), after);
}

TEST_F(ConsoleTest, SwitchOffBreakCheckUsesDosFunction33) {
  EXPECT_TRUE(machine_.dosBreakCheck());
  Console::SwitchOffBreakCheck();
  EXPECT_FALSE(machine_.dosBreakCheck());
}

TEST_F(ConsoleTest, QuitEndsWithTheCodeAfterPresenting) {
  Console::Write("bye");
  try {
    Console::Quit(0);
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.kind, pc::ExitKind::Normal);
    EXPECT_EQ(host_.lastFrame().charAt(1, 1), 'b');
    return;
  }
  FAIL() << "Quit returned";
}

// Break is acted on at every wait point and console write.
TEST_F(ConsoleTest, BreakEndsWith255AfterShowingCaretC) {
  struct {
    const char* where;
    void (*call)();
  } cases[] = {{"GetKey", [] { Console::GetKey(); }},
               {"KeyWaiting", [] { Console::KeyWaiting(); }},
               {"Pause", [] { Console::Pause(10); }},
               {"Write", [] { Console::Write("x"); }}};
  for (const auto& c : cases) {
    host::headless::HeadlessHost host;
    pc::Machine m(host);
    pc::MachineScope scope(m);
    Console::Init();
    host.type("pending");
    host.requestBreakAt(0);
    try {
      c.call();
      ADD_FAILURE() << c.where << " ignored the break";
    } catch (const pc::ProgramExit& e) {
      EXPECT_EQ(e.code, 255) << c.where;
      EXPECT_EQ(e.kind, pc::ExitKind::Break);
      EXPECT_EQ(e.stdoutText, "^C\r\n");
      EXPECT_EQ(host::headless::rowText(host.lastFrame(), 1, 1, 2), "^C") << c.where;
      EXPECT_EQ(host.keysLeft(), 0u) << "the keyboard buffer is emptied";
    }
  }
}

TEST_F(ConsoleTest, BreakDuringAPauseEndsItPromptly) {
  host_.requestBreakAt(50);
  EXPECT_THROW(Console::Pause(100), pc::ProgramExit);
  EXPECT_EQ(host_.now(), 100u);
}

// The idle timeout counts from start-up and from each key, in GetKey and in
// a polling loop alike, and ends the run as Ctrl-Break does, saying why.
TEST(ConsoleIdle, NoKeyForTheTimeoutEndsTheRunAsABreakWithTheKeysBeforeIt) {
  const std::string why = "jixgen: no key for 3 seconds (idle_timeout), so the run was ended\n";
  struct Case {
    const char* where;
    bool polling;  // a KeyWaiting loop with pauses (the title's marquee), else GetKey
    std::vector<std::uint64_t> keysAt;
    std::uint64_t endsBy;  // the virtual time the run must have ended by
  } cases[] = {
      {"GetKey, no key", false, {}, 3000 + 20},
      {"GetKey, a key just in time", false, {2999}, 2999 + 3000 + 20},
      {"GetKey, two keys", false, {1000, 3500}, 3500 + 3000 + 20},
      {"KeyWaiting, no key", true, {}, 3000 + 100},
      {"KeyWaiting, a key in time", true, {2500}, 2500 + 3000 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    host::headless::HeadlessHost host;
    pc::Machine m(host);
    pc::MachineScope scope(m);
    Console::Reset();
    Console::SetIdleTimeout(3);
    Console::Init();
    for (std::uint64_t at : c.keysAt) host.keyAt(at, pc::Char('k'));
    std::size_t keysRead = 0;
    try {
      for (;;) {
        if (!c.polling) {
          EXPECT_EQ(Console::GetKey(), 'k');
          ++keysRead;
        } else if (Console::KeyWaiting()) {
          Console::GetKey();
          ++keysRead;
        } else {
          Console::Pause(100);
        }
      }
    } catch (const pc::ProgramExit& e) {
      EXPECT_EQ(e.code, 255);
      EXPECT_EQ(e.kind, pc::ExitKind::Break);
      EXPECT_EQ(e.stderrText, why);
      EXPECT_EQ(host::headless::rowText(host.lastFrame(), 1, 1, 2), "^C");
    }
    EXPECT_EQ(keysRead, c.keysAt.size());
    std::uint64_t lastKey = c.keysAt.empty() ? 0 : c.keysAt.back();
    EXPECT_GE(host.now(), lastKey + 3000);
    EXPECT_LE(host.now(), c.endsBy);
  }
  Console::Reset();
}

// A key typed while the program was busy (here a long pause) is read, even
// when the idle time ran out meanwhile.
TEST(ConsoleIdle, AKeyTypedMeanwhileComesBeforeTheTimeout) {
  host::headless::HeadlessHost host;
  pc::Machine m(host);
  pc::MachineScope scope(m);
  Console::Reset();
  Console::SetIdleTimeout(3);
  Console::Init();
  host.keyAt(1000, pc::Char('k'));
  Console::Pause(5000);
  EXPECT_EQ(Console::GetKey(), 'k');
  Console::Reset();
}

// A board's time left ends the run however busily keys come, the way the
// idle timeout does; the idle timeout still ends it sooner when it runs
// out first; no minutes left ends it at the first key wait.
TEST(ConsoleTimeLimit, TheTimeLeftEndsTheRunEvenWhileKeysCome) {
  const std::string timeUp =
      "jixgen: the time left for this call (2 minutes) ran out, so the run was ended\n";
  struct Case {
    const char* name;
    int minutes, idleSeconds;
    std::uint64_t endsAt;
    std::string why;
  } cases[] = {
      {"keys every second", 2, 0, 120'000, timeUp},
      {"the idle timeout first", 2, 3, 100'000 + 3'000,
       "jixgen: no key for 3 seconds (idle_timeout), so the run was ended\n"},
      {"no minutes left", 0, 0, 0,
       "jixgen: the time left for this call (0 minutes) ran out, so the run was ended\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::headless::HeadlessHost host;
    pc::Machine m(host);
    pc::MachineScope scope(m);
    Console::Reset();
    Console::SetIdleTimeout(c.idleSeconds);
    Console::SetTimeLimit(c.minutes);
    Console::Init();
    // A key each second for the first 100 seconds, then none.
    for (std::uint64_t at = 1000; at <= 100'000; at += 1000) host.keyAt(at, pc::Char('k'));
    try {
      for (;;) Console::GetKey();
    } catch (const pc::ProgramExit& e) {
      EXPECT_EQ(e.code, 255);
      EXPECT_EQ(e.kind, pc::ExitKind::Break);
      EXPECT_EQ(e.stderrText, c.why);
    }
    EXPECT_GE(host.now(), c.endsAt);
    EXPECT_LE(host.now(), c.endsAt + 20);
  }
  Console::Reset();
}

// Without a timeout a key may take as long as it likes.
TEST(ConsoleIdle, NoTimeoutWaitsForTheKeyHoweverLate) {
  host::headless::HeadlessHost host;
  pc::Machine m(host);
  pc::MachineScope scope(m);
  Console::Reset();
  Console::Init();
  host.keyAt(86'400'000, pc::Char('k'));
  EXPECT_EQ(Console::GetKey(), 'k');
}

TEST(ConsoleStartUp, GraphicsModeIsReplacedByMode3TextModesStay) {
  host::headless::HeadlessHost host;
  for (auto [mode, after] : {std::pair{0x13, 3}, {0x12, 3}, {1, 1}, {3, 3}, {7, 7}}) {
    pc::Machine m(host, pc::Adapter::Vga, static_cast<std::uint8_t>(mode));
    pc::MachineScope scope(m);
    Console::Init();
    EXPECT_EQ(m.videoMode(), after) << "mode " << mode;
  }
}

}  // namespace

namespace {

// The frame the console keeps for the host belongs to the run: a second
// machine (a second run in one process, or the next test) that has made as
// many text changes as the first still shows its own text.
TEST(ConsolePresent, ANewMachineIsShownItsOwnText) {
  host::headless::HeadlessHost firstHost, secondHost;
  pc::Machine first(firstHost), second(secondHost);
  for (auto [machine, host, text] :
       {std::tuple{&first, &firstHost, "AAAAA"}, {&second, &secondHost, "BBBBB"}}) {
    pc::MachineScope scope(*machine);
    Console::Init();
    Console::Write(text);
    Console::Present();
    EXPECT_EQ(host::headless::rowText(host->lastFrame(), 1, 1, 5), text);
  }
}

}  // namespace
