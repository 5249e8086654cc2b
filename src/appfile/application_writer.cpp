#include "appfile/application_writer.h"

#include <initializer_list>
#include <span>
#include <string_view>

#include "appfile/application_layout.h"
#include "art/art.h"
#include "screen/io_error.h"
#include "screen/text_file.h"

namespace ApplicationWriter {
namespace {

using namespace ApplicationLayout;

// One line: its parts, CR LF, and the check that follows every line. The
// check names the caller's line, so a report points at the line that failed.
void Line(TextFile::File& file, std::initializer_list<std::string_view> parts = {},
          IoError::Site where = IoError::Site::current()) {
  for (std::string_view part : parts) TextFile::Write(file, part);
  TextFile::NewLine(file);
  FailOnIoError(where);
}

void WriteHeader(TextFile::File& file, const ApplicantRecord& record, const UploadNotice& notice) {
  for (const HeaderLine& line : HeaderLayout()) {
    switch (line.kind) {
      case HeaderLineKind::Empty:
        Line(file);
        break;
      case HeaderLineKind::Fixed:
        Line(file, {line.text});
        break;
      case HeaderLineKind::Logo:
        Line(file, {art::HeaderLogoLine(line.logoLine)});
        break;
      case HeaderLineKind::Rule:
        Line(file, {kRuleLine});
        break;
      case HeaderLineKind::Notice:
        switch (line.notice) {
          case NoticeValue::BoardLine:
            Line(file, {line.text, notice.BoardName.view(), " ", notice.BoardPhone.view()});
            break;
          case NoticeValue::GuestAlias:
            Line(file, {line.text, notice.GuestAlias.view(), line.suffix});
            break;
          case NoticeValue::GuestPassword:
            Line(file, {line.text, notice.GuestPassword.view(), line.suffix});
            break;
        }
        break;
      case HeaderLineKind::Detail:
        Line(file, {line.text, (record.*line.field).view()});
        break;
      case HeaderLineKind::Reference:
        Line(file, {line.text, (record.*line.list)[line.index].view()});
        break;
    }
  }
}

// Role sections but the distribution site's: an empty line, the title, an
// empty line, the body, then the close below.
void CloseRoleSection(TextFile::File& file) {
  Line(file);
  Line(file, {kRuleLine});
  Line(file);
}

void WriteRoleSection(TextFile::File& file, const ApplicantRecord& record, const RoleSection& section) {
  std::string_view alias = record.Alias.view();
  if (section.body != SectionBody::Board) {
    Line(file);
    Line(file, {section.title});
    Line(file);
  }
  switch (section.body) {
    case SectionBody::Skills: {
      std::span<const bool> flags = section.readFlags(record);
      for (std::size_t i = 0; i < section.items.size(); ++i) {
        if (flags[i]) Line(file, {section.aliasLead ? alias : "", section.items[i].phrase});
      }
      break;
    }
    case SectionBody::Lines:
      Line(file, {alias, section.verb});
      for (const Text& entry : record.*section.lines) Line(file, {entry.view()});
      break;
    case SectionBody::Board:
      Line(file);
      Line(file, {alias, kBoardNameLead, record.BoardName.view(), kBoardLineEnd});
      Line(file, {kBoardNumberLead, record.BoardNumber.view(), kBoardNupLead, record.BoardNup.view(),
                  kBoardLineEnd});
      break;
  }
  CloseRoleSection(file);
}

void WriteBody(TextFile::File& file, const ApplicantRecord& record, std::uint8_t sectionCode) {
  if (const RoleSection* section = FindRoleSection(sectionCode)) {
    WriteRoleSection(file, record, *section);
  } else if (sectionCode == kNotesAndFooter) {
    Line(file, {kNotesTitle});
    Line(file);
    for (const Text& note : record.Notes) Line(file, {note.view()});
    Line(file);
    Line(file, {kRuleLine});
    Line(file);
    Line(file, {kVersionLine});
    Line(file, {kAuthorLine});
  }
  // Exit Generator, and any other code, write no section.
}

}  // namespace

void WriteSection(const ApplicantRecord& record, const UploadNotice& notice, std::uint8_t sectionCode,
                  bool& fileCreated, const pc::CountedString<>& applicationFileName) {
  const pc::CountedString<> name = applicationFileName;
  TextFile::File file;
  if (!fileCreated) {
    TextFile::Create(file, name);
    FailOnIoError();
    WriteHeader(file, record, notice);
    fileCreated = true;
    TextFile::Close(file);
    FailOnIoError();
  }
  TextFile::Append(file, name);
  FailOnIoError();
  WriteBody(file, record, sectionCode);
  Line(file);
  TextFile::Close(file);
  FailOnIoError();
}

}  // namespace ApplicationWriter
