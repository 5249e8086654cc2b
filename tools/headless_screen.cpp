// Runs jixgen on the headless host with the terminal bytes of standard
// input as its keys (decoded as the terminal host decodes them) and prints
// the screen it shows when the keys run out, one row a line. The browser
// test compares the page's screens with these.
#include <iostream>
#include <iterator>
#include <string>

#include "appfile/settings.h"
#include "flow/start_up.h"
#include "host/headless/headless_host.h"
#include "host/vt/key_decoder.h"

int main() {
  SettingsResult loaded = LoadSettings(Environment::ofProcess());
  if (!loaded.fault.empty()) {
    std::cerr << loaded.fault << "\n";
    return 1;
  }
  // As in the web page, which these screens stand for.
  loaded.settings.idleTimeout = 0;

  host::headless::HeadlessHost host;
  host::vt::KeyDecoder decoder;
  decoder.feed(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  decoder.elapsed(host::vt::KeyDecoder::kPasteIdleMs);
  while (decoder.hasKey()) host.key(decoder.takeKey());

  try {
    RunWithSettings(host, loaded.settings);
  } catch (const host::headless::ScriptExhausted&) {
  }
  for (const std::string& row : host::headless::screenRows(host.lastFrame())) std::cout << row << "\n";
}
