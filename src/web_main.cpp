// jixgen in a web page: the same start-up as on a terminal, with the
// browser host in place of the terminal. The page (web/jixgen-page.js) puts
// jixgen.conf into the working folder and sets JIXGEN_CONFIG when the site
// has one; the application file is written beside it, in memory, and the
// page keeps a copy of it in the browser each time a section is written
// and hands it over when the run ends. What the terminal would print
// after the run goes to the page with the exit code. idle_timeout and inbox
// serve shared logins and are left to the terminal: a page's run costs the
// site nothing while it waits, and its file stays in the page.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <utility>

#include "appfile/settings.h"
#include "flow/run_state.h"
#include "flow/start_up.h"
#include "host/browser/browser_host.h"
#include "pc/program_exit.h"
#include "screen/text_file.h"

// clang-format off
EM_JS(void, jixgen_file, (const char* name, const char* data, int length), {
  Module.jixgenPage.file(UTF8ToString(name), HEAPU8.slice(data, data + length));
});
EM_JS(void, jixgen_finished, (int code, const char* out, const char* err, const char* uploadUrl,
                              const char* uploadMethod, int sections), {
  Module.jixgenPage.finished(code, UTF8ToString(out), UTF8ToString(err), UTF8ToString(uploadUrl),
                             UTF8ToString(uploadMethod), sections);
});
// clang-format on

namespace {

// Hands the page the application file as it stands whenever it has changed:
// at each yield, so that each section is the page's to keep once written,
// and at the end of the run.
class FileHandOver {
 public:
  void operator()() {
    if (!FileCreated) return;
    std::string name = TextFile::SystemName(ApplicationFileName);
    std::string bytes;
    // stdio, not iostreams: these would double the size of the download.
    if (std::FILE* file = std::fopen(name.c_str(), "rb")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
      std::fclose(file);
    }
    if (name == name_ && bytes == bytes_) return;
    jixgen_file(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    name_ = std::move(name);
    bytes_ = std::move(bytes);
  }

 private:
  std::string name_, bytes_;
};

// Tells the page how the run ended, after the file as it was left.
void Finish(const pc::ProgramExit& end, const Settings& settings, FileHandOver& handOver) {
  handOver();
  jixgen_finished(end.code, end.stdoutText.c_str(), end.stderrText.c_str(), settings.uploadUrl.c_str(),
                  settings.uploadMethod == UploadMethod::Put ? "put" : "post", FinishedSections);
}

int Run() {
  FileHandOver handOver;
  SettingsResult loaded = LoadSettings(Environment::ofProcess());
  if (!loaded.fault.empty()) {
    Finish({1, pc::ExitKind::Normal, "", loaded.fault + "\n"}, Settings{}, handOver);
    return 1;
  }
  // A page's run costs the site nothing while it waits.
  loaded.settings.idleTimeout = 0;

  host::browser::BrowserHost host(loaded.settings.palette == pc::PaletteChoice::Off
                                      ? host::vt::ColourMode::Truecolor
                                      : host::vt::ColourMode::TerminalPalette);
  host.onYield([&handOver] { handOver(); });
  const pc::ProgramExit end = RunWithSettings(host, loaded.settings);
  host.close();
  Finish(end, loaded.settings, handOver);
  return end.code;
}

}  // namespace

int main() { return Run(); }
