#include "host/vt/palette_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/vt/renderer.h"
#include "host/vt/terminal_input.h"

namespace host::vt {
namespace {

std::string answer(int index, const char* terminator = "\a", const char* introducer = "\x1b]") {
  char colour[32];
  std::snprintf(colour, sizeof colour, "rgb:%04x/%04x/%04x", index * 0x1111, 0xffff - index * 0x1111, 0x8080);
  return introducer + ("4;" + std::to_string(index) + ";" + colour + terminator);
}

std::string allAnswers(const char* terminator = "\a", const char* introducer = "\x1b]") {
  std::string s;
  for (int i = 0; i < 16; ++i) s += answer(i, terminator, introducer);
  return s;
}

const std::string kDa1 = "\x1b[?62;22c";

// The terminal's bytes as a host reads them: through the input into the
// probe, which says when no colour is to come any more.
struct Reader {
  TerminalInput input;
  PaletteProbe probe;
  std::int64_t nowNs = 0;

  Reader() {
    input.expectColours(true);
    input.expectReport(true);
    input.onAnswer([this](const TerminalAnswer& a) {
      probe.take(a);
      if (probe.fenced()) {
        input.expectColours(false);
        input.expectReport(false);
      }
    });
  }
  // One read, then msAfter milliseconds with nothing.
  void read(const std::string& bytes, int msAfter = 0) {
    input.feed(bytes, nowNs);
    nowNs += std::int64_t{msAfter} * 1'000'000;
    input.advance(nowNs);
  }
  // The keys so far: characters as themselves, extended keys as <scan>.
  std::string keys() {
    std::string out;
    while (input.hasKey()) {
      pc::Key k = input.takeKey();
      out += k.ch ? std::string(1, static_cast<char>(k.ch)) : "<" + std::to_string(k.scan) + ">";
    }
    return out;
  }
  int answered() const {
    int n = 0;
    for (const auto& a : probe.answers()) n += a.has_value();
    return n;
  }
};

TEST(PaletteProbeTest, TerminalAnswersInEveryShapeAreNoKeys) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> reads;  // bytes, then milliseconds of quiet
    bool fenced;
    int answered;
    std::string keys;
  };
  std::string all = allAnswers() + kDa1;
  std::vector<std::pair<std::string, int>> byteByByte, byteAMillisecond;
  for (char c : all) byteByByte.push_back({std::string(1, c), 0});
  for (char c : all) byteAMillisecond.push_back({std::string(1, c), 1});
  std::string someMissing;
  for (int i = 0; i < 16; i += 2) someMissing += answer(i);
  const std::string alt = "<" + std::to_string(pc::scan::kAltRightBracket) + ">";
  const std::string altLeft = "<" + std::to_string(pc::scan::kAltLeftBracket) + ">";
  // Longer than ESCDELAY, shorter than an answer's idle time.
  const int gap = 300;
  const std::string da1Split = allAnswers() + "\x1b[";
  const Case cases[] = {
      {"all sixteen, BEL", {{all, 0}}, true, 16, ""},
      {"all sixteen, ST", {{allAnswers("\x1b\\") + kDa1, 0}}, true, 16, ""},
      {"8-bit OSC, ST and CSI", {{allAnswers("\x9c", "\x9d") + "\x9b?62;22c", 0}}, true, 16, ""},
      {"ESC ] with an 8-bit ST", {{allAnswers("\x9c") + kDa1, 0}}, true, 16, ""},
      {"split at every byte", byteByByte, true, 16, ""},
      {"a byte a millisecond, as over 9600 baud", byteAMillisecond, true, 16, ""},
      {"a read that ends in ESC, the rest 30 ms later", {{"x\x1b", 30}, {all.substr(1), 0}}, true, 16, "x"},
      {"an answer that stops for longer than ESCDELAY",
       {{all.substr(0, 12), gap}, {all.substr(12), 0}},
       true,
       16,
       ""},
      {"an answer that stops after ESC ] 4", {{all.substr(0, 3), gap}, {all.substr(3), 0}}, true, 16, ""},
      {"an 8-bit answer that stops after 9Dh",
       {{"\x9d", gap}, {allAnswers("\a", "\x9d").substr(1) + kDa1, 0}},
       true,
       16,
       ""},
      {"DA1 that stops after ESC [", {{da1Split, gap}, {kDa1.substr(2), 0}}, true, 16, ""},
      {"8-bit DA1 that stops after 9Bh", {{allAnswers() + "\x9b", gap}, {"?62c", 0}}, true, 16, ""},
      {"some missing", {{someMissing + kDa1, 0}}, true, 8, ""},
      {"only DA1", {{kDa1, 0}}, true, 0, ""},
      {"CTerm's DA1", {{"\x1b[=67;84;101;114;109;1;316c", 0}}, true, 0, ""},
      {"nothing", {}, false, 0, ""},
      {"keys typed around the answers",
       {{"ab" + answer(3) + "\x1b[A" + "c" + kDa1 + "d", 0}},
       true,
       1,
       "ab<72>cd"},
      {"Alt+] typed while colours are due: a key, and what follows too",
       {{"\x1b]x\x1b]4x", 0}, {"\x1b]", 40}, {"\x1b]4;1", KeyDecoder::kAnswerIdleMs}},
       false,
       0,
       alt + "x" + alt + "4x" + alt + alt + "4;1"},
      {"Alt+] once the answers are in", {{kDa1 + "\x1b]4;1;", 40}}, true, 0, alt + "4;1;"},
      {"Alt+[ once the answers are in", {{kDa1 + "\x1b[", 40}}, true, 0, altLeft},
      {"Esc while the answers are due waits no longer", {{"\x1b", 40}}, false, 0, "\x1b"},
      {"Alt+[ while DA1 is due: later, but a key", {{"\x1b[", KeyDecoder::kAnswerIdleMs}}, false, 0, altLeft},
      {"out of range, malformed and over-long colours are kept from neither",
       {{"\x1b]4;16;rgb:1/2/3\a\x1b]4;2;\a\x1b]4;3;rgb:12345/0/0\a\x1b]4;4;#ff0000\a\x1b]4;5;rgb:1/2\a"
         "\x1b]4;6;rgb:" +
             std::string(120, '0') + "/0/0\ay" + kDa1,
         0}},
       true,
       0,
       "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader;
    for (const auto& [bytes, ms] : c.reads) reader.read(bytes, ms);
    EXPECT_EQ(reader.probe.fenced(), c.fenced);
    EXPECT_EQ(reader.probe.complete(), c.answered == 16);
    EXPECT_EQ(reader.answered(), c.answered);
    EXPECT_EQ(reader.keys(), c.keys);
  }
}

TEST(PaletteProbeTest, AnswersAreKeptAsTheTerminalWroteThem) {
  Reader reader;
  reader.read(allAnswers("\x1b\\") + "\x1b]4;3;rgb:ab/cd/ef\a" + kDa1);
  ASSERT_TRUE(reader.probe.complete());
  EXPECT_EQ(*reader.probe.answers()[0], "rgb:0000/ffff/8080");
  EXPECT_EQ(*reader.probe.answers()[3], "rgb:ab/cd/ef");
  EXPECT_EQ(*reader.probe.answers()[15], "rgb:ffff/0000/8080");
  for (const auto& a : reader.probe.answers()) EXPECT_LE(a->size(), PaletteProbe::kLongestColour);
}

// Answers padded far beyond a colour are dropped, so what puts the colours
// back at the end stays within the room prepared for it.
TEST(PaletteProbeTest, TheLongestRestoreIsBounded) {
  Reader reader;
  std::string padded, longest;
  for (int i = 0; i < 16; ++i) {
    padded += "\x1b]4;" + std::to_string(i) + ";rgb:" + std::string(100, '0') + "/0/0\a";
    longest += "\x1b]4;" + std::to_string(i) + ";rgb:ffff/ffff/ffff\a";
  }
  reader.read(padded);
  EXPECT_EQ(reader.answered(), 0);
  reader.read(longest + kDa1);
  ASSERT_TRUE(reader.probe.complete());
  EXPECT_LE(Renderer::paletteRestore(reader.probe.answers(), false).size(), PaletteProbe::kLongestRestore);
  EXPECT_EQ(reader.keys(), "");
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
       "xy<72>"},
      {"a CSI = that is no answer, nor a key", "\x1b[=5h", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader;
    for (char ch : c.read) reader.read(std::string(1, ch));
    EXPECT_EQ(reader.probe.fenced(), c.fenced);
    EXPECT_EQ(reader.probe.cterm(), c.cterm);
    EXPECT_EQ(reader.probe.paletteSettable(), c.settable);
    EXPECT_EQ(reader.keys(), c.keys);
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
}  // namespace host::vt
