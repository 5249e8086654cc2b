#include "appfile/application_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "appfile/application_layout.h"
#include "application_runs.h"
#include "file_test_support.h"
#include "pc/cp437.h"
#include "screen/io_error.h"

namespace {

using namespace ApplicationWriter;
using application_runs::WriterRun;
using file_test::ReadBytes;

std::string Golden(const std::string& name) {
  return ReadBytes(std::string(JIXGEN_SOURCE_DIR) + "/tests/golden/" + name + ".APP");
}

// Every field the reader gives, one a line, for a readable difference.
std::string Dump(const Application& app) {
  std::ostringstream out;
  auto text = [](std::string_view bytes) { return "'" + pc::cp437::toUtf8(bytes) + "'"; };
  auto record = [&](const ApplicantRecord& r) {
    for (const ApplicationLayout::HeaderLine& line : ApplicationLayout::HeaderLayout()) {
      if (line.field) out << "  " << line.key << " " << text((r.*line.field).view()) << "\n";
      if (line.list && line.index == 0) {
        out << "  " << line.key;
        for (const auto& entry : r.*line.list) out << " " << text(entry.view());
        out << "\n";
      }
    }
    for (const auto& flags : {std::span<const bool>(r.AnsiSkills), std::span<const bool>(r.VgaSkills),
                              std::span<const bool>(r.CodingSkills), std::span<const bool>(r.MusicSkills)}) {
      out << "  flags";
      for (bool flag : flags) out << " " << flag;
      out << "\n";
    }
    out << "  writing " << text(r.WritingTypes[0].view()) << text(r.WritingTypes[1].view())
        << text(r.WritingTypes[2].view()) << "\n  area codes " << text(r.AreaCodes[0].view())
        << text(r.AreaCodes[1].view()) << text(r.AreaCodes[2].view()) << "\n  board "
        << text(r.BoardName.view()) << text(r.BoardNumber.view()) << text(r.BoardNup.view()) << "\n  notes";
    for (const auto& note : r.Notes) out << " " << text(note.view());
    out << "\n";
  };
  out << "upload to " << text(app.UploadTo) << ", guest " << text(app.GuestAlias.view()) << " "
      << text(app.GuestPassword.view()) << "\n";
  record(app.record);
  for (const ReadSection& section : app.sections) {
    out << "section " << int(section.code) << "\n";
    record(section.answers);
  }
  out << "calls";
  for (std::uint8_t code : app.calls) out << " " << int(code);
  out << "\nexit " << app.exitChosen << " finished " << app.finished << " cut " << app.cut << "\n";
  return out.str();
}

void ExpectReadsBack(const std::string& bytes, const Application& expected) {
  ReadResult read = ReadApplication(bytes);
  ASSERT_FALSE(read.problem) << read.problem->line << ": " << read.problem->what;
  EXPECT_EQ(Dump(read.application), Dump(expected));
  EXPECT_EQ(read.application.lines, static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
}

class ApplicationReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { IoError::Clear(); }
  file_test::ScratchFolder folder_;
};

TEST_F(ApplicationReaderTest, EveryGoldenFileReadsBackToTheRecordThatWroteIt) {
  for (const application_runs::GoldenRun& golden : application_runs::GoldenRuns()) {
    SCOPED_TRACE(golden.name);
    WriterRun run = application_runs::ExampleRun();
    golden.answer(run);
    ExpectReadsBack(Golden(golden.name), run.expected);
  }
}

// Random applicants through the writer and back: answers of every byte the
// inputs give, made of the file's own labels and phrases, empty, at full
// width; every role, in any order and as often as it comes; runs that end
// anywhere between two calls.
class RandomApplicant {
 public:
  explicit RandomApplicant(unsigned seed) : random_(seed) {}

  ApplicantRecord::Text Answer(std::size_t width) {
    static const std::string_view kPieces[] = {"Alias:",
                                               "  Real Name:  ",
                                               " can shade.",
                                               " can do VGA.",
                                               " MOD",
                                               " writes:",
                                               " calls:",
                                               "Notes:",
                                               " runs a board called ",
                                               "Board Number is ",
                                               ".",
                                               ":",
                                               "ANSi Application to JiX",
                                               "Application Generator v2.0",
                                               "\xFE\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xFE",
                                               "                  1:  "};
    std::string answer;
    switch (Pick(4)) {
      case 0:
        return {};
      case 1:  // made of the file's own texts
        while (answer.size() < width && Pick(3) != 0) answer += kPieces[Pick(std::size(kPieces))];
        break;
      default:  // any bytes the inputs give
        for (std::size_t n = Pick(width + 1); answer.size() < n;)
          answer += static_cast<char>(0x20 + Pick(0xDF));
        break;
    }
    answer.resize(std::min(answer.size(), width));
    // The line editor hands back no trailing blanks.
    while (answer.ends_with(' ')) answer.pop_back();
    return std::string_view(answer);
  }

