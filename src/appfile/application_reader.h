// Reads an application file back by its structure, by the same tables the
// writer writes it by (appfile/application_layout). Every line is known by
// its place, not by its look: an answer is at most 37 bytes where the labels
// and the rule line are longer, and the alias that begins the skill lines
// comes from the header, so an answer made of a label's text, a colon or
// box characters reads as the answer it is.
//
// The one line the layout leaves open is the distribution site's "Board
// Number is NUMBER and the NUP is NUP.": when the number itself holds
// " and the NUP is ", the split taken is the first that gives two answers
// the inputs could have typed (at most 22 bytes, no trailing space).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appfile/applicant_record.h"

// One role section as the file shows it: its role's code and the answers it
// holds (the flags, the three lines or the board's three texts); every
// other field of `answers` stays empty.
struct ReadSection {
  std::uint8_t code = 0;
  ApplicantRecord answers;
};

struct Application {
  // The upload notice of the header. The board's name and telephone number
  // share one line with a space between, and either may hold spaces, so
  // the line is kept whole: name, space, number.
  std::string UploadTo;
  ApplicantRecord::Text GuestAlias;
  ApplicantRecord::Text GuestPassword;
  // The details of the header, and the notes once the run got that far.
  ApplicantRecord record;
  std::vector<ReadSection> sections;  // in the order of the file
  // The writer's calls the file shows, in order: a role's code,
  // Roles::kExitGenerator for a call that wrote only its empty line, and
  // ApplicationLayout::kNotesAndFooter for the notes.
  std::vector<std::uint8_t> calls;
  bool exitChosen = false;  // Exit Generator's empty call is there
  bool finished = false;    // the notes and the footer are there
  bool cut = false;         // a growing file ended inside a line or a section
  std::size_t lines = 0;    // whole lines read
};

struct ReadProblem {
  std::size_t line = 0;  // 1-based
  std::string what;      // plain ASCII, fit for a message
};

struct ReadResult {
  Application application;
  std::optional<ReadProblem> problem;  // set: the file is not a whole application
};

// Whole: the file of an ended run, which ends where one of the writer's
// calls ended. Growing: a file that may still be being written; an end cut
// anywhere is no fault, and what stands before it is read.
enum class Reading : std::uint8_t { Whole, Growing };

ReadResult ReadApplication(std::string_view bytes, Reading reading = Reading::Whole);
