#include "host/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::vt {
namespace {

using pc::Char;
using pc::Extended;

// Bytes fed in one go, then the idle time that passes after them.
struct Step {
  std::string bytes;
  int waitMs = 0;
};

struct Case {
  const char* name;
  std::vector<Step> input;
  std::vector<pc::Key> keys;
  int escDelay = KeyDecoder::kDefaultEscDelayMs;
};

std::string csi(const std::string& body) { return "\x1b[" + body; }
std::string ss3(const std::string& body) { return "\x1bO" + body; }

std::string describe(const std::vector<pc::Key>& keys) {
  std::string out;
  char buf[16];
  for (auto k : keys) {
    std::snprintf(buf, sizeof buf, k.ch ? "%02X " : "0,%02X ", k.ch ? k.ch : k.scan);
    out += buf;
  }
  return out;
}

// The keys the decoder makes of the steps, each fed and then left to wait.
std::vector<pc::Key> Decode(KeyDecoder& decoder, const std::vector<Step>& input) {
  std::vector<pc::Key> keys;
  for (const Step& step : input) {
    decoder.feed(step.bytes);
    decoder.elapsed(step.waitMs);
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  }
  return keys;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"printable ASCII", {{"aZ~ "}}, {Char('a'), Char('Z'), Char('~'), Char(' ')}},
      {"UTF-8 into CP437",
       {{"\xc3\xa9\xc3\xbc\xc2\xa3\xe2\x96\x91"}},
       {Char(0x82), Char(0x81), Char(0x9C), Char(0xB0)}},
      {"characters outside CP437 dropped",
       {{"\xe2\x82\xac"
         "x"
         "\xf0\x9f\x98\x80"}},
       {Char('x')}},
      {"invalid UTF-8 dropped",
       {{"\xff"
         "a"
         "\xc3"
         "b"
         "\xe0\x80\x80"
         "c"
         "\xed\xa0\x80"
         "d"
         "\x80"
         "\xc0\xaf"
         "e"}},
       {Char('a'), Char('b'), Char('c'), Char('d'), Char('e')}},
      {"partial UTF-8 dropped after the delay", {{"\xc3", 40}, {"a"}}, {Char('a')}},
      {"Enter from CR, and CR LF once; an LF on its own is Ctrl+J",
       {{"\r"}, {"\r\n"}, {"\r\r", 40}, {"\n"}},
       {Char(0x0D), Char(0x0D), Char(0x0D), Char(0x0D), Char(0x0A)}},
      {"Tab and both Backspaces", {{"\t\x7f\x08"}}, {Char(0x09), Char(0x08), Char(0x08)}},
      {"Ctrl+letters", {{"\x01\x05\x17\x03"}}, {Char(0x01), Char(0x05), Char(0x17), Char(0x03)}},
      {"lone Esc after the delay", {{"\x1b", 40}}, {Char(0x1B)}},
      {"Esc then a letter after the delay", {{"\x1b", 40}, {"a"}}, {Char(0x1B), Char('a')}},
      {"Esc and a letter within the delay is Alt", {{"\x1b", 39}, {"a"}}, {Extended(0x1E)}},
      {"ESCDELAY longer", {{"\x1b", 99}, {"b"}}, {Extended(0x30)}, 100},
      {"ESCDELAY zero", {{"\x1b", 0}, {"b"}}, {Char(0x1B), Char('b')}, 0},
      {"two Escs apart", {{"\x1b", 40}, {"\x1b", 40}}, {Char(0x1B), Char(0x1B)}},
      {"Esc, then Enter after the delay", {{"\x1b", 40}, {"\r"}}, {Char(0x1B), Char(0x0D)}},
      {"Alt+Esc, then keys of their own",
       {{"\x1b\x1b"
         "a\x1b\x1b\x1b",
         40}},
       {Extended(0x01), Char('a'), Extended(0x01), Char(0x1B)}},
      {"Alt+letter and Alt+digit",
       {{"\x1b"
         "b"
         "\x1b"
         "B"
         "\x1bq"
         "\x1b"
         "1"
         "\x1b"
         "9"
         "\x1b"
         "0"
         "\x1b-"}},
       {Extended(0x30), Extended(0x30), Extended(0x10), Extended(0x78), Extended(0x80), Extended(0x81),
        Extended(0x82)}},
      {"arrows, CSI",
       {{csi("A") + csi("B") + csi("C") + csi("D")}},
       {Extended(0x48), Extended(0x50), Extended(0x4D), Extended(0x4B)}},
      {"arrows, SS3 (PuTTY Ctrl)",
       {{ss3("A") + ss3("B") + ss3("C") + ss3("D")}},
       {Extended(0x8D), Extended(0x91), Extended(0x74), Extended(0x73)}},
      {"Home and End in every form",
       {{csi("H") + csi("F") + ss3("H") + ss3("F") + csi("1~") + csi("4~") + csi("7~") + csi("8~")}},
       {Extended(0x47), Extended(0x4F), Extended(0x47), Extended(0x4F), Extended(0x47), Extended(0x4F),
        Extended(0x47), Extended(0x4F)}},
      {"Ins Del PgUp PgDn",
       {{csi("2~") + csi("3~") + csi("5~") + csi("6~")}},
       {Extended(0x52), Extended(0x53), Extended(0x49), Extended(0x51)}},
      {"F1-F4: SS3, rxvt and PuTTY, Linux console",
       {{ss3("P") + ss3("S") + csi("11~") + csi("14~") + csi("[A") + csi("[E")}},
       {Extended(0x3B), Extended(0x3E), Extended(0x3B), Extended(0x3E), Extended(0x3B), Extended(0x3F)}},
      {"F5-F12",
       {{csi("15~") + csi("17~") + csi("18~") + csi("19~") + csi("20~") + csi("21~") + csi("23~") +
         csi("24~")}},
       {Extended(0x3F), Extended(0x40), Extended(0x41), Extended(0x42), Extended(0x43), Extended(0x44),
        Extended(0x85), Extended(0x86)}},
      {"xterm modifier parameters",
       {{csi("1;5D") + csi("1;5C") + csi("1;2C") + csi("1;3A") + csi("5;5~") + csi("1;5H") + csi("1;2P") +
         csi("15;5~") + csi("24;3~") + csi("1;9B")}},
       {Extended(0x73), Extended(0x74), Extended(0x4D), Extended(0x98), Extended(0x84), Extended(0x77),
        Extended(0x54), Extended(0x62), Extended(0x8C), Extended(0xA0)}},
      {"older and rxvt modifier forms",
       {{csi("5D") + ss3("d") + ss3("c") + csi("5^") + csi("2$") + csi("c") + ss3("5P")}},
       {Extended(0x73), Extended(0x73), Extended(0x74), Extended(0x84), Extended(0x52), Extended(0x4D),
        Extended(0x5E)}},
      {"rxvt Alt+arrow after ESC ESC", {{"\x1b" + csi("A")}}, {Extended(0x98)}},
      {"Shift+Tab", {{csi("Z")}}, {Extended(0x0F)}},
      {"CSI u and modifyOtherKeys",
       {{csi("97;5u") + csi("9;2u") + csi("27;5;119~") + csi("98;3u") + csi("13u")}},
       {Char(0x01), Extended(0x0F), Char(0x17), Extended(0x30), Char(0x0D)}},
      {"keypad in application mode",
       {{ss3("M") + ss3("p") + ss3("y") + ss3("k")}},
       {Char(0x0D), Char('0'), Char('9'), Char('+')}},
      {"unknown sequences swallowed whole",
       {{csi("99~") + csi("?1;2c") + csi("<0;12;5M") + csi("1;5E") + ss3("E") + csi("2 q") + csi("[Z") +
         "x"}},
       {Char('x')}},
      {"over-long sequence never typed",
       {{csi(std::string(200, '1') + ";" + std::string(100, '2') + "~") + "x"}},
       {Char('x')}},
      {"sequence cut by a control byte", {{csi("1;") + "\r"}}, {Char(0x0D)}},
      {"sequence cut by ESC starts the next", {{csi("1") + csi("B")}}, {Extended(0x50)}},
      {"bracketed paste drops control characters",
       {{csi("200~") +
         "a\r\nb\x1b"
         "c\t"
         "\xc3\xa9"
         "\x1b[2x" +
         csi("201~") + "\r"}},
       {Char('a'), Char('b'), Char('c'), Char(0x82), Char('['), Char('2'), Char('x'), Char(0x0D)}},
      {"paste split across reads",
       {{csi("200~") + "ab\x1b["}, {"20"}, {"1~q"}},
       {Char('a'), Char('b'), Char('q')}},
      {"paste whose end never comes",
       {{csi("200~") + "a", KeyDecoder::kPasteIdleMs}, {"\r"}},
       {Char('a'), Char(0x0D)}},
  };
  return table;
}

