#include "appfile/application_reader.h"

#include <span>
#include <string>

#include "appfile/application_layout.h"
#include "art/art.h"
#include "roles/roles.h"

namespace {

using namespace ApplicationLayout;

// Thrown inside the reader only, caught at its door.
struct Fault {
  std::size_t line;
  std::string what;
};
// The file ends before what is being read is complete.
struct CutShort {
  std::string inside;
};

std::string Hex(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 15]};
}

// A text of the layout (ASCII) in a message, without its blanks.
std::string Quoted(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return "''";
  return "'" + std::string(text.substr(start, text.find_last_not_of(' ') + 1 - start)) + "'";
}

class Reader {
 public:
  Reader(std::string_view bytes, Reading reading, Application& application)
      : reading_(reading), app_(application) {
    SplitLines(bytes);
  }

  void Read() {
    try {
      ReadHeader();
      while (at_ < lines_.size()) {
        if (app_.finished) throw Fault{at_ + 1, "more lines after the footer"};
        ReadCall();
      }
    } catch (const CutShort& cut) {
      if (reading_ == Reading::Whole) throw Fault{lines_.size() + 1, "the file ends inside " + cut.inside};
      app_.cut = true;
    }
  }

 private:
  // Whole lines, each checked for what the writer never writes. A last
  // line without its CR LF is a cut: a fault unless the file is growing.
  void SplitLines(std::string_view bytes) {
    lines_.reserve(bytes.size() / 32);
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      auto byte = static_cast<std::uint8_t>(bytes[i]);
      if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        lines_.push_back(bytes.substr(start, i - start));
        start = ++i + 1;
      } else if (byte == '\r' && i + 1 == bytes.size()) {
        break;  // cut between CR and LF
      } else if (byte < 0x20 || byte == 0xFF) {
        std::string what = byte == '\n'   ? "a line feed without a carriage return"
                           : byte == '\r' ? "a carriage return without a line feed"
                                          : "byte " + Hex(byte) + "h, which the writer never writes";
        throw Fault{lines_.size() + 1, what};
      }
    }
    if (start < bytes.size()) {
      if (reading_ == Reading::Whole) throw Fault{lines_.size() + 1, "cut in the middle of a line"};
      app_.cut = true;
    }
    if (bytes.empty()) {
      if (reading_ == Reading::Whole) throw Fault{1, "empty file, not an application"};
      app_.cut = true;
    }
  }

  std::string_view Take(std::string_view inside) {
    if (at_ >= lines_.size()) throw CutShort{std::string(inside)};
    app_.lines = at_ + 1;
    return lines_[at_++];
  }
  std::size_t LineNumber() const { return at_; }  // of the line last taken
  std::optional<std::string_view> Peek(std::size_t ahead = 0) const {
    if (at_ + ahead >= lines_.size()) return std::nullopt;
    return lines_[at_ + ahead];
  }

  void Expect(std::string_view inside, std::string_view line, std::string_view description) {
    if (Take(inside) != line) throw Fault{LineNumber(), "expected " + std::string(description)};
  }
  void ExpectEmpty(std::string_view inside) { Expect(inside, "", "an empty line"); }

  // The value after a label, no longer than the inputs give.
  std::string_view Value(std::string_view line, std::string_view label, std::size_t width,
                         std::string_view name) {
    if (!line.starts_with(label)) throw Fault{LineNumber(), "expected the line " + Quoted(label)};
    std::string_view value = line.substr(label.size());
    CheckWidth(value, width, name);
    return value;
  }
  void CheckWidth(std::string_view value, std::size_t width, std::string_view name) {
    if (value.size() > width) {
      throw Fault{LineNumber(), std::string(name) + " longer than " + std::to_string(width) + " characters"};
    }
  }

  void ReadHeader() {
    constexpr std::string_view kInside = "the header";
    // Until the logo and the version are read, a wrong line means the file
    // is no application at all.
    constexpr std::size_t kIdentityLines = 3 + art::kHeaderLogoLines + 2;
    for (const HeaderLine& layout : HeaderLayout()) {
      std::string_view line = Take(kInside);
      std::string wrong = LineNumber() <= kIdentityLines ? "not an application file: expected " : "expected ";
      auto fail = [&](const std::string& description) { throw Fault{LineNumber(), wrong + description}; };
      switch (layout.kind) {
        case HeaderLineKind::Empty:
          if (!line.empty()) fail("an empty line");
          break;
        case HeaderLineKind::Fixed:
          if (line != layout.text) fail(Quoted(layout.text));
          break;
        case HeaderLineKind::Logo:
          if (line != art::HeaderLogoLine(layout.logoLine)) {
            fail("line " + std::to_string(layout.logoLine) + " of the header logo");
          }
          break;
        case HeaderLineKind::Rule:
          if (line != kRuleLine) fail("the rule line");
          break;
        case HeaderLineKind::Notice: {
          if (!line.starts_with(layout.text) || !line.ends_with(layout.suffix) ||
              line.size() < layout.text.size() + layout.suffix.size()) {
            fail(layout.notice == NoticeValue::BoardLine ? "the board's name and number"
                                                         : "the line " + Quoted(layout.text));
          }
          std::string_view value =
              line.substr(layout.text.size(), line.size() - layout.text.size() - layout.suffix.size());
          switch (layout.notice) {
            case NoticeValue::BoardLine:
              if (value.find(' ') == std::string_view::npos) fail("the board's name and number");
              app_.UploadTo = value;
              break;
            case NoticeValue::GuestAlias:
              CheckWidth(value, ApplicantRecord::Text::capacity(), "the guest alias");
              app_.GuestAlias = value;
              break;
            case NoticeValue::GuestPassword:
              CheckWidth(value, ApplicantRecord::Text::capacity(), "the guest password");
              app_.GuestPassword = value;
              break;
          }
          break;
        }
        case HeaderLineKind::Detail:
          app_.record.*layout.field = Value(line, layout.text, layout.width, Quoted(layout.text));
          break;
        case HeaderLineKind::Reference:
          (app_.record.*layout.list)[layout.index] = Value(line, layout.text, layout.width, "a reference");
          break;
      }
    }
  }

  // One call of the writer: a section, or nothing, then its empty line.
  void ReadCall() {
    std::string_view line = *Peek();
    if (line == kNotesTitle) return ReadNotes();
    if (!line.empty()) throw Fault{at_ + 1, "expected a role section, the notes or the end of the file"};
    std::optional<std::string_view> next = Peek(1);
    if (next) {
      for (const RoleSection& section : RoleSections()) {
        bool starts =
            section.body == SectionBody::Board
                ? next->starts_with(std::string(app_.record.Alias.view()) + std::string(kBoardNameLead))
                : *next == section.title;
        if (starts) return ReadRoleSection(section);
      }
    }
    Take("");  // Exit Generator writes nothing but the call's empty line
    app_.exitChosen = true;
    app_.calls.push_back(Roles::kExitGenerator);
  }

  void ReadRoleSection(const RoleSection& section) {
    std::string inside = "the " + std::string(section.role) + " section";
    ReadSection read{.code = section.code, .answers = {}};
    ApplicantRecord& answers = read.answers;
    std::string_view alias = app_.record.Alias.view();
    ExpectEmpty(inside);
    switch (section.body) {
      case SectionBody::Skills: {
        Expect(inside, section.title, Quoted(section.title));
        ExpectEmpty(inside);
        std::span<bool> flags = section.flags(answers);
        std::size_t next = 0;
        for (std::string_view line = Take(inside); !line.empty(); line = Take(inside)) {
          std::string_view lead = section.aliasLead ? alias : "";
          while (next < section.items.size() &&
                 !(line.starts_with(lead) && line.substr(lead.size()) == section.items[next].phrase)) {
            ++next;
          }
          if (next == section.items.size()) {
            throw Fault{LineNumber(), "not a line of " + inside + ", or out of order"};
          }
          flags[next++] = true;
        }
        break;
      }
      case SectionBody::Lines:
        Expect(inside, section.title, Quoted(section.title));
        ExpectEmpty(inside);
        Expect(inside, std::string(alias) + std::string(section.verb),
               "the alias and " + Quoted(section.verb));
        for (Text& entry : answers.*section.lines) {
          std::string_view line = Take(inside);
          CheckWidth(line, section.width, "an entry");
          entry = line;
        }
        ExpectEmpty(inside);
        break;
      case SectionBody::Board: {
        std::string_view line = Take(inside);
        std::size_t lead = alias.size() + kBoardNameLead.size();
        if (!line.ends_with(kBoardLineEnd) || line.size() < lead + kBoardLineEnd.size()) {
          throw Fault{LineNumber(), "expected the board's name and a full stop"};
        }
        std::string_view name = line.substr(lead, line.size() - lead - kBoardLineEnd.size());
        CheckWidth(name, section.width, "the board's name");
        answers.BoardName = name;
        ReadBoardNumberLine(Take(inside), section.width, answers);
        ExpectEmpty(inside);
        break;
      }
    }
    Expect(inside, kRuleLine, "the rule line");
    ExpectEmpty(inside);
    Expect(inside, "", "the empty line after a section");
    app_.sections.push_back(std::move(read));
    app_.calls.push_back(section.code);
  }

  void ReadBoardNumberLine(std::string_view line, std::size_t width, ApplicantRecord& answers) {
    if (!line.starts_with(kBoardNumberLead) || !line.ends_with(kBoardLineEnd) ||
        line.size() < kBoardNumberLead.size() + kBoardLineEnd.size()) {
      throw Fault{LineNumber(), "expected the line 'Board Number is'"};
    }
    std::string_view middle =
        line.substr(kBoardNumberLead.size(), line.size() - kBoardNumberLead.size() - kBoardLineEnd.size());
    auto typed = [width](std::string_view answer) {
      return answer.size() <= width && !answer.ends_with(' ');
    };
    for (std::size_t at = middle.find(kBoardNupLead); at != std::string_view::npos;
         at = middle.find(kBoardNupLead, at + 1)) {
      std::string_view number = middle.substr(0, at), nup = middle.substr(at + kBoardNupLead.size());
      if (typed(number) && typed(nup)) {
        answers.BoardNumber = number;
        answers.BoardNup = nup;
        return;
      }
    }
    throw Fault{LineNumber(), "expected the board's number and NUP"};
  }

  void ReadNotes() {
    constexpr std::string_view kInside = "the notes";
    Take(kInside);
    ExpectEmpty(kInside);
    for (Text& note : app_.record.Notes) {
      std::string_view line = Take(kInside);
      CheckWidth(line, FieldWidth::Note, "a note");
      note = line;
    }
    ExpectEmpty(kInside);
    Expect(kInside, kRuleLine, "the rule line");
    ExpectEmpty(kInside);
    Expect(kInside, kVersionLine, Quoted(kVersionLine));
    Expect(kInside, kAuthorLine, Quoted(kAuthorLine));
    Expect(kInside, "", "the empty line that ends the file");
    app_.finished = true;
    app_.calls.push_back(kNotesAndFooter);
  }

  Reading reading_;
  Application& app_;
  std::vector<std::string_view> lines_;
  std::size_t at_ = 0;
};

}  // namespace

ReadResult ReadApplication(std::string_view bytes, Reading reading) {
  ReadResult result;
  try {
    Reader(bytes, reading, result.application).Read();
  } catch (const Fault& fault) {
    result.problem = ReadProblem{fault.line, fault.what};
  }
  return result;
}
