#include "flow/title_effects.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pc/colours.h"
#include "screen/console.h"

namespace {

using namespace pc::colour;

constexpr std::array<int, 4> kAppearRamp = {kBlack, kDarkGrey, kLightGrey, kWhite};
constexpr std::array<int, 4> kVanishRamp = {kWhite, kLightGrey, kDarkGrey, kBlack};

constexpr std::uint8_t kFrameCorner = 254;
constexpr std::uint8_t kFrameLine = 196;
constexpr std::uint8_t kFrameSide = 179;

void DrawFrame(int column, int row, int width) {
  Console::MoveCursor(column, row);
  Console::WriteChar(kFrameCorner);
  for (int i = 0; i < width; ++i) Console::WriteChar(kFrameLine);
  Console::WriteChar(kFrameCorner);
  Console::MoveCursor(column, row + 1);
  Console::WriteChar(kFrameSide);
  Console::MoveCursor(column + width + 1, row + 1);
  Console::WriteChar(kFrameSide);
  Console::MoveCursor(column, row + 2);
  Console::WriteChar(kFrameCorner);
  for (int i = 0; i < width; ++i) Console::WriteChar(kFrameLine);
  Console::WriteChar(kFrameCorner);
}

// Reduced motion: the whole text at once, centred in the window, until a
// key is waiting; then it goes as the moving one does.
void StillMarquee(std::int16_t column, std::int16_t row, std::int16_t width, const pc::CountedString<>& text,
                  std::int16_t stepDelay) {
  std::string_view shown = text.view();
  shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
  shown = shown.substr(0, static_cast<std::size_t>(width));
  const int left = column + 1 + (width - static_cast<int>(shown.size())) / 2;
  Console::MoveCursor(left, row + 1);
  Console::SetForeground(kWhite);
  Console::Write(shown);
  Console::NewLine();
  do {
    Console::Pause(stepDelay);
  } while (!Console::KeyWaiting());
  FlashText(pc::CountedString<>(shown), left, row + 1, true);
}

}  // namespace

void FlashText(const pc::CountedString<>& text, int column, int row, bool vanish) {
  const std::array<int, 4>& ramp = vanish ? kVanishRamp : kAppearRamp;
  if (Console::ReducedMotion()) {
    Console::MoveCursor(column, row);
    Console::SetForeground(ramp.back());
    Console::Write(text);
    return;
  }
  for (int colour : ramp) {
    Console::MoveCursor(column, row);
    Console::SetForeground(colour);
    Console::Write(text);
    Console::Pause(100);
  }
}

void Marquee(std::int16_t column, std::int16_t row, std::int16_t width, const pc::CountedString<>& text,
             std::int16_t stepDelay, bool bounce, bool frame) {
  Console::SetBackground(kBlack);
  if (frame) DrawFrame(column, row, width);

  if (Console::ReducedMotion()) return StillMarquee(column, row, width, text, stepDelay);

  pc::CountedString<> padded;
  padded.resize(static_cast<std::size_t>(width), ' ');
  padded.append(text.view());
  const int paddedLength = static_cast<int>(padded.length());
  const int textLength = static_cast<int>(text.length());
  // Where the text's first character stands at the window's left edge.
  const int reversal = paddedLength - textLength + 1;

  std::int16_t position = 1;
  bool forward = true;
  pc::CountedString<> window;
  do {
    std::string_view rest = padded.view();
    rest.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(position - 1), rest.size()));
    window.assign(rest.substr(0, static_cast<std::size_t>(width)));

    Console::MoveCursor(column + 1, row + 1);
    Console::SetForeground(kWhite);
    Console::Write(window);
    Console::NewLine();

    position = static_cast<std::int16_t>(forward ? position + 1 : position - 1);
    if (!bounce) {
      if (position > paddedLength) {
        position = 1;
        forward = true;
      }
    } else if (position == reversal) {
      forward = !forward;
    } else if (position == 1) {
      forward = !forward;
    } else if (position == textLength) {
      forward = true;
    }

    Console::Pause(stepDelay);
  } while (!Console::KeyWaiting());

  FlashText(window, column + 1, row + 1, true);
}
