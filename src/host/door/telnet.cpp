#include "host/door/telnet.h"

namespace host::door {
namespace {

constexpr std::uint8_t kNul = 0, kCr = '\r', kLf = '\n', kCtrlC = 0x03;

// The options the door takes on its side, and those it lets the caller take.
bool oursToTake(std::uint8_t option) {
  return option == Telnet::kEcho || option == Telnet::kSuppressGoAhead || option == Telnet::kBinary;
}
bool hisToTake(std::uint8_t option) {
  return option == Telnet::kNaws || option == Telnet::kSuppressGoAhead || option == Telnet::kBinary ||
         option == Telnet::kTerminalType;
}

}  // namespace

void Telnet::send(std::string& replies, std::uint8_t verb, std::uint8_t option) {
  replies += static_cast<char>(kIac);
  replies += static_cast<char>(verb);
  replies += static_cast<char>(option);
}

std::string Telnet::greeting() {
  std::string s;
  for (std::uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    send(s, kWill, option);
    us_[option] = Side::Asked;
  }
  for (std::uint8_t option : {kSuppressGoAhead, kBinary, kNaws, kTerminalType}) {
    send(s, kDo, option);
    him_[option] = Side::Asked;
  }
  return s;
}

void Telnet::command(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  const bool ours = verb == kDo || verb == kDont;
  const bool on = verb == kDo || verb == kWill;
  Side& side = ours ? us_[option] : him_[option];
  const bool allowed = ours ? oursToTake(option) : hisToTake(option);
  const std::uint8_t yes = ours ? kWill : kDo, no = ours ? kWont : kDont;
  // A request that would not change where the option stands is not
  // answered (RFC 1143): a caller repeating one gets nothing back, so what
  // it sends cannot turn into as much again for the link.
  if (on) {
    if (side == Side::On || side == Side::Refused) return;
    if (!allowed) {
      // Refused once; the option stays off, and asking again changes nothing.
      send(replies, no, option);
      side = Side::Refused;
      return;
    }
    if (side == Side::Off) send(replies, yes, option);
    side = Side::On;
    if (!ours && option == kTerminalType && !typeAsked_) {
      // TERMINAL-TYPE SEND, once: the first name a client gives is its
      // own best; the others it may cycle through are not needed.
      typeAsked_ = true;
      replies += std::string{static_cast<char>(kIac),          static_cast<char>(kSb),
                             static_cast<char>(kTerminalType), '\x01',
                             static_cast<char>(kIac),          static_cast<char>(kSe)};
    }
    return;
  }
  // An answer to what we asked is not answered; a switch-off is agreed to.
  if (side == Side::On) send(replies, no, option);
  if (side != Side::Refused) side = Side::Off;
}

void Telnet::endSubnegotiation() {
  if (!subTooLong_ && sub_.size() > 2 && static_cast<std::uint8_t>(sub_[0]) == kTerminalType &&
      sub_[1] == 0) {
    // TERMINAL-TYPE IS: kept as printable ASCII, which is all RFC 1091 allows.
    if (!terminalType_.empty()) return;
    for (char c : std::string_view(sub_).substr(2)) {
      if (c <= ' ' || c > '~' || terminalType_.size() == kLongestTerminalType) continue;
      terminalType_ += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return;
  }
  if (subTooLong_ || sub_.size() != 5 || static_cast<std::uint8_t>(sub_[0]) != kNaws) return;
  auto at = [this](int i) {
    return static_cast<int>(static_cast<std::uint8_t>(sub_[static_cast<std::size_t>(i)]));
  };
  WindowSize size{at(1) << 8 | at(2), at(3) << 8 | at(4)};
  // 0 means the client does not know; such a size is not taken.
  if (size.columns == 0 || size.rows == 0) return;
  if (size_ != size) sizeChanged_ = true;
  size_ = size;
}

void Telnet::data(std::uint8_t byte, std::string& out) {
  out += static_cast<char>(byte);
  if (byte == kCr) state_ = State::AfterCr;
}

void Telnet::feed(std::string_view bytes, std::string& out, std::string& replies) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::AfterCr:
        state_ = State::Data;
        // CR NUL is a lone CR, CR LF a line end: either way the one Enter.
        if (byte == kNul || byte == kLf) continue;
        [[fallthrough]];
      case State::Data:
        if (byte == kIac) {
          state_ = State::Iac;
        } else {
          data(byte, out);
        }
        continue;
      case State::Iac:
        state_ = State::Data;
        if (byte == kIac) {
          out += static_cast<char>(kIac);
        } else if (byte >= kWill) {
          verb_ = byte;
          state_ = State::Option;
        } else if (byte == kSb) {
          sub_.clear();
          subTooLong_ = false;
          state_ = State::Sub;
        } else if (byte == kIp) {
          out += static_cast<char>(kCtrlC);
        }
        // NOP, GA, AYT, DM and the rest: nothing for the door to do.
        continue;
      case State::Option:
        command(verb_, byte, replies);
        state_ = State::Data;
        continue;
      case State::Sub:
        if (byte == kIac) {
          state_ = State::SubIac;
          continue;
        }
        break;
      case State::SubIac:
        if (byte == kSe) {
          endSubnegotiation();
          state_ = State::Data;
          continue;
        }
        // IAC IAC is a data byte of the subnegotiation; anything else is
        // a client's mistake, taken as data too.
        state_ = State::Sub;
        break;
    }
    if (sub_.size() < kLongestSubnegotiation) {
      sub_ += c;
    } else {
      subTooLong_ = true;
    }
  }
}

void Telnet::appendData(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    out += c;
    if (static_cast<std::uint8_t>(c) == kIac) out += c;
  }
}

}  // namespace host::door
