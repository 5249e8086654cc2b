// How every full-screen image comes on: hidden cursor, fade out, the image,
// fade in, normal cursor.
#pragma once

#include "pc/frame.h"

void PresentImage(const pc::ScreenImage& image);
