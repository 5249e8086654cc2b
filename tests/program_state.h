// Every module's state back as it is before start-up, so that nothing
// carries over from one test (or fuzz input) to the next.
#pragma once

#include "flow/role_questionnaires.h"
#include "flow/run_state.h"
#include "screen/console.h"
#include "screen/io_error.h"
#include "screen/palette_fader.h"
#include "screen/screen_images.h"
#include "screen/screen_writer.h"
#include "widgets/bar_menu.h"
#include "widgets/line_editor.h"

inline void ResetProgramState() {
  Console::Reset();
  ScreenWriter::Reset();
  PaletteFader::Reset();
  ResetScreenSlots();
  IoError::Clear();
  IoError::ForgetWorkingDirectory();
  StartLineEditor();
  ResetMenuItems();
  ResetSkillCheckList();
  ResetRunState();
}
