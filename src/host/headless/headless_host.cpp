#include "host/headless/headless_host.h"

#include "pc/cp437.h"

namespace host::headless {
namespace {

// A polling screen with no key left and no time passing is waiting for a
// user who will never come; so is an animation that runs this long.
constexpr std::uint64_t kMaxEmptyPolls = 200000;
constexpr std::uint64_t kMaxIdleVirtualMs = 3600 * 1000;

}  // namespace

HeadlessHost& HeadlessHost::key(pc::Key k) {
  keys_.push_back({k, std::nullopt});
  return *this;
}

HeadlessHost& HeadlessHost::keyAt(std::uint64_t at, pc::Key k) {
  keys_.push_back({k, at});
  return *this;
}

HeadlessHost& HeadlessHost::type(std::string_view text) {
  for (char c : text) key(pc::Char(static_cast<std::uint8_t>(c)));
  return *this;
}

void HeadlessHost::present(const pc::Frame& frame) {
  ++presentCount_;
  last_ = frame;
  if (frames_.size() < frameLogLimit_) frames_.push_back({now_, frame});
}

bool HeadlessHost::keyAvailable() {
  if (keys_.empty()) {
    // An animation that checks for a key after each pause may go on for a
    // while; a poll loop that never lets time pass has nobody to wait for.
    if (!sleptSincePoll_ && ++emptyPolls_ > kMaxEmptyPolls) exhausted("polling for a key");
    if (now_ - lastKeyTime_ > kMaxIdleVirtualMs) exhausted("animating without a key");
    sleptSincePoll_ = false;
    return false;
  }
  emptyPolls_ = 0;
  const ScriptedKey& next = keys_.front();
  if (next.at && *next.at > now_) {
    // A busy poll stands for the user's wait: the key arrives when it is due.
    if (!sleptSincePoll_) now_ = *next.at;
    sleptSincePoll_ = false;
    return *next.at <= now_;
  }
  sleptSincePoll_ = false;
  return true;
}

pc::Key HeadlessHost::waitKey() {
  if (keys_.empty()) exhausted("waiting for a key");
  ScriptedKey next = keys_.front();
  keys_.pop_front();
  if (next.at && *next.at > now_) now_ = *next.at;
  lastKeyTime_ = now_;
  return next.key;
}

void HeadlessHost::sleepFor(std::uint32_t ms) {
  now_ += ms;
  sleptSincePoll_ = true;
}

bool HeadlessHost::breakRequested() { return breakAt_ && *breakAt_ <= now_; }

void HeadlessHost::exhausted(const char* where) {
  std::string message = "the key script ran out while ";
  message.append(where).append("; the screen:\n").append(screenDump(last_));
  throw ScriptExhausted(message);
}

std::vector<std::string> screenRows(const pc::Frame& frame) {
  std::vector<std::string> rows;
  for (int row = 1; row <= pc::kRows; ++row) {
    std::string line;
    for (int column = 1; column <= pc::kColumns; ++column) {
      pc::cp437::appendUtf8(line, pc::cp437::glyph(frame.charAt(column, row)));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

std::string screenDump(const pc::Frame& frame) {
  std::string out;
  int row = 1;
  for (const std::string& line : screenRows(frame)) {
    if (row < 10) out += ' ';
    out.append(std::to_string(row)).append("|").append(line).append("|\n");
    ++row;
  }
  return out;
}

std::string rowText(const pc::Frame& frame, int row, int fromColumn, int toColumn) {
  std::string text;
  for (int column = fromColumn; column <= toColumn; ++column) {
    text += static_cast<char>(frame.charAt(column, row));
  }
  return text;
}

}  // namespace host::headless
