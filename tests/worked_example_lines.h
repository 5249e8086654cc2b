// The worked example in accessible mode, as the questions it asks and the
// lines typed after them, for the tests and the SSH tool that answer it a
// line at a time.
#pragma once

namespace worked_example {

struct LineAnswer {
  const char* question;
  const char* answer;
};
constexpr const char* kCheckPrompt = "Type a number to mark or unmark it, or Enter when done: ";
constexpr LineAnswer kLineAnswers[] = {
    {"Your initials, the name of the application file: ", "QX"},
    {"Alias: ", "Nightjar"},
    {"Real Name: ", "Pat Example"},
    {"Voice Number: ", "555-010-0199"},
    {"Data Number: ", "555 010 0123"},
    {"Location: ", "Springfield, ST"},
    {"Personal reference 1: ", "Kestrel"},
    {"Personal reference 2: ", ""},
    {"Board reference 1: ", "Dusty Attic (555)"},
    {"Board reference 2: ", ""},
    {"Affiliation 1: ", ""},
    {"Choose 1 to 6: ", "4"},  // each hardware menu opens on the choice before
    {"Choose 1 to 6: ", "6"},
    {"Choose 1 to 6: ", "5"},
    {"Choose 1 to 6: ", "6"},
    {"Choose 1 to 8: ", "1"},
    {kCheckPrompt, "1"},
    {kCheckPrompt, "3"},
    {kCheckPrompt, ""},
    {"Choose 1 to 8: ", "4"},
    {kCheckPrompt, "1"},
    {kCheckPrompt, "2"},
    {kCheckPrompt, ""},
    {"Choose 1 to 8: ", "8"},
    {"Note 1: ", "Samples on request."},
    {"Note 2: ", ""},
    {"Press Enter to finish. ", ""},
};

}  // namespace worked_example
