// Code page 437: the glyph each byte shows on a PC text screen, and the
// way back from Unicode for text that comes from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::cp437 {

// The Unicode code point the byte shows as on screen. 00h and FFh show as
// blanks; 01h-1Fh and 7Fh as their display glyphs (smiley ... triangle, house).
char32_t glyph(std::uint8_t byte);

// The byte whose glyph is this code point, if code page 437 has one.
// Control characters (below 20h, 7Fh) have none.
std::optional<std::uint8_t> fromUnicode(char32_t codePoint);

// UTF-8 of one glyph.
void appendUtf8(std::string& out, char32_t codePoint);

// CP437 bytes to UTF-8, each byte as its glyph.
std::string toUtf8(std::string_view bytes);

// The code point at text[at] and its length in bytes; length 0 when the
// bytes there are not well-formed UTF-8 (cut short, overlong, a surrogate,
// past U+10FFFF). For whole strings; the key decoder has its own byte-by-byte
// decoding for input that arrives in pieces.
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint);

}  // namespace pc::cp437
