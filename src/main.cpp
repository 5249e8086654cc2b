// jixgen: the JiX application generator on an emulated PC text screen.
//
// Start-up order: the command line, the settings (a bad file stops here,
// before the screen opens), the inbox's folder for the run, the terminal,
// then the run every host shares (RunWithSettings). Every end of the run
// comes back here as pc::ProgramExit, so the terminal is given back before
// anything is written to standard output or error.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appfile/command_line.h"
#include "appfile/run_record.h"
#include "appfile/settings.h"
#include "flow/hosted_run.h"
#include "flow/main_flow.h"
#include "flow/start_up.h"
#include "host/door/drop_file.h"
#include "host/terminal/terminal_host.h"
#include "pc/printable.h"
#include "pc/program_exit.h"
#include "screen/palette_fader.h"

namespace {

// The usage text, around the list of settings keys.
constexpr std::string_view kUsageHead =
    R"(Usage: jixgen [OPTION]...

The JiX application generator: a full-screen questionnaire for those who want
to join the art and programming group JiX. It asks your initials, your details
and hardware, the roles you apply for and a few notes, and writes them into
INITIALS-JIX.APP in the current directory (code page 437, CR LF line ends),
ready to upload to the board named in its header.

Options:
      --door=FILE  run as a door of BBS software: FILE is the DOOR32.SYS or
                   DOOR.SYS the board wrote (the caller, the time left, the
                   socket); drawn in code page 437 for the caller's terminal
      --inbox=DIR  make a folder of this run's own inside DIR and write the
                   file there (over the inbox setting; empty: no inbox)
      --log=WHERE  syslog, an absolute path or off: where a line for each
                   run started, ended or refused goes (over the log setting)
  -h, --help       show this help and exit
  -V, --version    show the version and exit

Settings are "key = value" lines read from $JIXGEN_CONFIG when set, else from
the first that exists of ./jixgen.conf, jixgen.conf beside the program,
$XDG_CONFIG_HOME/jixgen/jixgen.conf (~/.config/jixgen/jixgen.conf),
jixgen/jixgen.conf in $XDG_CONFIG_DIRS (/etc/xdg) and /etc/jixgen/jixgen.conf.
Keys:
)";

constexpr std::string_view kUsageTail = R"(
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
  std::optional<std::string> log;    // likewise
  std::optional<std::string> door;   // the board's drop file
};

// Each option is one row: its name, and what it sets.
struct Option {
  CommandOption option;
  void (*apply)(CommandLine&, const std::string& value);
};

constexpr Option kOptions[] = {
    {{"inbox", kLongOnly + 0, true}, [](CommandLine& c, const std::string& dir) { c.inbox = dir; }},
    {{"log", kLongOnly + 1, true}, [](CommandLine& c, const std::string& where) { c.log = where; }},
    {{"door", kLongOnly + 2, true}, [](CommandLine& c, const std::string& file) { c.door = file; }},
    {{"help", 'h', false, true}, [](CommandLine& c, const std::string&) { c.help = true; }},
    {{"version", 'V', false, true}, [](CommandLine& c, const std::string&) { c.version = true; }},
};

// Reads the arguments the GNU way (appfile/command_line); help and version
// act at once, as soon as they are read, and no operand is taken. Empty
// when all is well, else the fault for standard error (without the program
// name).
std::string ParseCommandLine(int argc, char** argv, CommandLine& line) {
  static const std::vector<CommandOption> table = [] {
    std::vector<CommandOption> options;
    for (const Option& option : kOptions) options.push_back(option.option);
    return options;
  }();
  Arguments read = ReadArguments(argc, argv, table, Operands::AfterOptions);
  if (!read.fault.empty()) return read.fault;
  for (const Arguments::Given& given : read.options)
    kOptions[static_cast<std::size_t>(given.option - table.data())].apply(line, given.value);
  if (!line.help && !line.version && !read.operands.empty()) {
    return "extra operand '" + pc::printable(read.operands.front()) + "'";
  }
  return {};
}

// The exit code is the run's: a closed pipe makes a write of a message fail
// (and that failure is ignored) instead of killing the program with SIGPIPE.
void IgnoreClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