TEST(KeyDecoderTest, Table) {
  for (const Case& c : cases()) {
    KeyDecoder decoder(c.escDelay);
    const std::vector<pc::Key> keys = Decode(decoder, c.input);
    EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
    EXPECT_FALSE(decoder.waiting()) << c.name;
  }
}

// An Esc pressed just before the terminal answers (the answer's bytes come
// within the Esc delay) is the Esc key, then the answer; where no answer
// can follow, ESC [ and ESC ] stay Alt+[ and Alt+].
struct AnswerCase {
  const char* name;
  std::vector<Step> input;
  std::vector<pc::Key> keys;
  std::vector<std::string> answers;
  bool coloursDue = false, reportDue = false;
};

TEST(KeyDecoderTest, AnEscBeforeAnAnswerIsTheEscKey) {
  const std::vector<AnswerCase> table = {
      {"DA1", {{"\x1b", 10}, {"\x1b[?62;22c"}}, {Char(0x1B)}, {"?62;22c"}, false, true},
      {"DA1 in the same read", {{"\x1b\x1b[?62;22c"}}, {Char(0x1B)}, {"?62;22c"}},
      {"CTerm's answer",
       {{"\x1b\x1b[=67;84;101;114;109;1;318c"}},
       {Char(0x1B)},
       {"=67;84;101;114;109;1;318c"}},
      {"DA1 split after its introducer",
       {{"\x1b", 10}, {"\x1b[", 100}, {"?62c"}},
       {Char(0x1B)},
       {"?62c"},
       false,
       true},
      {"8-bit DA1", {{"\x1b", 10}, {"\x9b?62;22c"}}, {Char(0x1B)}, {"?62;22c"}},
      {"colour answer while colours are due",
       {{"\x1b", 10}, {"\x1b]4;1;rgb:aaaa/0000/0000\x1b\\"}, {"x"}},
       {Char(0x1B), Char('x')},
       {"4;1;rgb:aaaa/0000/0000"},
       true},
      {"8-bit colour answer",
       {{"\x1b\x9d"
         "4;12;rgb:5555/5555/ffff\x07"}},
       {Char(0x1B)},
       {"4;12;rgb:5555/5555/ffff"},
       true},
      {"colour answer cut short keeps the Esc",
       {{"\x1b\x1b]4;1;rgb:aa\r"}},
       {Char(0x1B), Char(0x0D)},
       {},
       true},
      {"ESC ESC ] and no colour follows: Alt+Esc, then the bracket",
       {{"\x1b\x1b]x", 0}},
       {Extended(0x01), Char(']'), Char('x')},
       {},
       true},
      {"Alt+[ and Alt+] where no answer is due",
       {{"\x1b[", 40}, {"\x1b]", 40}},
       {Extended(0x1A), Extended(0x1B)},
       {}},
      {"Alt+] while colours are due but none begins", {{"\x1b]x"}}, {Extended(0x1B), Char('x')}, {}, true},
      {"Esc, then ESC [ and nothing more", {{"\x1b\x1b[", 40}}, {Char(0x1B), Extended(0x1A)}, {}},
      {"rxvt Alt+arrow still Alt", {{"\x1b\x1b[A"}}, {Extended(0x98)}, {}},
  };
  for (const AnswerCase& c : table) {
    KeyDecoder decoder;
    decoder.expectColours(c.coloursDue);
    decoder.expectReport(c.reportDue);
    std::vector<pc::Key> keys;
    std::vector<std::string> answers;
    for (const Step& step : c.input) {
      decoder.feed(step.bytes);
      decoder.elapsed(step.waitMs);
      while (decoder.hasKey()) keys.push_back(decoder.takeKey());
      while (decoder.hasAnswer()) answers.push_back(decoder.takeAnswer().body);
    }
    EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
    EXPECT_EQ(answers, c.answers) << c.name;
    EXPECT_FALSE(decoder.waiting()) << c.name;
  }
}

