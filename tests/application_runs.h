// Runs of the application writer as the main flow makes them, for the
// writer's golden files and for the reader that must read them back: each
// run keeps, beside the file, what a reader should find in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appfile/applicant_record.h"
#include "appfile/application_layout.h"
#include "appfile/application_reader.h"
#include "appfile/application_writer.h"
#include "appfile/settings.h"
#include "pc/counted_string.h"

namespace application_runs {

// One run of the program as the writer sees it: the record, the notice and
// the two values the main flow keeps; `expected` is the file's content as
// the reader gives it back.
struct WriterRun {
  ApplicantRecord record;
  UploadNotice notice;
  bool fileCreated = false;
  pc::CountedString<> fileName = "QX-JIX.APP";
  Application expected;

  void call(std::uint8_t code) {
    if (!fileCreated) ExpectHeader();
    ApplicationWriter::WriteSection(record, notice, code, fileCreated, fileName);
    // A code that writes no section reads back as Exit Generator's.
    bool writes = ApplicationLayout::FindRoleSection(code) || code == ApplicationWriter::kNotesAndFooter;
    expected.calls.push_back(writes ? code : ApplicationWriter::kExitGenerator);
    if (const ApplicationLayout::RoleSection* section = ApplicationLayout::FindRoleSection(code)) {
      expected.sections.push_back({code, SectionAnswers(*section, record)});
    } else if (code == ApplicationWriter::kNotesAndFooter) {
      expected.record.Notes = record.Notes;
      expected.finished = true;
    } else {
      expected.exitChosen = true;
    }
  }

  // The fields a role section shows, alone in a record.
  static ApplicantRecord SectionAnswers(const ApplicationLayout::RoleSection& section,
                                        const ApplicantRecord& from) {
    ApplicantRecord answers;
    ApplicationLayout::CopySectionFields(section, from, answers);
    return answers;
  }

 private:
  void ExpectHeader() {
    expected.UploadTo = notice.BoardName.str() + " " + notice.BoardPhone.str();
    expected.GuestAlias = notice.GuestAlias;
    expected.GuestPassword = notice.GuestPassword;
    ApplicantRecord& details = expected.record;
    for (const ApplicationLayout::HeaderLine& line : ApplicationLayout::HeaderLayout()) {
      if (line.field) details.*line.field = record.*line.field;
      if (line.list) details.*line.list = record.*line.list;
    }
  }
};

// The details of the worked example, before the role menu.
inline WriterRun ExampleRun() {
  WriterRun run;
  ApplicantRecord& r = run.record;
  r.Alias = "Nightjar";
  r.RealName = "Pat Example";
  r.VoiceNumber = "555-010-0199";
  r.DataNumber = "555-010-0123";
  r.Location = "Springfield, ST";
  r.ModemSpeed = "14.4k";
  r.ComputerType = "80486dx";
  r.GraphicsCard = "SVGA";
  r.SoundCard = "GUS";
  r.UserRefs[0] = "Kestrel";
  r.BoardRefs[0] = "Dusty Attic (555)";
  run.notice.BoardName = "The Ember Vault";
  run.notice.BoardPhone = "+1 555-010-0142";
  run.notice.GuestPassword = "WYV";
  return run;
}

inline void FinishRun(WriterRun& run) {
  run.call(ApplicationWriter::kExitGenerator);
  run.call(ApplicationWriter::kNotesAndFooter);
}

// The runs behind tests/golden/NAME.APP, each from ExampleRun().
struct GoldenRun {
  const char* name;
  std::size_t lines;
  std::function<void(WriterRun&)> answer;
};

inline const std::vector<GoldenRun>& GoldenRuns() {
  using namespace ApplicationWriter;
  static const std::vector<GoldenRun> runs = {
      {"worked_example", 97,
       [](WriterRun& run) {
         run.record.AnsiSkills = {true, false, true};
         run.call(kAnsiArtist);
         run.record.MusicSkills = {true, true, false};
         run.call(kMusician);
         run.call(kExitGenerator);
         run.record.Notes[0] = "Samples on request.";
         run.call(kNotesAndFooter);
       }},
      {"exit_first", 79, FinishRun},
      {"empty_check_list", 86,
       [](WriterRun& run) {
         run.call(kAnsiArtist);
         FinishRun(run);
       }},
      {"distribution_site_empty", 86,
       [](WriterRun& run) {
         run.call(kDistributionSite);
         FinishRun(run);
       }},
      {"writer_twice", 101,
       [](WriterRun& run) {
         run.record.WritingTypes = {"Poetry", "Short stories", "Reviews"};
         run.call(kWriter);
         run.record.WritingTypes[0] = "";  // the first line came back empty; 2 and 3 were not asked
         run.call(kWriter);
         FinishRun(run);
       }},
      {"empty_alias", 133,
       [](WriterRun& run) {
         run.record.Alias = "";
         run.record.AnsiSkills = {true, false, false};
         run.call(kAnsiArtist);
         run.record.VgaSkills = {true, false};
         run.call(kVgaRipArtist);
         run.record.CodingSkills = {true, false, false, false, true};
         run.call(kProgrammer);
         run.record.WritingTypes[0] = "Lyrics";
         run.call(kWriter);
         run.record.AreaCodes[0] = "555";
         run.call(kCourier);
         run.record.BoardName = "Nowhere";
         run.call(kDistributionSite);
         FinishRun(run);
       }},
      {"cp437_values", 111,
       [](WriterRun& run) {
         // Bytes above 7Fh as typed on a PC keyboard: N-tilde, a-umlaut, u-umlaut,
         // o-umlaut, a-ring, sharp s, guillemets.
         run.record.Alias = "\xA5ightj\x84r";
         run.record.RealName = "J\x81rgen M\x81ller";
         run.record.Location = "Malm\x94, Sk\x86ne";
         run.notice.BoardName = "\xAE D\x84mmerung \xAF";
         run.record.VgaSkills = {true, true};
         run.call(kVgaRipArtist);
         run.record.CodingSkills = {true, true, true, true, true};
         run.call(kProgrammer);
         run.record.AreaCodes = {"040 Malm\x94", "", "08 G\x94teborg"};
         run.call(kCourier);
         run.record.Notes = {"Gr\x81\xE1 dich!", "", "", ""};
         FinishRun(run);
       }},
  };
  return runs;
}

}  // namespace application_runs
