#include "flow/present_image.h"

#include "screen/cursor_control.h"
#include "screen/palette_fader.h"
#include "screen/screen_images.h"

void PresentImage(const pc::ScreenImage& image) {
  HideCursor();
  FadeOut();
  ShowImage(image);
  FadeIn();
  NormalCursor();
}
