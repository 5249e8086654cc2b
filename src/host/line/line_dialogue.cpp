#include "host/line/line_dialogue.h"

#include <cstdint>
#include <utility>

#include "pc/text.h"

namespace host::line {
namespace {

using Kind = pc::FocusHint::Kind;

constexpr std::size_t kDigits = 10;

// A number of at most three digits, blanks around it allowed.
std::optional<int> NumberIn(std::string_view line) {
  std::optional<std::uint64_t> n = pc::wholeNumber(pc::trimmed(line, " "), 999, 3);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

std::string Count(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

void LineDialogue::focus(const pc::FocusHint& hint) {
  if (hint.kind == Kind::Notice) {
    output_.append(hint.prompt).append("\n");
    return;
  }
  Question q;
  q.kind = hint.kind;
  q.prompt = hint.prompt;
  q.count = hint.count;
  q.place = hint.place > 0 ? hint.place : 1;
  for (const pc::FocusHint::ListItem& item : hint.items) {
    q.items.emplace_back(item.text);
    q.marks.push_back(item.marked);
  }
  // The same widget still in front (it is gone once the key that ends it
  // is taken): the hint tells how far the answer got.
  if (front_ && front_->kind == q.kind && front_->prompt == q.prompt) {
    front_->place = q.place;
    front_->marks = q.marks;
    if (!hasKey() && toggled_ && *toggled_ <= static_cast<int>(q.items.size())) {
      const int k = *toggled_ - 1;
      output_.append(q.items[k]).append(q.marks[k] ? ": marked\n" : ": not marked\n");
      toggled_.reset();
    }
    return;
  }
  front_ = std::move(q);
  asked_ = listed_ = ends_ = false;
  keys_.clear();
  toggled_.reset();
}

std::string LineDialogue::takeOutput() { return std::exchange(output_, {}); }

pc::Key LineDialogue::takeKey() {
  if (keys_.empty()) return pc::Char(pc::ascii::kSpace);
  pc::Key key = keys_.front();
  keys_.pop_front();
  if (keys_.empty() && ends_) {
    front_.reset();
    asked_ = listed_ = ends_ = false;
  }
  return key;
}

bool LineDialogue::wantsLine() {
  if (hasKey()) return false;
  if (!front_) {
    // The key that ends a screen which asks nothing: dropped by the program.
    keys_.push_back(pc::Char(pc::ascii::kSpace));
    ends_ = true;
    return false;
  }
  if (!asked_) ask();
  return true;
}

void LineDialogue::ask() {
  const Question& q = *front_;
  asked_ = true;
  switch (q.kind) {
    case Kind::Field:
    case Kind::PhoneNumber:
      output_.append(q.prompt).append(": ");
      return;
    case Kind::MenuItem:
    case Kind::CheckItem:
      if (!listed_) {
        output_.append(q.prompt).append(":\n");
        for (std::size_t k = 0; k < q.items.size(); ++k) {
          output_.append(std::to_string(k + 1)).append(". ");
          if (q.kind == Kind::CheckItem) output_.append(q.marks[k] ? "[x] " : "[ ] ");
          output_.append(q.items[k]).append("\n");
        }
        listed_ = true;
      }
      if (q.kind == Kind::MenuItem) {
        output_.append("Choose 1 to ").append(std::to_string(q.items.size())).append(": ");
      } else {
        output_.append(kCheckPrompt).append(" ");
      }
      return;
    case Kind::AnyKey:
      output_.append(kFinishPrompt).append(" ");
      return;
    case Kind::Notice:
      return;
  }
}

void LineDialogue::refuse(std::string_view why) {
  output_.append(why).append("\n");
  asked_ = false;
  ask();
}

void LineDialogue::moveTo(int place) {
  for (int at = front_->place; at < place; ++at) keys_.push_back(pc::Extended(pc::scan::kDown));
  for (int at = front_->place; at > place; --at) keys_.push_back(pc::Extended(pc::scan::kUp));
}

void LineDialogue::answer(std::string_view typed) {
  if (!front_ || hasKey()) return;
  asked_ = false;
  // Only text: a control character would be a key of its own to the widget
  // (Esc, Tab), and the blank that is no character (FFh) it drops.
  std::string line;
  for (char c : typed) {
    if (static_cast<std::uint8_t>(c) >= 0x20 && static_cast<std::uint8_t>(c) != 0xFF) line += c;
  }
  switch (front_->kind) {
    case Kind::Field:
      return answerText(line);
    case Kind::PhoneNumber:
      return answerPhone(line);
    case Kind::MenuItem:
      return answerMenu(line);
    case Kind::CheckItem:
      return answerCheckList(line);
    case Kind::AnyKey:
      keys_.push_back(pc::Char(pc::ascii::kEnter));
      ends_ = true;
      return;
    case Kind::Notice:
      return;
  }
}

void LineDialogue::answerText(std::string_view line) {
  // The field keeps no blanks at its end, so none are counted.
  line = line.substr(0, line.find_last_not_of(' ') + 1);
  if (static_cast<int>(line.size()) > front_->count) {
    return refuse("Too long: " + Count(static_cast<int>(line.size()), "character", "characters") +
                  ", and at most " + std::to_string(front_->count) + " fit here.");
  }
  for (char c : line) keys_.push_back(pc::Char(static_cast<std::uint8_t>(c)));
  keys_.push_back(pc::Char(pc::ascii::kEnter));
  ends_ = true;
}

void LineDialogue::answerPhone(std::string_view line) {
  std::string digits;
  for (char c : line) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '-' && c != ' ') {
      return refuse("A phone number is ten digits; dashes and spaces may go between them, nothing else.");
    }
  }
  if (digits.size() != kDigits) {
    return refuse("That is " + Count(static_cast<int>(digits.size()), "digit", "digits") +
                  "; a phone number has ten.");
  }
  for (char c : digits) keys_.push_back(pc::Char(static_cast<std::uint8_t>(c)));
  keys_.push_back(pc::Char(pc::ascii::kEnter));
  ends_ = true;
}

void LineDialogue::answerMenu(std::string_view line) {
  const int count = static_cast<int>(front_->items.size());
  std::optional<int> n = NumberIn(line);
  if (!n || *n < 1 || *n > count) return refuse("There is no such choice.");
  moveTo(*n);
  keys_.push_back(pc::Char(pc::ascii::kEnter));
  ends_ = true;
}

void LineDialogue::answerCheckList(std::string_view line) {
  if (pc::trimmed(line, " ").empty()) {
    keys_.push_back(pc::Char(pc::ascii::kEnter));
    ends_ = true;
    return;
  }
  const int count = static_cast<int>(front_->items.size());
  std::optional<int> n = NumberIn(line);
  if (!n || *n < 1 || *n > count) return refuse("There is no such item.");
  moveTo(*n);
  keys_.push_back(pc::Char(pc::ascii::kSpace));
  toggled_ = *n;
  ends_ = false;
}

}  // namespace host::line
