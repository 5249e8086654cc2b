// The program's art, compiled in from the files beside this header.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/frame.h"

namespace art {

// 80 x 25 screens.
extern const pc::ScreenImage TitleImage;
extern const pc::ScreenImage RoleMenuImage;
extern const pc::ScreenImage DetailsImage;
extern const pc::ScreenImage ClosingImage;
extern const pc::ScreenImage NotesImage;

// The application file's logo: 11 lines of 78 CP437 bytes, stored back to back.
extern const std::array<std::uint8_t, 858> HeaderLogoBytes;
constexpr int kHeaderLogoLines = 11;
constexpr int kHeaderLogoWidth = 78;
std::string_view HeaderLogoLine(int line);  // 1-based

}  // namespace art
