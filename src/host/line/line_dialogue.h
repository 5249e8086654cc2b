// Accessible mode's questions and answers, without I/O: what the program's
// focus hints say as plain lines, and the keys a line typed in answer
// becomes for the widget in front (a menu's number the moves and Enter, a
// check list's number the moves and Space). The widgets keep deciding: an
// answer they would not take is refused here with the reason, before any
// key goes to them, so that nothing is cut or changed silently.
//
//   focus(hint) for each hint, then write takeOutput();
//   when the program wants a key: hasKey() ? takeKey()
//     : wantsLine() ? write takeOutput(), read a line, answer(line)
//     : takeKey()  (a screen that goes on by itself)
//
// Texts in and out are code page 437 bytes, lines ending in "\n"; the host
// turns them into the link's bytes.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/focus_hint.h"
#include "pc/key_codes.h"

namespace host::line {

class LineDialogue {
 public:
  // Prompts of their own, said exactly so.
  static constexpr std::string_view kCheckPrompt = "Type a number to mark or unmark it, or Enter when done:";
  static constexpr std::string_view kFinishPrompt = "Press Enter to finish.";

  void focus(const pc::FocusHint& hint);
  // What is to be written now; empties it.
  std::string takeOutput();

  bool hasKey() const { return !keys_.empty(); }
  pc::Key takeKey();
  // The program waits for a key and none is left. True: an answer is
  // wanted, and its question is in the output (once per asking). False: no
  // question is in front (the title, which goes on by itself), and a key
  // that asks nothing is ready.
  bool wantsLine();
  // A line typed in answer, without its line end.
  void answer(std::string_view line);
  // The question is to be asked again (after a suspend).
  void repeat() { asked_ = false; }

 private:
  struct Question {
    pc::FocusHint::Kind kind = pc::FocusHint::Kind::Field;
    std::string prompt;
    int count = 0;  // a field's width; a list's items
    int place = 1;  // the item under the bar
    std::vector<std::string> items;
    std::vector<bool> marks;
  };
  void ask();
  void refuse(std::string_view why);
  // The bar from where it is to place, by Down or Up (no wrap needed).
  void moveTo(int place);
  void answerText(std::string_view line);
  void answerPhone(std::string_view line);
  void answerMenu(std::string_view line);
  void answerCheckList(std::string_view line);

  std::string output_;
  std::optional<Question> front_;  // the widget the answers go to
  bool asked_ = false;             // its prompt is out, unanswered
  bool listed_ = false;            // its items were said
  std::deque<pc::Key> keys_;       // of the last answer, not yet taken
  bool ends_ = false;              // the last of them ends the widget
  std::optional<int> toggled_;     // the check item whose new state is to be said
};

}  // namespace host::line
