// Telnet (RFC 854) on a board's socket, as a push parser with no I/O: the
// host feeds it what it reads and gets back the caller's bytes and the
// answers to send. Commands and negotiations never reach the keys; the
// window size comes from NAWS (RFC 1073); CR NUL and CR LF are one CR, so
// Enter is one key; IAC IP is Ctrl+C. Options are agreed without loops
// (each side is asked at most once, a refusal is not answered, a request
// that would not change an option's state gets no reply, and an option the
// door does not take is refused once): the door echoes and suppresses
// go-ahead, both directions go in binary (code page 437 is 8-bit) and the
// caller is asked for its window size and its terminal's type (RFC 1091).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::door {

class Telnet {
 public:
  static constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                                kIp = 244, kSe = 240;
  static constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24, kNaws = 31;
  // The longest terminal type kept.
  static constexpr std::size_t kLongestTerminalType = 40;
  // Longer subnegotiations are read to their end but not kept.
  static constexpr std::size_t kLongestSubnegotiation = 64;

  struct WindowSize {
    int columns, rows;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
  };

  // What the door says first.
  std::string greeting();

  // Takes bytes from the socket: the caller's data goes to data, what the
  // door answers to replies.
  void feed(std::string_view bytes, std::string& data, std::string& replies);

  // The window size the caller last sent, if any, and whether it changed
  // since the last call.
  std::optional<WindowSize> windowSize() const { return size_; }
  bool takeSizeChange() {
    bool changed = sizeChanged_;
    sizeChanged_ = false;
    return changed;
  }

  // The terminal type the caller's client first named (TERMINAL-TYPE IS),
  // in lower case; empty until it does.
  const std::string& terminalType() const { return terminalType_; }

  // Appends bytes for the socket: IAC in the data is doubled.
  static void appendData(std::string& out, std::string_view bytes);

 private:
  enum class State { Data, AfterCr, Iac, Option, Sub, SubIac };
  // Where one side of an option stands: off, asked for and not yet
  // answered, on, or refused for good (an option the door does not take).
  enum class Side : std::uint8_t { Off, Asked, On, Refused };
  void command(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void endSubnegotiation();
  void data(std::uint8_t byte, std::string& data);
  static void send(std::string& replies, std::uint8_t verb, std::uint8_t option);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::string sub_;
  bool subTooLong_ = false;
  std::array<Side, 256> us_{}, him_{};
  std::optional<WindowSize> size_;
  bool sizeChanged_ = false;
  bool typeAsked_ = false;
  std::string terminalType_;
};

}  // namespace host::door
