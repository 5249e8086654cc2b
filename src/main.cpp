// jixgen: the JiX application generator on an emulated PC text screen.
//
// Start-up order: the settings (a bad file stops here, before the screen
// opens), the terminal, the machine, the console services, the screen
// writer, the line editor's insert mode, the main flow and the normal end.
// Every end of the run comes back here as pc::ProgramExit, so the terminal
// is given back before anything is written to standard output or error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "appfile/run_folder.h"
#include "appfile/upload_notice.h"
#include "flow/main_flow.h"
#include "flow/run_state.h"
#include "host/terminal/terminal_host.h"
#include "pc/machine.h"
#include "pc/printable.h"
#include "pc/program_exit.h"
#include "screen/console.h"
#include "screen/palette_fader.h"

#ifndef JIXGEN_VERSION
#define JIXGEN_VERSION "2.0"
#endif

namespace {

constexpr std::string_view kProgram = "jixgen";

constexpr std::string_view kUsage =
    R"(Usage: jixgen [OPTION]...

The JiX application generator: a full-screen questionnaire for those who want
to join the art and programming group JiX. It asks your initials, your details
and hardware, the roles you apply for and a few notes, and writes them into
INITIALS-JIX.APP in the current directory (code page 437, CR LF line ends),
ready to upload to the board named in its header.

Options:
      --inbox=DIR  make a folder of this run's own inside DIR and write the
                   file there (over the inbox setting; empty: no inbox)
  -h, --help       show this help and exit
  -V, --version    show the version and exit

Settings are "key = value" lines read from $JIXGEN_CONFIG when set, else from
the first that exists of ./jixgen.conf, jixgen.conf beside the program and
$XDG_CONFIG_HOME/jixgen/jixgen.conf (~/.config/jixgen/jixgen.conf). Keys:
board_name, board_phone, guest_alias (default GUEST), guest_password (the
upload notice), pace, motion, palette, inbox, idle_timeout, upload_url.

Environment:
  JIXGEN_CONFIG  the settings file to read instead of the lookup
  JIXGEN_PACE    speed of pauses and fades in percent (0-1000; 100 as in
                 the original, 0 no pauses), over the file's pace
  JIXGEN_MOTION  full, or reduced: no fades, a still marquee, no flashing
  NO_COLOR       when not empty, draws in monochrome (bold and reverse)
  ESCDELAY       milliseconds a lone Esc waits to be told from a key sequence
                 (default 40)

Keys:
  text fields    type (Ins: insert/overwrite), Left/Right, Home/End,
                 Ctrl+Left/Right by word, Backspace, Del, Ctrl+E, Ctrl+W,
                 Esc empties the field; Enter, Tab, Up, Down go on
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

The manual: man jixgen.
)";

// What the command line asked for.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> inbox;  // over the settings file's
};

// One option: its short and long names and what it sets. An option with a
// value name takes one (--name VALUE, --name=VALUE, -n VALUE, -nVALUE).
struct Option {
  char shortName;  // 0: none
  std::string_view longName;
  std::string_view valueName;  // empty: takes no value
  void (*apply)(CommandLine&, std::string_view value);
};

constexpr Option kOptions[] = {
    {0, "inbox", "DIR", [](CommandLine& c, std::string_view dir) { c.inbox = std::string(dir); }},
    {'h', "help", "", [](CommandLine& c, std::string_view) { c.help = true; }},
    {'V', "version", "", [](CommandLine& c, std::string_view) { c.version = true; }},
};

