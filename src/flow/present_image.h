// How every full-screen image comes on: hidden cursor, fade out, the image,
// fade in, normal cursor.
#pragma once

#include <array>
#include <cstdint>

void PresentImage(const std::array<std::uint8_t, 4000>& image);