void Complain(std::string_view text) {
  IgnoreClosedPipes();
  std::string line = std::string(pc::kMessagePrefix) + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Help and version go to standard output; output that cannot be written
// (a full disk, a closed pipe) is a failure, as with any GNU program.
int Print(std::string_view text) {
  if (std::string fault = WriteStandardOutput(text); !fault.empty()) {
    Complain(fault);
    return 1;
  }
  return 0;
}

// Whether the descriptor is a character device, such as a terminal that has
// hung up (isatty cannot tell that one any more).
bool IsTerminalDevice(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

// Reads the board's drop file and says how its caller is reached: the
// socket (telnet) or serial port it names, else standard input and output.
// False after one line on standard error (or, for a caller whose terminal
// takes no ANSI, one line to the caller).
bool ReadDoor(const std::string& file, host::door::DropFile& drop,
              host::terminal::TerminalHost::Options& options) {
  using host::door::Comm;
  host::door::DropFileResult read = host::door::readDropFile(file);
  if (!read.drop) {
    Complain(read.fault);
    return false;
  }
  drop = *read.drop;
  if (std::string fault = host::door::checkLink(drop, file); !fault.empty()) {
    Complain(fault);
    return false;
  }
  if (drop.handle >= 0) options.inputFd = options.outputFd = drop.handle;
  if (drop.comm == Comm::Telnet) options.transport = host::terminal::TerminalHost::Transport::Telnet;
  if (!drop.ansi) {
    IgnoreClosedPipes();
    std::string_view line = "jixgen needs an ANSI terminal: switch your terminal to ANSI and call again.\r\n";
    [[maybe_unused]] ssize_t n = ::write(options.outputFd, line.data(), line.size());
    return false;
  }
  // A board's callers use code page 437 terminals; a board that runs its
  // doors on standard I/O may leave TERM unset.
  options.cp437 = true;
  if (const char* term = std::getenv("TERM"); !term || !*term || std::strcmp(term, "dumb") == 0) {
    options.term = "ansi-bbs";
  }
  return true;
}

void BlockBreakSignals() {
  sigset_t breaks;
  sigemptyset(&breaks);
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&breaks, sig);
  sigprocmask(SIG_BLOCK, &breaks, nullptr);
}

// Once the terminal is given back: a terminal, pipe or socket that takes
// nothing does not hold the end.
void WriteAll(int fd, const std::string& text) {
  if (text.empty()) return;
  IgnoreClosedPipes();
  host::terminal::TerminalHost::writeGivenBack(fd, text);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (std::string fault = ParseCommandLine(argc, argv, line); !fault.empty()) {
    Complain(fault);
    std::fputs("Try 'jixgen --help' for more information.\n", stderr);
    return 1;
  }
  if (line.help) return Print(std::string(kUsageHead) + SettingKeysUsage() + std::string(kUsageTail));
  if (line.version) return Print("jixgen " JIXGEN_VERSION "\n");

  // The time zone is read now, not at the end: the end of a stopped run
  // (its record, its log line) must not wait on a file.
  tzset();

  LogTarget logOption;
  if (line.log) {
    if (std::string fault = ParseLogTarget(*line.log, logOption); !fault.empty()) {
      Complain("--log: " + fault);
      std::fputs("Try 'jixgen --help' for more information.\n", stderr);
      return 1;
    }
  }

  SettingsResult loaded = LoadSettings(Environment::ofProcess());
  if (!loaded.fault.empty()) {
    // Where the file would have said is unknown: --log, or for a run served
    // over SSH the system's log, so that the sysop hears of it.
    if (!line.log && std::getenv("SSH_CONNECTION")) logOption = {LogTarget::Kind::Syslog, ""};
    HostedRun({"", 0, logOption}, HostedRun::Visitor::ofProcess()).refuse(loaded.fault);
    Complain(loaded.fault);
    return 1;
  }
  std::string error;
  using host::terminal::TerminalHost;
  TerminalHost::Options terminal;
  terminal.palette = loaded.settings.palette;
  if (loaded.settings.charset != CharsetSetting::Auto)
    terminal.cp437 = loaded.settings.charset == CharsetSetting::Cp437;
  HostedRun::Visitor visitor = HostedRun::Visitor::ofProcess();
  if (line.door) {
    host::door::DropFile drop;
    if (!ReadDoor(*line.door, drop, terminal)) return 1;
    // The board's time for this call is the run's.
    loaded.settings.timeLimit = drop.minutesLeft;
    visitor.doorHandle = drop.alias;
    visitor.doorNode = drop.node;
    // A caller who came by telnet is known by the socket's far end.
    if (drop.comm == host::door::Comm::Telnet && visitor.client.address.empty())
      visitor.client = SocketPeer(drop.handle);
  }
  // Before the screen opens, so that an inbox that cannot take the run
  // stops it with one line.
  HostedRun hosted({line.inbox.value_or(loaded.settings.inbox), loaded.settings.inboxMinFree,
                    line.log ? logOption : loaded.settings.log},
                   visitor);
  if (std::string fault = hosted.enter(); !fault.empty()) {
    Complain(fault);
    return 1;
  }

  auto host = TerminalHost::open(error, terminal);
  if (!host) {
    hosted.refuse(error);
    Complain(error);
    return 1;
  }

  hosted.started();
  // Without colour a fade cannot be seen: the screens just switch.
  PaletteFader::SetInstant(host->colourMode() == host::terminal::ColourMode::Monochrome);
  const pc::ProgramExit end = RunWithSettings(*host, loaded.settings);
  // The run has ended and its end is bounded: an interrupt pressed again and
  // again, or the hang-up of a closed window, must not stop the delivery of
  // what it kept halfway (the handlers are gone once the terminal is back).
  // Held until the process ends, they change nothing any more.
  if (hosted.inInbox()) BlockBreakSignals();
  host->close();
  const std::string receipt = hosted.finish(end, host->hungUp(), host->drawingName());
  // A hung-up terminal takes no more output; standard error sent elsewhere
  // (a log) still hears what the stopped run kept.
  const bool hungUp = end.kind == pc::ExitKind::Break && host->hungUp();
  if (!hungUp) {
    WriteAll(1, TerminalHost::forTerminal(1, end.stdoutText));
    WriteAll(2, TerminalHost::forTerminal(2, end.stderrText));
  }
  if (end.kind == pc::ExitKind::Normal) {
    if (!hosted.inInbox()) WriteAll(1, ClosingLine());
  } else if (!hungUp || !IsTerminalDevice(2)) {
    // A run in an inbox is named as the receipt names it, not by the
    // server's path.
    WriteAll(2, TerminalHost::forTerminal(
                    2, hosted.inInbox() ? StoppedReceipt(hosted.folder().name()) : StoppedLine()));
  }
  WriteAll(1, receipt);
  return end.code;
}
