// The run of one applicant from the title screen to the closing screen.
#pragma once

#include <string>
#include <string_view>

#include "pc/counted_string.h"
#include "pc/program_exit.h"

// Shown on the title screen when the initials would name a file outside
// the current directory.
constexpr std::string_view kInitialsRefusedNotice =
    "Initials cannot hold a \"/\": the file stays in this directory.";

// Empties the answers that the chained lists may leave unasked.
void ResetAnswers();

// The title image, the marquee until a key, then the initials prompt rising.
void ShowTitle();

// Runs the title and asks the initials until they can name a file here.
// Empty initials put the starting screen back and end the run with 0.
void AskInitials(pc::CountedString<>& applicationFileName);

// The closing image until any key, then the starting screen again.
void ShowClosing();

// The whole run, from the break check to the closing screen.
void MainFlow();

// The program after its host and settings: the console's start-up, the
// screen writer's, the line editor's insert mode, MainFlow, then Quit (0).
// Ends, like every run, by throwing pc::ProgramExit.
[[noreturn]] void RunProgram();

// What the user is told once the terminal is back, after a run that wrote
// the file: "jixgen: wrote QX-JIX.APP (97 lines) in /home/pat" and a line
// end. Empty when no file was written.
std::string ClosingLine();

// What the user is told on standard error once the terminal is back, after
// a run that stopped (a break, a hang-up, the idle timeout, a file error)
// with sections finished: "jixgen: stopped; QX-JIX.APP in /home/pat holds
// the header and 2 finished sections (45 lines)" and a line end. A break
// before the first section gives "jixgen: stopped; nothing was written".
// Empty when no section was finished otherwise, or the file is no longer
// there to hold them.
// The folder is the working directory as the run began, escaped but never
// cut short, so that it names one that can be found.
std::string StoppedLine(const pc::ProgramExit& end);

// The same for a run delivered into an inbox, which names the run as the
// receipt of a finished one does and keeps the server's paths to itself:
// "jixgen: stopped; QX-JIX.APP (reference REF) holds the header and 2
// finished sections (45 lines)".
std::string StoppedReceipt(const pc::ProgramExit& end, std::string_view reference);

// The run-time error's line on standard error for a run in an inbox: the
// file named by the run's reference, not by the server's folder, "jixgen:
// QX-JIX.APP (reference REF): No space left on device". The report's
// "Runtime error NNN at XXXX:YYYY." line is the same in every run.
std::string FileErrorReceipt(const pc::ProgramExit& end, std::string_view reference);

// The application file's name as the lines after a run show it: the name
// it has on the system (UTF-8), escaped.
std::string ShownFileName();
