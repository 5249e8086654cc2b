// The console services the program calls: cursor, TextAttr, text output with
// wrap and scroll, the keyboard, pauses, the break check and the end of the
// run. They act on pc::machine() and reach the outside world only through
// its host, at the wait points (GetKey, KeyWaiting, Pause), where whatever
// changed since the last one is presented.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"
#include "pc/focus_hint.h"

namespace Console {

// Start-up: text modes 0-3 and 7 stay, any other becomes mode 3 (a blank
// screen); TextAttr is taken from the cell under the cursor, blink cleared.
void Init();
// Everything the console keeps back as it is before start-up (TextAttr 07h,
// pace 100, full motion, no idle timeout, nothing presented yet).
void Reset();

// Every pause is scaled by this percentage (100 by default, 0: no pauses).
void SetPace(int percent);

// Reduced motion (off by default): every animation shows its last state at
// once. The screens change without a fade, the title's marquee stands
// still, flashing text shows its final colour, the hardware panel is wiped
// in one go. Keys and the file are the same either way.
void SetReducedMotion(bool reduced);
bool ReducedMotion();

// When no key has come for this many seconds (0: never), the next key wait
// ends the run as Ctrl-Break does, with a line on standard error that says
// why. The time counts from Init (so this is set before it) and from each
// key.
void SetIdleTimeout(int seconds);
// The run may last this many minutes from Init (negative: no limit), as a board
// gives a caller's time left; it ends the way the idle timeout does.
void SetTimeLimit(int minutes);

void MoveCursor(int column, int row);  // outside 1-80 / 1-25: ignored
int CursorColumn();
int CursorRow();

std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);
// 0-15 set the foreground and clear blink; 16 or more set colour mod 16 and blink.
void SetForeground(int colour);
// The background becomes colour mod 8.
void SetBackground(int colour);

void Write(std::string_view text);
template <std::size_t N>
void Write(const pc::CountedString<N>& text) {
  Write(text.view());
}
void WriteChar(std::uint8_t ch);
void NewLine();

// A key's character; for a key without one, 0 and then its scan code.
std::uint8_t GetKey();
bool KeyWaiting();
void Pause(int milliseconds);

void SwitchOffBreakCheck();
[[noreturn]] void Quit(int code);

// Shows what changed since the last wait point (the console's flush).
void Present();

// Tells the host where the focus moved (see pc::FocusHint).
void Focus(const pc::FocusHint& hint);

}  // namespace Console
