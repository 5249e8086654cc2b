// Accessible mode's dialogue on the program's own flow: the hints of the
// real widgets said as lines, answered from a list of lines. An answer the
// widget would not take is refused with its reason and asked again, and the
// file comes out as the full screen writes it.
#include "host/line/line_dialogue.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "flow/main_flow.h"
#include "flow/start_up.h"
#include "host/line/line_reader.h"
#include "screen/program_state.h"
#include "worked_example_keys.h"

namespace {

using host::line::LineDialogue;
using host::line::LineReader;

struct OutOfLines {};

// The program's host in accessible mode, less the I/O.
class LinesHost final : public pc::Host {
 public:
  explicit LinesHost(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // What was said and typed, as a terminal shows it; what was said alone.
  const std::string& transcript() const { return transcript_; }
  const std::string& said() const { return said_; }

  void present(const pc::Frame&) override {}
  bool keyAvailable() override { return ready(); }
  pc::Key waitKey() override {
    ready();
    return dialogue_.takeKey();
  }
  bool waitKeyFor(std::uint32_t) override { return ready(); }
  void flushKeys() override {}
  void sleepFor(std::uint32_t ms) override { now_ += ms; }
  bool breakRequested() override { return false; }
  void beep() override {}
  std::uint64_t nowMs() override { return now_; }
  void focus(const pc::FocusHint& hint) override {
    dialogue_.focus(hint);
    say();
  }

 private:
  bool ready() {
    while (!dialogue_.hasKey() && dialogue_.wantsLine()) {
      say();
      if (next_ == lines_.size()) throw OutOfLines{};
      transcript_ += lines_[next_] + "\n";
      dialogue_.answer(lines_[next_++]);
    }
    return true;
  }
  void say() {
    std::string out = dialogue_.takeOutput();
    transcript_ += out;
    said_ += out;
  }

  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  LineDialogue dialogue_;
  std::string transcript_, said_;
  std::uint64_t now_ = 0;
};

struct LinesRun {
  int code = -1;
  std::string transcript;
};

LinesRun RunWith(const std::vector<std::string>& lines) {
  ProgramState::ResetAll();
  Settings settings;
  settings.notice.BoardName = "The Ember Vault";
  settings.notice.BoardPhone = "+1 555-010-0142";
  settings.notice.GuestPassword = "WYV";
  LinesHost host(lines);
  LinesRun run;
  try {
    run.code = RunWithSettings(host, settings).code;
  } catch (const OutOfLines&) {
    ADD_FAILURE() << "the program asked for more; it said:\n" << host.transcript();
  }
  run.transcript = host.transcript();
  return run;
}

// The worked example's answers, with wrong ones before the one at place.
std::vector<std::string> WorkedExampleWith(std::size_t place, const std::vector<std::string>& wrong) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < std::size(worked_example::kLineAnswers); ++k) {
    if (k == place) lines.insert(lines.end(), wrong.begin(), wrong.end());
    lines.push_back(worked_example::kLineAnswers[k].answer);
  }
  return lines;
}

