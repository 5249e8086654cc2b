// Arbitrary bytes as an application file, read as a whole file and as one
// still being written. Checked: a fault names a line of the file and says
// what is wrong in printable ASCII; every answer read is one its input
// could give; and a file read without a fault is exactly what the writer
// writes for what was read, so the reader accepts nothing the writer could
// not have written and reads back all it wrote.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "appfile/application_layout.h"
#include "appfile/application_reader.h"
#include "appfile/application_writer.h"
#include "appfile/settings.h"
#include "pc/program_exit.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "reader invariant broken: %s\n", what);
  std::abort();
}

// The writer writes into a folder of the fuzzer's own.
void EnterScratchFolder() {
  static bool entered = false;
  if (entered) return;
  char pattern[] = "/tmp/jixgen-reader-fuzz-XXXXXX";
  Check(::mkdtemp(pattern) != nullptr && ::chdir(pattern) == 0, "a scratch folder");
  std::atexit([] {
    ::unlink("QX-JIX.APP");
    char here[4096];
    if (::getcwd(here, sizeof here) && ::chdir("/") == 0) ::rmdir(here);
  });
  entered = true;
}

// The calls that wrote what was read, made again.
std::string WriteAgain(const Application& app) {
  UploadNotice notice;
  std::size_t space = app.UploadTo.find(' ');
  notice.BoardName = std::string_view(app.UploadTo).substr(0, space);
  notice.BoardPhone = std::string_view(app.UploadTo).substr(space + 1);
  notice.GuestAlias = app.GuestAlias;
  notice.GuestPassword = app.GuestPassword;
  ApplicantRecord record = app.record;
  bool created = false;
  pc::CountedString<> name = "QX-JIX.APP";
  std::size_t section = 0;
  try {
    for (std::uint8_t code : app.calls) {
      if (const ApplicationLayout::RoleSection* role = ApplicationLayout::FindRoleSection(code)) {
        ApplicationLayout::CopySectionFields(*role, app.sections.at(section++).answers, record);
      }
      ApplicationWriter::WriteSection(record, notice, code, created, name);
    }
  } catch (const pc::ProgramExit&) {
    Check(false, "the writer could write the file again");
  }
  std::ifstream in("QX-JIX.APP", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Typed(std::string_view text, std::size_t width) {
  return text.size() <= width && std::all_of(text.begin(), text.end(), [](char c) {
           auto byte = static_cast<unsigned char>(c);
           return byte >= 0x20 && byte != 0xFF;
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));

  ReadResult growing = ReadApplication(bytes, Reading::Growing);
  ReadResult whole = ReadApplication(bytes);
  for (const ReadResult* read : {&growing, &whole}) {
    if (!read->problem) continue;
    Check(read->problem->line >= 1 && read->problem->line <= lines + 1, "the fault names a line of the file");
    Check(!read->problem->what.empty() && std::all_of(read->problem->what.begin(), read->problem->what.end(),
                                                      [](char c) { return c >= 0x20 && c < 0x7F; }),
          "the fault is printable ASCII");
  }
  if (whole.problem) return 0;
  const Application& app = whole.application;
  Check(app.lines == lines, "every line is read");
  Check(!growing.problem && !growing.application.cut, "a whole file reads as a whole growing one");
  Check(Typed(app.record.Alias.view(), FieldWidth::Alias) &&
            Typed(app.record.Location.view(), FieldWidth::Location),
        "the details are answers the inputs give");
  for (const auto& note : app.record.Notes)
    Check(Typed(note.view(), FieldWidth::Note), "a note fits its line");
  Check(app.calls.size() >= app.sections.size(), "every section is a call");
  if (app.calls.empty()) return 0;  // a header alone: its append failed, no call of the writer finished
  EnterScratchFolder();
  Check(WriteAgain(app) == bytes, "the writer writes again what was read");
  return 0;
}
