// jixgen: the JiX application generator on an emulated PC text screen.
//
// Start-up order: the settings (a bad file stops here, before the screen
// opens), the terminal, the machine, the console services, the screen
// writer, the line editor's insert mode, the main flow and the normal end.
// Every end of the run comes back here as pc::ProgramExit, so the terminal
// is given back before anything is written to standard output or error.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "appfile/upload_notice.h"
#include "flow/main_flow.h"
#include "host/terminal/terminal_host.h"
#include "pc/machine.h"
#include "pc/program_exit.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "widgets/line_editor.h"

#ifndef JIXGEN_VERSION
#define JIXGEN_VERSION "2.0"
#endif

namespace {

constexpr std::string_view kUsage =
    R"(Usage: jixgen [--help | --version]

The JiX application generator: a full-screen questionnaire for those who want
to join the art and programming group JiX. It asks your initials, your details
and hardware, the roles you apply for and a few notes, and writes them into
INITIALS-JIX.APP in the current directory (code page 437, CR LF line ends),
ready to upload to the board named in its header.

Settings (the upload notice and the pace) are "key = value" lines read from
$JIXGEN_CONFIG when set, else from the first that exists of ./jixgen.conf,
jixgen.conf beside the program and $XDG_CONFIG_HOME/jixgen/jixgen.conf
(~/.config/jixgen/jixgen.conf). Keys: board_name, board_phone, guest_alias
(default GUEST), guest_password, pace.

Environment:
  JIXGEN_CONFIG  the settings file to read instead of the lookup
  JIXGEN_PACE    speed of pauses and fades in percent (0-1000; 100 as in
                 the original, 0 no pauses), over the file's pace
  ESCDELAY       milliseconds a lone Esc waits to be told from a key sequence
                 (default 40)

Keys:
  text fields    type (Ins: insert/overwrite), Left/Right, Home/End,
                 Ctrl+Left/Right by word, Backspace, Del, Ctrl+E, Ctrl+W,
                 Esc undoes the field; Enter, Tab, Up, Down go on
  menus          Up/Down or Left/Right move the bar, Enter chooses
  check lists    Up/Down move, Space marks, Enter or Esc finishes
  phone numbers  digits, Space, Backspace; Enter once all ten are there
  initials       Enter on an empty field quits without writing anything
  anywhere       Ctrl+C stops the run (exit code 255), Ctrl+Z suspends it

Exit codes:
  0        the normal end, or quitting at the initials
  1        a bad argument, a bad settings file or no usable terminal
  2-5      the application file could not be opened (5: access denied)
  101      disk write error
  150-162  disk hardware errors
  255      stopped by Ctrl+C or a signal
)";

void WriteAll(std::FILE* stream, const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::string_view argument = argv[1];
    if (argc == 2 && argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (argc == 2 && argument == "--version") {
      std::cout << "jixgen " JIXGEN_VERSION "\n";
      return 0;
    }
    std::cerr << kUsage;
    return 1;
  }

  SettingsResult loaded = LoadSettings(Environment::OfProcess());
  if (!loaded.fault.empty()) {
    std::cerr << loaded.fault << "\n";
    return 1;
  }
  Notice = loaded.settings.notice;

  std::string error;
  auto host = host::terminal::TerminalHost::open(error);
  if (!host) {
    std::cerr << "jixgen: " << error << "\n";
    return 1;
  }

  pc::Machine machine(*host);
  pc::MachineScope scope(machine);
  try {
    Console::SetPace(loaded.settings.pace);
    Console::Init();
    ScreenWriter::Init();
    StartLineEditor();
    MainFlow();
    Console::Quit(0);
  } catch (const pc::ProgramExit& end) {
    host->close();
    // A hung-up terminal takes no more output.
    if (!(end.kind == pc::ExitKind::Break && host->hungUp())) {
      WriteAll(stdout, end.stdoutText);
      WriteAll(stderr, end.stderrText);
    }
    return end.code;
  }
}
