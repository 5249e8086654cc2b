// Writes the application file: the 66-line header once, then one section
// per call. Every call opens the file, writes its part and closes it again,
// so whatever a finished call wrote is complete on disk.
#pragma once

#include <cstdint>

#include "appfile/applicant_record.h"
#include "appfile/application_layout.h"
#include "appfile/settings.h"
#include "pc/counted_string.h"
#include "roles/roles.h"

namespace ApplicationWriter {

// Section codes: the roles' codes, then the notes and footer.
using ApplicationLayout::kNotesAndFooter;
using Roles::kAnsiArtist, Roles::kVgaRipArtist, Roles::kProgrammer, Roles::kMusician, Roles::kWriter,
    Roles::kCourier, Roles::kDistributionSite, Roles::kExitGenerator;

// The record and the upload notice it reads come first, by reference, from
// where the main flow keeps them; then the section code, fileCreated (false
// makes this call create the file and write the header, and sets it true)
// and the file name, of which the writer keeps its own copy. The code of a
// role applied for and kNotesAndFooter write their section; Exit Generator's
// and any other code only the empty line every call ends with. A failed file operation ends the program
// through FailOnIoError.
void WriteSection(const ApplicantRecord& record, const UploadNotice& notice, std::uint8_t sectionCode,
                  bool& fileCreated, const pc::CountedString<>& applicationFileName);

}  // namespace ApplicationWriter
