#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, DecodeUtf8TakesWellFormedCharactersAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::size_t length;  // 0: refused
    char32_t codePoint;
  };
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA4", 2, U'\u00E4'},
      {"\xE2\x96\x88", 3, U'\u2588'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xC3", 0, 0},                  // cut short
      {"\xE2\x96", 0, 0},              // cut short
      {"\xC3\x41", 0, 0},              // not a continuation byte
      {"\x80", 0, 0},                  // a lone continuation byte
      {"\xC0\xAF", 0, 0},              // overlong "/"
      {"\xE0\x80\xAF", 0, 0},          // overlong "/"
      {"\xED\xA0\x80", 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},  // five bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char32_t codePoint = 0;
    std::string text = "x" + c.text;  // decoded from an offset
    ASSERT_EQ(pc::cp437::decodeUtf8(text, 1, codePoint), c.length);
    if (c.length != 0) {
      EXPECT_EQ(codePoint, c.codePoint);
    }
  }
}

}  // namespace