  void Details(ApplicantRecord& r, UploadNotice& notice) {
    r.Alias = Answer(FieldWidth::Alias);
    r.RealName = Answer(FieldWidth::RealName);
    r.VoiceNumber = Answer(12);
    r.DataNumber = Answer(12);
    r.Location = Answer(FieldWidth::Location);
    for (auto* hardware : {&r.ModemSpeed, &r.ComputerType, &r.GraphicsCard, &r.SoundCard})
      *hardware = Answer(19);
    for (auto* list : {&r.UserRefs, &r.BoardRefs, &r.Affiliations}) Chain(*list, FieldWidth::Reference);
    notice.BoardName = Answer(60);
    notice.BoardPhone = Answer(20);
    notice.GuestAlias = Answer(30);
    notice.GuestPassword = Answer(10);
  }

  // A role visit: the answers its questionnaire gives.
  void Role(ApplicantRecord& r, std::uint8_t code) {
    const ApplicationLayout::RoleSection& section = *ApplicationLayout::FindRoleSection(code);
    switch (section.body) {
      case ApplicationLayout::SectionBody::Skills:
        for (bool& flag : section.flags(r)) flag = Pick(2) == 1;
        break;
      case ApplicationLayout::SectionBody::Lines:
        Chain(r.*section.lines, FieldWidth::RoleLine);
        break;
      case ApplicationLayout::SectionBody::Board:
        r.BoardName = Answer(FieldWidth::RoleLine);
        // The one reading the layout leaves open, tested on its own below.
        do r.BoardNumber = Answer(FieldWidth::RoleLine);
        while (r.BoardNumber.view().find(ApplicationLayout::kBoardNupLead) != std::string_view::npos);
        r.BoardNup = Answer(FieldWidth::RoleLine);
        break;
    }
  }

  // Line k + 1 is asked only after a non-empty line k; a line not asked
  // keeps what it held.
  template <std::size_t N>
  void Chain(std::array<ApplicantRecord::Text, N>& lines, std::size_t width) {
    for (auto& line : lines) {
      line = Answer(width);
      if (line.empty()) break;
    }
  }

  std::size_t Pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

 private:
  std::mt19937 random_;
};

TEST_F(ApplicationReaderTest, RandomApplicantsReadBackAsWritten) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomApplicant random(seed);
    WriterRun run;
    random.Details(run.record, run.notice);
    std::size_t visits = random.Pick(9);
    for (std::size_t i = 0; i < visits; ++i) {
      auto code = static_cast<std::uint8_t>(1 + random.Pick(7));
      random.Role(run.record, code);
      run.call(code);
    }
    switch (random.Pick(4)) {
      case 0:  // stopped between two role sections
        if (!run.fileCreated) run.call(kExitGenerator);
        break;
      case 1:  // stopped on the notes screen
        run.call(kExitGenerator);
        break;
      default:
        for (auto& note : run.record.Notes) note = random.Answer(FieldWidth::Note);
        run.call(kExitGenerator);
        run.call(kNotesAndFooter);
        break;
    }
    ExpectReadsBack(ReadBytes("QX-JIX.APP"), run.expected);
    if (HasFailure()) break;
  }
}

TEST_F(ApplicationReaderTest, BoardNumberHoldingTheNupLabelSplitsAtTheFirstTypedAnswer) {
  struct Case {
    const char* line;
    const char* number;
    const char* nup;
  } cases[] = {
      {"Board Number is 555 and the NUP is secret.", "555", "secret"},
      {"Board Number is  and the NUP is .", "", ""},
      {"Board Number is a and the NUP is b and the NUP is c.", "a", "b and the NUP is c"},
      // "a " would end in a blank, which the line editor never hands back.
      {"Board Number is a  and the NUP is b and the NUP is c.", "a  and the NUP is b", "c"},
      // Split at the first, the NUP would be longer than 22 characters.
      {"Board Number is x and the NUP is y and the NUP is zzzzzz.", "x and the NUP is y", "zzzzzz"},
  };
  std::string header = Golden("distribution_site_empty");
  std::size_t board = header.find("Board Number is ");
  std::size_t end = header.find("\r\n", board);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string bytes = header.substr(0, board) + c.line + header.substr(end);
    ReadResult read = ReadApplication(bytes);
    ASSERT_FALSE(read.problem) << read.problem->what;
    ASSERT_EQ(read.application.sections.size(), 1u);
    EXPECT_EQ(read.application.sections[0].answers.BoardNumber.view(), c.number);
    EXPECT_EQ(read.application.sections[0].answers.BoardNup.view(), c.nup);
  }
}

