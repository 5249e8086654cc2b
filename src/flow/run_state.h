// The state that lives for the whole run: what the forms fill in, what the
// writer reads, and how far the application file has got.
#pragma once

#include "appfile/applicant_record.h"
#include "appfile/settings.h"
#include "pc/counted_string.h"

// The one record of the run: the forms fill it, the writer reads it.
extern ApplicantRecord Applicant;
// The upload notice for the file header, set from the settings before the run.
extern UploadNotice Notice;
// The initials followed by "-JIX.APP", set once the initials are accepted.
extern pc::CountedString<> ApplicationFileName;
// False until the writer's first call has written the header.
extern bool FileCreated;
// The sections written whole after the header: one for each role answered,
// and the notes with the footer.
extern int FinishedSections;

// Back to the state before a run: an empty record and notice, no file.
void ResetRunState();
