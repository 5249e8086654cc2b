// Runs jixgen on the headless host with the terminal bytes of standard
// input as its keys (decoded as the terminal host decodes them) and prints
// the screen it shows when the keys run out, one row a line. The browser
// test compares the page's screens with these.
#include <iostream>
#include <iterator>
#include <string>

#include "appfile/upload_notice.h"
#include "flow/main_flow.h"
#include "flow/run_state.h"
#include "host/headless/headless_host.h"
#include "host/vt/key_decoder.h"
#include "pc/machine.h"
#include "pc/program_exit.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "widgets/line_editor.h"

int main() {
  SettingsResult loaded = LoadSettings(Environment::ofProcess());
  if (!loaded.fault.empty()) {
    std::cerr << loaded.fault << "\n";
    return 1;
  }
  Notice = loaded.settings.notice;

  host::headless::HeadlessHost host;
  host::terminal::KeyDecoder decoder;
  decoder.feed(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  decoder.elapsed(host::terminal::KeyDecoder::kPasteIdleMs);
  while (decoder.hasKey()) host.key(decoder.takeKey());

  pc::Machine machine(host);
  pc::MachineScope scope(machine);
  try {
    Console::SetPace(loaded.settings.pace);
    Console::Init();
    ScreenWriter::Init();
    StartLineEditor();
    MainFlow();
    Console::Quit(0);
  } catch (const host::headless::ScriptExhausted&) {
  } catch (const pc::ProgramExit&) {
  }
  for (const std::string& row : host::headless::screenRows(host.lastFrame())) std::cout << row << "\n";
}