// Lines of a golden file, to make damaged copies from.
std::string Lines(const std::string& bytes, std::size_t from, std::size_t count) {
  std::size_t start = 0;
  for (std::size_t i = 1; i < from; ++i) start = bytes.find("\r\n", start) + 2;
  std::size_t end = start;
  for (std::size_t i = 0; i < count && end < bytes.size(); ++i) end = bytes.find("\r\n", end) + 2;
  return bytes.substr(start, end - start);
}

std::string ReplaceLine(const std::string& bytes, std::size_t line, std::string_view with) {
  std::string tail = Lines(bytes, line + 1, 1000);
  return Lines(bytes, 1, line - 1) + std::string(with) + "\r\n" + tail;
}

TEST_F(ApplicationReaderTest, DamagedFilesNameTheLineAndWhatIsWrong) {
  const std::string example = Golden("worked_example");
  std::string unixLines;
  for (char c : example) {
    if (c != '\r') unixLines += c;
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t line;
    const char* what;
  } cases[] = {
      {"empty", "", 1, "empty file, not an application"},
      {"foreign text", "hello, world\r\n", 1, "not an application file: expected an empty line"},
      {"CP437 text that is no application", "\r\n\r\n\r\n\xC9\xCD\xCD\xBB\r\n", 4,
       "not an application file: expected line 1 of the header logo"},
      {"binary",
       std::string("\x7F"
                   "ELF\x02\x01",
                   6),
       1, "byte 02h, which the writer never writes"},
      {"Unix line ends", unixLines, 1, "a line feed without a carriage return"},
      {"cut header", Lines(example, 1, 40), 41, "the file ends inside the header"},
      {"cut section", Lines(example, 1, 70), 71, "the file ends inside the ANSi Artist section"},
      {"cut notes", Lines(example, 1, 90), 91, "the file ends inside the notes"},
      {"cut in a line", example.substr(0, example.size() - 10), 96, "cut in the middle of a line"},
      {"cut between CR and LF", example.substr(0, example.size() - 1), 97, "cut in the middle of a line"},
      {"control byte in an answer", ReplaceLine(example, 33, "              Alias:  Night\x1Ajar"), 33,
       "byte 1Ah, which the writer never writes"},
      {"byte FFh", ReplaceLine(example, 34, "          Real Name:  Pat\xFF"), 34,
       "byte FFh, which the writer never writes"},
      {"answer too long", ReplaceLine(example, 37, "        City, State:  " + std::string(27, 'x')), 37,
       "'City, State:' longer than 26 characters"},
      {"label changed", ReplaceLine(example, 34, "          Full Name:  Pat Example"), 34,
       "expected the line 'Real Name:'"},
      {"skill out of order",
       ReplaceLine(ReplaceLine(example, 70, "Nightjar can animate."), 71, "Nightjar can shade."), 71,
       "not a line of the ANSi Artist section, or out of order"},
      {"skill of another alias", ReplaceLine(example, 70, "Kestrel can shade."), 70,
       "not a line of the ANSi Artist section, or out of order"},
      {"unknown section", ReplaceLine(example, 68, "Pixel Application to JiX"), 68,
       "expected a role section, the notes or the end of the file"},
      {"lines after the footer", example + "more\r\n", 98, "more lines after the footer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult read = ReadApplication(c.bytes);
    ASSERT_TRUE(read.problem) << "read without a fault";
    EXPECT_EQ(read.problem->line, c.line);
    EXPECT_EQ(read.problem->what, c.what);
  }
}

// A file still being written is read up to where it ends; a cut is no fault.
TEST_F(ApplicationReaderTest, AGrowingFileReadsUpToItsEnd) {
  const std::string example = Golden("worked_example");
  struct Case {
    std::size_t bytes;
    std::size_t sections;
    bool cut;
  } cases[] = {
      {0, 0, true},
      {Lines(example, 1, 40).size() + 5, 0, true},
      {Lines(example, 1, 67).size(), 0, false},  // the header and Exit Generator's empty line, so far
      {Lines(example, 1, 76).size(), 1, false},
      {Lines(example, 1, 80).size(), 1, true},
      {example.size(), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ReadResult read = ReadApplication(std::string_view(example).substr(0, c.bytes), Reading::Growing);
    ASSERT_FALSE(read.problem) << read.problem->line << ": " << read.problem->what;
    EXPECT_EQ(read.application.sections.size(), c.sections);
    EXPECT_EQ(read.application.cut, c.cut);
  }
  ReadResult damaged = ReadApplication(ReplaceLine(example, 1, "x"), Reading::Growing);
  EXPECT_TRUE(damaged.problem);
}

}  // namespace