TEST(LineDialogue, AnswersTheWidgetsWouldNotTakeAreRefusedAndAskedAgain) {
  const std::string phone =
      "A phone number is ten digits; dashes and spaces may go between them, nothing else.";
  struct Case {
    const char* name;
    std::size_t place;  // in worked_example::kLineAnswers
    std::vector<std::string> wrong;
    std::vector<std::string> said;  // each followed by the question again
  };
  const std::vector<Case> cases = {
      {"a / in the initials", 0, {"Q/X"}, {std::string(kInitialsRefusedNotice)}},
      {"initials too long", 0, {"QXYZ"}, {"Too long: 4 characters, and at most 3 fit here."}},
      {"an alias too long", 1, {std::string(30, 'a')}, {"Too long: 30 characters, and at most 29 fit here."}},
      {"blanks at the end are not counted", 1, {}, {}},
      {"seven digits", 3, {"555-0199"}, {"That is 7 digits; a phone number has ten."}},
      {"eleven digits", 4, {"1 555 010 0123"}, {"That is 11 digits; a phone number has ten."}},
      {"a letter in the number", 3, {"555-010-O199"}, {phone}},
      {"no digits", 3, {""}, {"That is 0 digits; a phone number has ten."}},
      {"outside the menu, or no number",
       11,
       {"0", "7", "four", "", "-1"},
       {"There is no such choice.", "There is no such choice.", "There is no such choice.",
        "There is no such choice.", "There is no such choice."}},
      {"the role menu has eight", 15, {"9"}, {"There is no such choice."}},
      {"no such item", 16, {"4", "x"}, {"There is no such item.", "There is no such item."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_test::ScratchFolder folder;
    LinesRun run = RunWith(WorkedExampleWith(c.place, c.wrong));
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(file_test::ReadBytes(folder.path() + "/QX-JIX.APP"),
              worked_example::Golden("worked_example.APP"));
    const std::string question = worked_example::kLineAnswers[c.place].question;
    std::size_t from = 0;
    for (const std::string& why : c.said) {
      const std::size_t at = run.transcript.find(why + "\n" + question, from);
      ASSERT_NE(at, std::string::npos) << why << "\nin:\n" << run.transcript;
      from = at + why.size();
    }
  }
}

TEST(LineDialogue, ANumberMarksOrUnmarksAndSaysSo) {
  file_test::ScratchFolder folder;
  // Cartoon marked and unmarked again before the worked example's marks.
  LinesRun run = RunWith(WorkedExampleWith(16, {"2", "2"}));
  EXPECT_EQ(file_test::ReadBytes(folder.path() + "/QX-JIX.APP"),
            worked_example::Golden("worked_example.APP"));
  const std::string prompt(LineDialogue::kCheckPrompt);
  EXPECT_NE(run.transcript.find("What you can do:\n1. [ ] Shading\n2. [ ] Cartoon\n3. [ ] Animation\n" +
                                prompt + " 2\nCartoon: marked\n" + prompt + " 2\nCartoon: not marked\n" +
                                prompt + " 1\nShading: marked\n"),
            std::string::npos)
      << run.transcript;
  // The Programmer's two lists come one after the other, each said whole.
  file_test::ScratchFolder again;
  run = RunWith({"QX", "",  "",  "5550100199", "5550100123", "",  "", "",  "", "1", "1",
                 "1",  "1", "3", "2",          "",           "1", "", "8", "", ""});
  EXPECT_NE(run.transcript.find(prompt + " \n" + "What you can do:\n1. [ ] VGA Graphics\n2. [ ] Sound\n"),
            std::string::npos)
      << run.transcript;
  EXPECT_EQ(run.code, 0);
}

// Whatever is typed, each line is taken once and the run goes on or ends:
// no line makes a widget wait for a key the dialogue never sends.
TEST(LineDialogue, RandomLinesNeverStallTheRun) {
  std::mt19937 rng(30);
  const std::vector<std::string> pieces = {"1",
                                           "2",
                                           "3",
                                           "8",
                                           "0",
                                           "9",
                                           "12",
                                           "-",
                                           " ",
                                           "555",
                                           "0100199",
                                           "x",
                                           "/",
                                           "\x1b",
                                           "\t",
                                           "\xFF",
                                           std::string(40, 'w'),
                                           ""};
  for (int run = 0; run < 200; ++run) {
    std::vector<std::string> lines = {"QX"};
    for (int k = 0; k < 120; ++k) {
      std::string line;
      for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
        line += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
      lines.push_back(line);
    }
    file_test::ScratchFolder folder;
    ProgramState::ResetAll();
    LinesHost host(lines);
    try {
      EXPECT_EQ(RunWithSettings(host, Settings{}).code, 0);
    } catch (const OutOfLines&) {
      // Still asking once every line was taken: as it should.
    }
    ASSERT_EQ(host.said().find_first_of("\x1b\t"), std::string::npos) << host.transcript();
  }
}

TEST(LineDialogue, EmptyInitialsQuitWithoutAFile) {
  file_test::ScratchFolder folder;
  LinesRun run = RunWith({""});
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/QX-JIX.APP"));
  EXPECT_TRUE(run.transcript.ends_with("Your initials, the name of the application file: \n"))
      << run.transcript;
}

TEST(LineReader, EditsALineWithBackspaceAndCtrlU) {
  struct Case {
    const char* name;
    std::vector<pc::Key> keys;
    std::string line, echo;
    bool endOfInput = false;
  };
  using pc::Char;
  const pc::Key bs = Char(pc::ascii::kBackspace), enter = Char(pc::ascii::kEnter);
  const std::vector<Case> cases = {
      {"typed", {Char('Q'), Char('X'), enter}, "QX", "QX\n"},
      {"Backspace", {Char('Q'), Char('Y'), bs, Char('X'), enter}, "QX", "QY\b \bX\n"},
      {"Backspace on nothing", {bs, enter}, "", "\n"},
      {"Del is Backspace", {Char('Q'), pc::Extended(pc::scan::kDel), enter}, "", "Q\b \b\n"},
      {"Ctrl+U", {Char('A'), Char('B'), Char(0x15), Char('Q'), enter}, "Q", "AB\b \b\b \bQ\n"},
      {"CR LF is one line end", {Char('Q'), enter, Char(pc::ascii::kLineFeed)}, "Q", "Q\n"},
      {"a line feed alone ends it", {Char('Q'), Char(pc::ascii::kLineFeed)}, "Q", "Q\n"},
      {"controls and arrows are no text",
       {Char(0x1B), pc::Extended(pc::scan::kLeft), Char('\t'), Char('Q'), enter},
       "Q",
       "Q\n"},
      {"Ctrl+D on an empty line", {Char(0x04)}, "", "", true},
      {"Ctrl+D within a line", {Char('Q'), Char(0x04), enter}, "Q", "Q\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineReader reader;
    std::string echo, line;
    bool ended = false;
    for (pc::Key key : c.keys) {
      LineReader::Typed typed = reader.type(key);
      echo += typed.echo;
      ended = ended || typed.endOfInput;
      if (typed.line) line = *typed.line;
    }
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(echo, c.echo);
    EXPECT_EQ(ended, c.endOfInput);
  }
}

}  // namespace
