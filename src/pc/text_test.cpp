#include "pc/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(Text, WholeNumbersAreDigitsOnlyWithinTheirLimits) {
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string text;
    std::uint64_t most;
    std::size_t longest;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 10, 5, 0},
      {"10", 10, 5, 10},
      {"11", 10, 5, std::nullopt},                               // over the limit
      {"0000000000000000000000010", 10, std::string::npos, 10},  // leading zeros
      {"000010", 10000, 5, std::nullopt},                        // longer than allowed
      {"", 10, 5, std::nullopt},
      {" 1", 10, 5, std::nullopt},
      {"1 ", 10, 5, std::nullopt},
      {"+1", 10, 5, std::nullopt},
      {"-1", 10, 5, std::nullopt},
      {"1x", 10, 5, std::nullopt},
      {"5", 0, 5, std::nullopt},  // a digit alone above the limit
      {"18446744073709551615", kAll, std::string::npos, kAll},
      {"18446744073709551616", kAll, std::string::npos, std::nullopt},  // one past: no wrap
      {"99999999999999999999999", kAll, std::string::npos, std::nullopt},
      {"65535", 65535, std::string::npos, 65535},
      {"65536", 65535, std::string::npos, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::wholeNumber(c.text, c.most, c.longest), c.value) << "'" << c.text << "'";
  }
}

TEST(Text, TrimmedTakesOnlyTheGivenBlanksAtTheEnds) {
  struct Case {
    std::string text, blanks, trimmed;
  } cases[] = {
      {" \tkey = value\t ", " \t", "key = value"}, {"   ", " \t", ""}, {"", " \t", ""},
      {"\tmenu item ", " ", "\tmenu item"},        {"x", " \t", "x"},  {"a\r", " \t", "a\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::trimmed(c.text, c.blanks), c.trimmed) << "'" << c.text << "'";
  EXPECT_EQ(pc::trimmed(" a b\t"), "a b");
}

TEST(Text, PlainUtf8HasNoControlCharacterAndNoBrokenSequence) {
  struct Case {
    std::string text;
    bool utf8, plain;
  } cases[] = {
      {"", true, true},
      {"caf\xC3\xA9 \xE2\x96\x91", true, true},
      {"\xC2\xA0no-break space", true, true},  // A0h is the first after the C1 controls
      {"tab\t", true, false},
      {"del\x7F", true, false},
      {"c1 \xC2\x9B", true, false},
      {"\xC2\x80", true, false},
      {"bad \xFF", false, false},
      {"\xC0\xAF overlong", false, false},
      {"\xED\xA0\x80 surrogate", false, false},
      {"cut \xE2\x96", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::isUtf8(c.text), c.utf8) << "'" << c.text << "'";
    EXPECT_EQ(pc::isPlainUtf8(c.text), c.plain) << "'" << c.text << "'";
  }
}

}  // namespace
