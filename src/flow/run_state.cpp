#include "flow/run_state.h"

#include "screen/program_state.h"

ApplicantRecord Applicant;
UploadNotice Notice;
pc::CountedString<> ApplicationFileName;
bool FileCreated = false;
int FinishedSections = 0;

namespace {
const ProgramState::Joined kJoined(ResetRunState);
}  // namespace

void ResetRunState() {
  Applicant = ApplicantRecord{};
  Notice = UploadNotice{};
  ApplicationFileName = {};
  FileCreated = false;
  FinishedSections = 0;
}
