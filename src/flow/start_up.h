// The start-up every host shares: the settings put in place, the machine on
// the host, the whole run. Each main reads the settings (and says what is
// wrong with them its own way), makes its host and hands both over here.
#pragma once

#include "appfile/settings.h"
#include "pc/host.h"
#include "pc/program_exit.h"

// Sets the upload notice, the pace, the motion and the idle timeout from
// settings, takes the working directory as the folder messages name for
// the application file, runs the program on host (RunProgram) and gives back how it
// ended. Whatever else the run throws (a test host's end of script) goes on
// to the caller.
pc::ProgramExit RunWithSettings(pc::Host& host, const Settings& settings);
