#include "host/vt/palette_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::terminal {
namespace {

std::string answer(int index, const char* terminator = "\a") {
  char colour[32];
  std::snprintf(colour, sizeof colour, "rgb:%04x/%04x/%04x", index * 0x1111, 0xffff - index * 0x1111, 0x8080);
  return "\x1b]4;" + std::to_string(index) + ";" + colour + terminator;
}

std::string allAnswers(const char* terminator = "\a") {
  std::string s;
  for (int i = 0; i < 16; ++i) s += answer(i, terminator);
  return s;
}

const std::string kDa1 = "\x1b[?62;22c";

TEST(PaletteProbeTest, TerminalAnswersInEveryShape) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // as they come, one read each
    bool fenced, complete;
    int answered;
    std::string keys;  // what reaches the key decoder
  };
  std::string all = allAnswers() + kDa1;
  std::vector<std::string> byteByByte;
  for (char c : all) byteByByte.emplace_back(1, c);
  std::string someMissing;
  for (int i = 0; i < 16; i += 2) someMissing += answer(i);
  const Case cases[] = {
      {"all sixteen, BEL", {all}, true, true, 16, ""},
      {"all sixteen, ST", {allAnswers("\x1b\\") + kDa1}, true, true, 16, ""},
      {"split at every byte", byteByByte, true, true, 16, ""},
      {"split inside an answer and the fence",
       {all.substr(0, 37), all.substr(37, all.size() - 40), all.substr(all.size() - 3)},
       true,
       true,
       16,
       ""},
      {"some missing", {someMissing + kDa1}, true, false, 8, ""},
      {"only DA1", {kDa1}, true, false, 0, ""},
      {"nothing", {}, false, false, 0, ""},
      {"keys typed around the answers",
       {"ab" + answer(3) + "\x1b[A" + "c" + kDa1 + "d"},
       true,
       false,
       1,
       "ab\x1b[Ac"
       "d"},
      {"other strings and a key with Esc",
       {"\x1b]11;rgb:0000/0000/0000\a\x1bx" + kDa1},
       true,
       false,
       0,
       "\x1bx"},
      {"an index out of range, a bad colour value",
       {"\x1b]4;16;rgb:1/2/3\a\x1b]4;x;rgb:1/2/3\a\x1b]4;2;\a" + kDa1},
       true,
       false,
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteProbe probe;
    std::string keys;
    for (const std::string& r : c.reads) probe.feed(r, keys);
    EXPECT_EQ(probe.fenced(), c.fenced);
    EXPECT_EQ(probe.complete(), c.complete);
    int answered = 0;
    for (const auto& a : probe.answers()) answered += a.has_value();
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(PaletteProbeTest, AnswersAreKeptAsTheTerminalWroteThem) {
  PaletteProbe probe;
  std::string keys;
  probe.feed(allAnswers("\x1b\\") + kDa1, keys);
  ASSERT_TRUE(probe.complete());
  EXPECT_EQ(*probe.answers()[0], "rgb:0000/ffff/8080");
  EXPECT_EQ(*probe.answers()[15], "rgb:ffff/0000/8080");
}

TEST(PaletteProbeTest, WhatOnlyLooksLikeAnAnswerReachesTheKeys) {
  PaletteProbe probe;
  std::string keys;
  probe.feed("\x1b]4;1;rgb:1/2/3\x1bq", keys);  // ESC not followed by backslash
  probe.feed(std::string(PaletteProbe::kLongestAnswer + 10, 'z').insert(0, "\x1b]"), keys);
  const std::string notEnded = "\x1b]4;1;rgb:1/2/3\x1bq";
  EXPECT_EQ(keys.substr(0, notEnded.size()), notEnded);
  EXPECT_EQ(keys.size(), notEnded.size() + 2 + PaletteProbe::kLongestAnswer + 10);
  probe.feed("\x1b", keys);
  EXPECT_TRUE(probe.holdingLoneEsc());
  probe.release(keys);
  EXPECT_EQ(keys.back(), '\x1b');
  EXPECT_FALSE(probe.fenced());
}

TEST(PaletteProbeTest, CtermAnswersAreTakenNeverTyped) {
  // CTerm answers DA1 with CSI = (not CSI ?) and CTDA with CSI <, as
  // SyncTERM documents them.
  struct Case {
    const char* name;
    std::string read;
    bool fenced, cterm, settable;
    std::string keys;
  };
  const Case cases[] = {
      {"CTDA then DA1", "\x1b[<0;1;2;3;4;5;6;7c\x1b[=67;84;101;114;109;1;316c", true, true, true, ""},
      {"a CTerm without palette", "\x1b[<0;1;2c\x1b[=67;84;101;114;109;1;99c", true, true, false, ""},
      {"3 only as part of a number", "\x1b[<0;13;33c\x1b[?62c", true, false, false, ""},
      {"another terminal's CSI = answer", "a\x1b[=1;2cb", true, false, false, "ab"},
      {"keys between the answers", "x\x1b[<0;3cy\x1b[A\x1b[=67;84;101;114;109;1c", true, true, true,
       "xy\x1b[A"},
      {"a CSI = that is no answer", "\x1b[=5h", false, false, false, "\x1b[=5h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteProbe probe;
    std::string keys;
    for (char ch : c.read) probe.feed(std::string(1, ch), keys);
    EXPECT_EQ(probe.fenced(), c.fenced);
    EXPECT_EQ(probe.cterm(), c.cterm);
    EXPECT_EQ(probe.paletteSettable(), c.settable);
    EXPECT_EQ(keys, c.keys);
  }
  EXPECT_EQ(PaletteProbe::cp437Question(), "\x1b[<c\x1b[c");
}

TEST(PaletteProbeTest, QuestionAsksSixteenColoursThenTheFence) {
  std::string q = PaletteProbe::question();
  EXPECT_EQ(q.substr(0, 9), "\x1b]4;0;?\a\x1b");
  EXPECT_NE(q.find("\x1b]4;15;?\a"), std::string::npos);
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
}

}  // namespace
}  // namespace host::terminal
