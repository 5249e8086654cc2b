#include "host/door/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::door {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, NOP = 241,
              IP = 244, ECHO = 1, SGA = 3, NAWS = 31, TTYPE = 24, NEW_ENVIRON = 39, BINARY = 0;

TEST(TelnetTest, CommandsNeverReachTheKeysAndDataComesThroughWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string data;
  };
  std::string naws = bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE});
  std::vector<std::string> nawsByByte;
  for (char c : "a" + naws + "b") nawsByByte.emplace_back(1, c);
  const Case cases[] = {
      {"plain text", {"hello"}, "hello"},
      {"options between keys", {"a" + bytes({IAC, WILL, NAWS, IAC, DO, ECHO}) + "b"}, "ab"},
      {"a subnegotiation split at every byte", nawsByByte, "ab"},
      {"terminal type answer", {bytes({IAC, SB, TTYPE, 0}) + "SYNCTERM" + bytes({IAC, SE}) + "x"}, "x"},
      {"NOP and go-ahead", {bytes({IAC, NOP, 'q', IAC, 249})}, "q"},
      {"IAC IAC is the byte FF", {bytes({'a', IAC, IAC, 'b'})}, bytes({'a', 0xFF, 'b'})},
      {"interrupt process is Ctrl+C", {bytes({IAC, IP})}, "\x03"},
      {"CR NUL is one CR", {bytes({'\r', 0, 'x'})}, "\rx"},
      {"CR LF is one CR", {"\r\nx"}, "\rx"},
      {"CR and LF in two reads", {"\r", "\n"}, "\r"},
      {"CR CR LF is two", {"\r\r\n"}, "\r\r"},
      {"NUL alone stays", {bytes({'a', 0})}, bytes({'a', 0})},
      {"LF alone stays", {"\n"}, "\n"},
      {"CR then IAC", {bytes({'\r', IAC, NOP, 'x'})}, "\rx"},
      {"IAC inside a subnegotiation", {bytes({IAC, SB, TTYPE, IAC, IAC, 1, IAC, SE}) + "z"}, "z"},
      {"an endless subnegotiation keeps nothing", {bytes({IAC, SB, TTYPE}) + std::string(10000, 'x')}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Telnet telnet;
    std::string data, replies;
    for (const std::string& read : c.reads) telnet.feed(read, data, replies);
    EXPECT_EQ(data, c.data);
  }
}

TEST(TelnetTest, OptionsAreAgreedWithoutLoops) {
  struct Case {
    const char* name;
    std::string from;  // what the caller sends after the greeting
    std::string replies;
  };
  const Case cases[] = {
      {"the caller agrees to all",
       bytes({IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, NAWS, IAC, WILL, SGA, IAC, WILL,
              BINARY}),
       ""},
      {"agreeing twice changes nothing", bytes({IAC, DO, ECHO, IAC, DO, ECHO}), ""},
      {"a refusal of what was asked is not answered", bytes({IAC, WONT, NAWS, IAC, DONT, ECHO}), ""},
      {"an unknown option is refused", bytes({IAC, DO, NEW_ENVIRON, IAC, WILL, NEW_ENVIRON}),
       bytes({IAC, WONT, NEW_ENVIRON, IAC, DONT, NEW_ENVIRON})},
      {"the terminal type asked for once it is agreed", bytes({IAC, WILL, TTYPE, IAC, WILL, TTYPE}),
       bytes({IAC, SB, TTYPE, 1, IAC, SE})},
      {"switched off after agreeing", bytes({IAC, WILL, NAWS, IAC, WONT, NAWS}), bytes({IAC, DONT, NAWS})},
      {"switched on again after a refusal", bytes({IAC, DONT, ECHO, IAC, DO, ECHO}),
       bytes({IAC, WILL, ECHO})},
      {"an unknown option asked again and again is refused once",
       bytes({IAC, WILL, 5, IAC, WILL, 5, IAC, DO, 5, IAC, WILL, 5, IAC, DONT, 5, IAC, DO, 5}),
       bytes({IAC, DONT, 5, IAC, WONT, 5})},
      {"a switch-off repeated is not answered again",
       bytes({IAC, DONT, ECHO, IAC, DONT, ECHO, IAC, WONT, NAWS, IAC, WONT, NAWS}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Telnet telnet;
    EXPECT_EQ(telnet.greeting(), bytes({IAC, WILL, ECHO, IAC,    WILL, SGA, IAC,  WILL, BINARY, IAC,  DO,
                                        SGA, IAC,  DO,   BINARY, IAC,  DO,  NAWS, IAC,  DO,     TTYPE}));
    std::string data, replies;
    telnet.feed(c.from, data, replies);
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(data, "");
  }
}

TEST(TelnetTest, NawsIsTheWindowSize) {
  Telnet telnet;
  std::string data, replies;
  EXPECT_EQ(telnet.windowSize(), std::nullopt);
  EXPECT_FALSE(telnet.takeSizeChange());
  telnet.feed(bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}), data, replies);
  EXPECT_EQ(telnet.windowSize(), (Telnet::WindowSize{80, 25}));
  EXPECT_TRUE(telnet.takeSizeChange());
  EXPECT_FALSE(telnet.takeSizeChange());
  telnet.feed(bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}), data, replies);
  EXPECT_FALSE(telnet.takeSizeChange()) << "the same size again is no change";
  // 255 columns come doubled; a zero is "unknown" and not taken; a short one is broken.
  telnet.feed(bytes({IAC, SB, NAWS, 1, IAC, IAC, 0, 50, IAC, SE}), data, replies);
  EXPECT_EQ(telnet.windowSize(), (Telnet::WindowSize{511, 50}));
  telnet.feed(bytes({IAC, SB, NAWS, 0, 0, 0, 25, IAC, SE}), data, replies);
  telnet.feed(bytes({IAC, SB, NAWS, 0, 90, IAC, SE}), data, replies);
  EXPECT_EQ(telnet.windowSize(), (Telnet::WindowSize{511, 50}));
  EXPECT_EQ(data, "");
}

// RFC 1091: the first name is kept, in lower case, printable ASCII only.
TEST(TelnetTest, TheTerminalTypeIsTheFirstNameTheCallerGives) {
  Telnet telnet;
  std::string data, replies;
  EXPECT_EQ(telnet.terminalType(), "");
  telnet.feed(bytes({IAC, SB, TTYPE, 0}) + "SyncTERM\x1b" + bytes({IAC, SE}), data, replies);
  telnet.feed(bytes({IAC, SB, TTYPE, 0}) + "ANSI" + bytes({IAC, SE}), data, replies);
  EXPECT_EQ(telnet.terminalType(), "syncterm");
  Telnet longName;
  longName.feed(bytes({IAC, SB, TTYPE, 0}) + std::string(50, 'x') + bytes({IAC, SE}), data, replies);
  EXPECT_EQ(longName.terminalType(), std::string(Telnet::kLongestTerminalType, 'x'));
  EXPECT_EQ(data, "");
}

TEST(TelnetTest, OutputDoublesIac) {
  std::string out;
  Telnet::appendData(out, bytes({'a', 0xFF, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(out, bytes({'a', 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}));
  // What the caller's side would read back is the same bytes.
  Telnet caller;
  std::string data, replies;
  caller.feed(out, data, replies);
  EXPECT_EQ(data, bytes({'a', 0xFF, 0xFE, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace host::door
