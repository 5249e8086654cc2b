#include "flow/start_up.h"

#include "flow/main_flow.h"
#include "flow/run_state.h"
#include "pc/machine.h"
#include "screen/console.h"
#include "screen/io_error.h"

pc::ProgramExit RunWithSettings(pc::Host& host, const Settings& settings) {
  Notice = settings.notice;
  pc::Machine machine(host);
  pc::MachineScope scope(machine);
  try {
    Console::SetPace(settings.pace);
    Console::SetReducedMotion(settings.motion == MotionSetting::Reduced);
    Console::SetIdleTimeout(settings.idleTimeout);
    Console::SetTimeLimit(settings.timeLimit);
    IoError::RememberWorkingDirectory();
    RunProgram();
  } catch (pc::ProgramExit& end) {
    return end;
  }
}