// A chord as one terminal or more sends it and the code a PC gives for it;
// none where a PC keyboard gives nothing.
struct Chord {
  const char* key;
  std::string bytes;
  const char* sentBy;
  std::vector<pc::Key> pc;
};

const std::vector<Chord>& chords() {
  const char* meta = "xterm, rxvt, Linux console, PuTTY (Alt as ESC prefix)";
  const char* csiU = "kitty, foot, WezTerm (CSI u)";
  const char* otherKeys = "xterm modifyOtherKeys";
  const char* syncterm = "SyncTERM (its manual's \"Sequences sent by SyncTERM\")";
  static const std::vector<Chord> table = {
      {"Alt+Enter", "\x1b\r", meta, {Extended(0x1C)}},
      {"Alt+Enter", csi("13;3u"), csiU, {Extended(0x1C)}},
      {"Alt+Enter", csi("27;3;13~"), otherKeys, {Extended(0x1C)}},
      {"Alt+Tab", "\x1b\t", meta, {Extended(0xA5)}},
      {"Alt+Space", "\x1b ", meta, {Char(' ')}},
      {"Alt+Space", csi("32;3u"), csiU, {Char(' ')}},
      {"Alt+Esc", "\x1b\x1b", meta, {Extended(0x01)}},
      {"Alt+Backspace", "\x1b\x7f", meta, {Extended(0x0E)}},
      {"Alt+Backspace", "\x1b\x08", "rxvt, PuTTY with Backspace as ^H", {Extended(0x0E)}},
      {"Alt+Shift+1 to Alt+Shift+0 as Alt+1 to Alt+0",
       "\x1b!\x1b@\x1b#\x1b$\x1b%\x1b^\x1b&\x1b*\x1b(\x1b)",
       meta,
       {Extended(0x78), Extended(0x79), Extended(0x7A), Extended(0x7B), Extended(0x7C), Extended(0x7D),
        Extended(0x7E), Extended(0x7F), Extended(0x80), Extended(0x81)}},
      {"Alt+Shift+1", csi("49;4u"), csiU, {Extended(0x78)}},
      {"Alt with the shifted marks as with the marks",
       "\x1b_\x1b+\x1b{\x1b}\x1b:\x1b\"\x1b~\x1b|\x1b<\x1b>\x1b?",
       meta,
       {Extended(0x82), Extended(0x83), Extended(0x1A), Extended(0x1B), Extended(0x27), Extended(0x28),
        Extended(0x29), Extended(0x2B), Extended(0x33), Extended(0x34), Extended(0x35)}},
      {"Alt+Ctrl+A, Alt+Ctrl+J: nothing", "\x1b\x01\x1b\n", meta, {}},
      {"Alt+é: nothing", "\x1b\xc3\xa9", meta, {}},
      {"Ctrl+J", "\n", "every terminal", {Char(0x0A)}},
      {"Ctrl+Enter", csi("13;5u"), csiU, {Char(0x0A)}},
      {"Ctrl+Enter", csi("27;5;13~"), otherKeys, {Char(0x0A)}},
      {"Ctrl+Space", std::string(1, '\0'), "xterm, rxvt, Linux console, PuTTY (NUL)", {Char(' ')}},
      {"Ctrl+Space", csi("32;5u"), csiU, {Char(' ')}},
      {"Ctrl+2, Ctrl+@", csi("50;5u") + csi("64;5u"), csiU, {Extended(0x03), Extended(0x03)}},
      {"Ctrl+6, Ctrl+-", "\x1e\x1f", "xterm, rxvt, PuTTY", {Char(0x1E), Char(0x1F)}},
      {"Ctrl+6, Ctrl+-", csi("54;5u") + csi("45;5u"), csiU, {Char(0x1E), Char(0x1F)}},
      {"house glyph typed or pasted",
       "\xe2\x8c\x82" + csi("200~") + "\xe2\x8c\x82" + csi("201~"),
       "any UTF-8 terminal",
       {Char(0x7F), Char(0x7F)}},
      {"a glyph of a control byte is no key", "\xe2\x98\xba", "any UTF-8 terminal", {}},
      {"Home, End, PgUp, PgDn, Ins",
       csi("H") + csi("K") + csi("V") + csi("U") + csi("@"),
       syncterm,
       {Extended(0x47), Extended(0x4F), Extended(0x49), Extended(0x51), Extended(0x52)}},
      {"arrows, Shift+Tab",
       csi("A") + csi("B") + csi("D") + csi("C") + csi("Z"),
       syncterm,
       {Extended(0x48), Extended(0x50), Extended(0x4B), Extended(0x4D), Extended(0x0F)}},
      {"F1, F6, F10, F11, F12",
       csi("11~") + csi("17~") + csi("21~") + csi("23~") + csi("24~"),
       syncterm,
       {Extended(0x3B), Extended(0x40), Extended(0x44), Extended(0x85), Extended(0x86)}},
      {"Shift+F1, Alt+F2, Ctrl+F12",
       csi("11;2~") + csi("12;3~") + csi("24;5~"),
       syncterm,
       {Extended(0x54), Extended(0x69), Extended(0x8A)}},
  };
  return table;
}

