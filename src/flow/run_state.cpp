#include "flow/run_state.h"

ApplicantRecord Applicant;
UploadNotice Notice;
pc::CountedString<> ApplicationFileName;
bool FileCreated = false;

void ResetRunState() {
  Applicant = ApplicantRecord{};
  Notice = UploadNotice{};
  ApplicationFileName = {};
  FileCreated = false;
}
