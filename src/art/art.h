// The program's art, compiled in from the files beside this header.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace art {

// 80 x 25 screens: character byte, attribute byte, 160 bytes a row.
extern const std::array<std::uint8_t, 4000> TitleImage;
extern const std::array<std::uint8_t, 4000> RoleMenuImage;
extern const std::array<std::uint8_t, 4000> DetailsImage;
extern const std::array<std::uint8_t, 4000> ClosingImage;
extern const std::array<std::uint8_t, 4000> NotesImage;

// The application file's logo: 11 lines of 78 CP437 bytes, stored back to back.
extern const std::array<std::uint8_t, 858> HeaderLogoBytes;
constexpr int kHeaderLogoLines = 11;
constexpr int kHeaderLogoWidth = 78;
std::string_view HeaderLogoLine(int line);  // 1-based

}  // namespace art
