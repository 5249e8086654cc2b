#include "flow/present_image.h"

#include "screen/cursor_control.h"
#include "screen/palette_fader.h"
#include "screen/screen_images.h"

void PresentImage(const std::array<std::uint8_t, 4000>& image) {
  HideCursor();
  FadeOut();
  ShowImage(image);
  FadeIn();
  NormalCursor();
}
