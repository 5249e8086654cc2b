// jixgen in a web page: the same start-up as on a terminal, with the
// browser host in place of the terminal. The page (web/jixgen.js) puts
// jixgen.conf into the working folder and sets JIXGEN_CONFIG when the site
// has one; the application file is written beside it, in memory, and the
// page hands it over when the run ends. What the terminal would print
// after the run goes to the page with the exit code. idle_timeout and inbox
// serve shared logins and are left to the terminal: a page's run costs the
// site nothing while it waits, and its file stays in the page.
#include <emscripten.h>

#include <string>

#include "appfile/upload_notice.h"
#include "flow/main_flow.h"
#include "flow/run_state.h"
#include "host/browser/browser_host.h"
#include "pc/machine.h"
#include "pc/program_exit.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "widgets/line_editor.h"

// clang-format off
EM_JS(void, jixgen_finished, (int code, const char* out, const char* err, const char* uploadUrl), {
  Module.jixgenPage.finished(code, UTF8ToString(out), UTF8ToString(err), UTF8ToString(uploadUrl));
});
// clang-format on

namespace {

int Run() {
  SettingsResult loaded = LoadSettings(Environment::OfProcess());
  if (!loaded.fault.empty()) {
    jixgen_finished(1, "", (loaded.fault + "\n").c_str(), "");
    return 1;
  }
  Notice = loaded.settings.notice;

  host::browser::BrowserHost host(loaded.settings.palette == PaletteSetting::Off
                                      ? host::terminal::ColourMode::Truecolor
                                      : host::terminal::ColourMode::TerminalPalette);
  pc::Machine machine(host);
  pc::MachineScope scope(machine);
  try {
    Console::SetPace(loaded.settings.pace);
    Console::SetReducedMotion(loaded.settings.motion == MotionSetting::Reduced);
    Console::Init();
    ScreenWriter::Init();
    StartLineEditor();
    MainFlow();
    Console::Quit(0);
  } catch (const pc::ProgramExit& end) {
    host.close();
    jixgen_finished(end.code, end.stdoutText.c_str(), end.stderrText.c_str(),
                    loaded.settings.uploadUrl.c_str());
    return end.code;
  }
  return 0;
}

}  // namespace

int main() { return Run(); }