// Reads the arguments the GNU way: long options may be shortened while they
// stay unambiguous, short ones may be grouped, "--" ends the options. Help
// and version act at once, as soon as they are read. Empty when all is well,
// else the fault for standard error (without the program name).
std::string ParseCommandLine(int argc, char** argv, CommandLine& line) {
  auto done = [&line] { return line.help || line.version; };
  bool optionsEnded = false;
  for (int i = 1; i < argc && !done(); ++i) {
    std::string_view argument = argv[i];
    auto takeValue = [&](const Option& option, std::string_view attached, bool hasAttached,
                         std::string_view shownName) -> std::optional<std::string> {
      if (hasAttached) {
        option.apply(line, attached);
        return std::nullopt;
      }
      if (i + 1 >= argc) return "option '" + pc::printable(shownName) + "' requires an argument";
      option.apply(line, argv[++i]);
      return std::nullopt;
    };
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      return "extra operand '" + pc::printable(argument) + "'";
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument.starts_with("--")) {
      std::string_view name = argument.substr(2);
      std::size_t equals = name.find('=');
      std::string_view value = equals == std::string_view::npos ? "" : name.substr(equals + 1);
      name = name.substr(0, equals);
      const Option* found = nullptr;
      int matches = 0;
      for (const Option& option : kOptions) {
        if (option.longName == name) {
          found = &option;
          matches = 1;
          break;
        }
        if (option.longName.starts_with(name)) {
          found = &option;
          ++matches;
        }
      }
      if (matches == 0) return "unrecognized option '" + pc::printable(argument) + "'";
      if (matches > 1) return "option '--" + pc::printable(name) + "' is ambiguous";
      std::string shown = "--" + std::string(found->longName);
      if (found->valueName.empty()) {
        if (equals != std::string_view::npos) return "option '" + shown + "' doesn't allow an argument";
        found->apply(line, "");
        continue;
      }
      if (auto fault = takeValue(*found, value, equals != std::string_view::npos, shown)) return *fault;
      continue;
    }
    for (std::size_t k = 1; k < argument.size() && !done(); ++k) {
      const Option* found = nullptr;
      for (const Option& option : kOptions) {
        if (option.shortName != 0 && option.shortName == argument[k]) found = &option;
      }
      if (!found) return "invalid option -- '" + pc::printable(argument.substr(k, 1)) + "'";
      if (found->valueName.empty()) {
        found->apply(line, "");
        continue;
      }
      std::string_view rest = argument.substr(k + 1);
      if (auto fault = takeValue(*found, rest, !rest.empty(), std::string(1, argument[k]))) return *fault;
      break;
    }
  }
  return {};
}

// The exit code is the run's: a closed pipe makes a write of a message fail
// (and that failure is ignored) instead of killing the program with SIGPIPE.
void IgnoreClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

void Complain(std::string_view text) {
  IgnoreClosedPipes();
  std::string line = std::string(kProgram) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Help and version go to standard output; output that cannot be written
// (a full disk, a closed pipe) is a failure, as with any GNU program.
int Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain(std::string("write error: ") + std::strerror(errno));
    return 1;
  }
  return 0;
}

void WriteAll(std::FILE* stream, const std::string& text) {
  if (text.empty()) return;
  IgnoreClosedPipes();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (std::string fault = ParseCommandLine(argc, argv, line); !fault.empty()) {
    Complain(fault);
    std::fputs("Try 'jixgen --help' for more information.\n", stderr);
    return 1;
  }
  if (line.help) return Print(kUsage);
  if (line.version) return Print("jixgen " JIXGEN_VERSION "\n");

  SettingsResult loaded = LoadSettings(Environment::ofProcess());
  if (!loaded.fault.empty()) {
    Complain(loaded.fault);
    return 1;
  }
  Notice = loaded.settings.notice;

  // Before the screen opens, so that an inbox that cannot take the run
  // stops it with one line.
  RunFolderResult runFolder;
  if (std::string inbox = line.inbox.value_or(loaded.settings.inbox); !inbox.empty()) {
    runFolder = EnterRunFolder(inbox);
    if (!runFolder.fault.empty()) {
      Complain(runFolder.fault);
      return 1;
    }
  }

  std::string error;
  using host::terminal::TerminalHost;
  TerminalHost::Options terminal;
  terminal.palette = loaded.settings.palette == PaletteSetting::On    ? TerminalHost::Palette::On
                     : loaded.settings.palette == PaletteSetting::Off ? TerminalHost::Palette::Off
                                                                      : TerminalHost::Palette::Auto;
  auto host = TerminalHost::open(error, terminal);
  if (!host) {
    RemoveRunFolderIfEmpty(runFolder.path);
    Complain(error);
    return 1;
  }

  pc::Machine machine(*host);
  pc::MachineScope scope(machine);
  try {
    Console::SetPace(loaded.settings.pace);
    Console::SetReducedMotion(loaded.settings.motion == MotionSetting::Reduced);
    Console::SetIdleTimeout(loaded.settings.idleTimeout);
    // Without colour a fade cannot be seen: the screens just switch.
    PaletteFader::SetInstant(host->colourMode() == host::terminal::ColourMode::Monochrome);
    RunProgram();
  } catch (const pc::ProgramExit& end) {
    host->close();
    RemoveRunFolderIfEmpty(runFolder.path);
    // A hung-up terminal takes no more output.
    if (!(end.kind == pc::ExitKind::Break && host->hungUp())) {
      WriteAll(stdout, host::terminal::TerminalHost::forTerminal(1, end.stdoutText));
      WriteAll(stderr, host::terminal::TerminalHost::forTerminal(2, end.stderrText));
    }
    if (end.kind == pc::ExitKind::Normal) WriteAll(stdout, ClosingLine());
    return end.code;
  }
}
