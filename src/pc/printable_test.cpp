#include "pc/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, ControlsAndBrokenUtf8ShowAsEscapesAndLongTextIsCut) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"board_name", "board_name"},
      {"", ""},
      {"caf\xC3\xA9 \xE2\x96\x91", "caf\xC3\xA9 \xE2\x96\x91"},  // UTF-8 stays as it is
      {"\x1b]0;PWNED\x07\x1b[2J\x1b[31mred", "\\x1b]0;PWNED\\x07\\x1b[2J\\x1b[31mred"},
      {"tab\there\r\n\x7f", "tab\\x09here\\x0d\\x0a\\x7f"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\xc2\\x9b31m"},  // CSI as one C1 character
      {"\xE2\x80\xAE"
       "txt.exe",
       "\\xe2\\x80\\xaetxt.exe"},                  // right-to-left override
      {"bad \xFF\xC3 end", "bad \\xff\\xc3 end"},  // not UTF-8, and cut short
      {"\xC0\xAF overlong", "\\xc0\\xaf overlong"},
      {"\xED\xA0\x80 surrogate", "\\xed\\xa0\\x80 surrogate"},
      {"back\\slash", "back\\\\slash"},  // so an escape cannot be forged
      {std::string(60, 'k'), std::string(60, 'k')},
      {std::string(61, 'k'), std::string(57, 'k') + "..."},
      {std::string(57, 'k') + "\xE2\x96\x91", std::string(57, 'k') + "\xE2\x96\x91"},     // 60 bytes: whole
      {std::string(56, 'k') + "\xE2\x96\x91\xE2\x96\x91", std::string(56, 'k') + "..."},  // no half ░
      // The cut counts the escaped bytes: no quote is longer than 60, and
      // none ends in part of an escape.
      {std::string(100000, '\x1b'),
       [] {
         std::string s;
         for (int i = 0; i < 14; ++i) s += "\\x1b";
         return s + "...";
       }()},
      {[] {
         std::string s;
         for (int i = 0; i < 70; ++i) s += "\xE2\x80\xAA";  // left-to-right embedding
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 4; ++i) s += "\\xe2\\x80\\xaa";
         return s + "...";
       }()},
      {std::string(30, '\\'), std::string(60, '\\')},
      {std::string(31, '\\'), std::string(56, '\\') + "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::printable(c.text), c.shown) << c.shown;
    EXPECT_LE(pc::printable(c.text).size(), pc::kQuotedBytes);
  }
}

// A path of the program's own is escaped the same way but never cut short:
// a cut path names no folder one can find.
TEST(Printable, ALocationIsEscapedButKeptWhole) {
  const std::string inbox = "/srv/jixgen/inbox/new/20261225T043000Z.P4242R1a2b3c4d.boardhost";
  EXPECT_EQ(pc::printableLocation(inbox), inbox);
  EXPECT_EQ(pc::printableLocation("/home/\x1b[2J\xff\xe2\x80\xae/apps"),
            "/home/\\x1b[2J\\xff\\xe2\\x80\\xae/apps");
  // The longest path the system takes, every byte an escape, still whole.
  const std::string worst(4095, '\x1b');
  EXPECT_EQ(pc::printableLocation(worst).size(), 4 * worst.size());
  EXPECT_FALSE(pc::printableLocation(worst).ends_with("..."));
  // Beyond that a text is no path, and it is cut as any other.
  const std::string endless(pc::kLocationBytes + 1, 'k');
  EXPECT_EQ(pc::printableLocation(endless), std::string(pc::kLocationBytes - 3, 'k') + "...");
}

}  // namespace