TEST(KeyDecoderTest, ChordsGiveWhatAPcGives) {
  for (const Chord& c : chords()) {
    KeyDecoder decoder;
    decoder.feed(c.bytes);
    decoder.elapsed(KeyDecoder::kDefaultEscDelayMs);
    std::vector<pc::Key> keys;
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
    EXPECT_EQ(describe(keys), describe(c.pc)) << c.key << ", as " << c.sentBy << " send it";
  }
}

// A BBS caller: CTerm (its DoorWay mode on or off), or a UTF-8 terminal
// whose typing the board passes through, or a code page 437 one that is
// not CTerm.
TEST(KeyDecoderTest, BbsCallersKeys) {
  struct BbsCase {
    const char* name;
    bool cterm, doorway;
    std::vector<Step> input;
    std::vector<pc::Key> keys;
  } cases[] = {
      {"CTerm types code page 437, DEL for Del and BS for Backspace",
       true,
       false,
       {{"\x82\xe9\xc3\xa9\x7f\x08\r\n"}},
       {Char(0x82), Char(0xE9), Char(0xC3), Char(0xA9), Extended(0x53), Char(0x08), Char(0x0D)}},
      {"DoorWay: NUL and the scan code are the PC's key",
       true,
       true,
       {{std::string("\0K\0M\0H\0P\0G\0O\0I\0Q\0R\0S\0;\0D\0s\0t", 28)}},
       {Extended(0x4B), Extended(0x4D), Extended(0x48), Extended(0x50), Extended(0x47), Extended(0x4F),
        Extended(0x49), Extended(0x51), Extended(0x52), Extended(0x53), Extended(0x3B), Extended(0x44),
        Extended(0x73), Extended(0x74)}},
      {"DoorWay: a pair split across reads, NUL NUL, a NUL alone",
       true,
       true,
       {{std::string("a\0", 2), 10}, {"K"}, {std::string("\0\0", 2)}, {std::string("\0", 1), 40}},
       {Char('a'), Extended(0x4B), Char(' '), Char(' ')}},
      {"without DoorWay NUL is Ctrl+Space", true, false, {{std::string("\0K", 2)}}, {Char(' '), Char('K')}},
      {"not CTerm: DEL is Backspace", false, false, {{"a\x7f\x08"}}, {Char('a'), Char(0x08), Char(0x08)}},
      {"not CTerm: UTF-8 is read as its characters",
       false,
       false,
       {{"\xc3\xab\xc3\x91"
         "and\xc3\xba \xc2\xa3\xe2\x96\x91"}},
       {Char(0x89), Char(0xA5), Char('a'), Char('n'), Char('d'), Char(0xA3), Char(' '), Char(0x9C),
        Char(0xB0)}},
      {"not CTerm: code page 437 stays exact",
       false,
       false,
       {{"Caf\x82 \xa5"
         "and\xa3 \x9c"
         "5 \xab"}},
       {Char('C'), Char('a'), Char('f'), Char(0x82), Char(' '), Char(0xA5), Char('a'), Char('n'), Char('d'),
        Char(0xA3), Char(' '), Char(0x9C), Char('5'), Char(' '), Char(0xAB)}},
      {"not CTerm: a byte that begins no character is its code page 437 one",
       false,
       false,
       {{"\xc4x\xe0\x80\x80\xcd\x1b", 40}, {"\xc9", 40}},
       {Char(0xC4), Char('x'), Char(0xE0), Char(0x80), Char(0x80), Char(0xCD), Char(0x1B), Char(0xC9)}},
  };
  for (const BbsCase& c : cases) {
    KeyDecoder decoder;
    decoder.setCp437Input(true);
    decoder.setCtermKeys(c.cterm);
    decoder.setDoorwayKeys(c.doorway);
    const std::vector<pc::Key> keys = Decode(decoder, c.input);
    EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
    EXPECT_FALSE(decoder.waiting()) << c.name;
  }
}

TEST(KeyDecoderTest, WaitsOnlyWhileAPrefixIsOpen) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.waiting());
  decoder.elapsed(25);
  EXPECT_EQ(decoder.msUntilTimeout(), 15);
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed("[1;5");  // a byte restarts the wait
  EXPECT_EQ(decoder.msUntilTimeout(), 40);
  decoder.feed("C");
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(decoder.takeKey(), Extended(0x74));
}

TEST(KeyDecoderTest, EscDelayFromEnvironment) {
  EXPECT_EQ(KeyDecoder::escDelayFrom(nullptr), 40);
  EXPECT_EQ(KeyDecoder::escDelayFrom(""), 40);
  EXPECT_EQ(KeyDecoder::escDelayFrom("25"), 25);
  EXPECT_EQ(KeyDecoder::escDelayFrom("0"), 0);
  EXPECT_EQ(KeyDecoder::escDelayFrom("fast"), 40);
  EXPECT_EQ(KeyDecoder::escDelayFrom("20000"), 40);
}

}  // namespace
}  // namespace host::vt
