// jixgen: the JiX application generator on an emulated PC text screen.
//
// Start-up order: the command line, the settings (a bad file stops here,
// before the screen opens), the inbox's folder for the run, the terminal,
// then the run every host shares (RunWithSettings). Every end of the run
// comes back here as pc::ProgramExit, so the terminal is given back before
// anything is written to standard output or error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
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
#include "flow/help_text.h"
#include "flow/hosted_run.h"
#include "flow/main_flow.h"
#include "flow/run_state.h"
#include "flow/start_up.h"
#include "host/door/drop_file.h"
#include "host/terminal/line_host.h"
#include "host/terminal/terminal_host.h"
#include "host/vt/terminal_profile.h"
#include "pc/printable.h"
#include "pc/program_exit.h"
#include "pc/text.h"
#include "screen/palette_fader.h"

namespace {

// The usage text, around the list of settings keys, the keys and the exit codes.
constexpr std::string_view kUsageHead =
    R"(Usage: jixgen [OPTION]...

The JiX application generator: a full-screen questionnaire for those who want
to join the art and programming group JiX. It asks your initials, your details
and hardware, the roles you apply for and a few notes, and writes them into
INITIALS-JIX.APP in the current directory (code page 437, CR LF line ends),
ready to upload to the board named in its header.

Options:
      --accessible plain lines for screen readers: a question a line,
                   choices by number, nothing drawn (also by $ACCESSIBLE,
                   and where TERM is dumb or unset)
      --door=FILE  run as a door of BBS software: FILE is the DOOR32.SYS or
                   DOOR.SYS the board wrote (the caller, the time left, the
                   socket); drawn in code page 437 for the caller's terminal
      --connect=PORT  with --door: reach the caller through the plain
                   connection (no telnet) the board opened on this machine's
                   PORT (127.0.0.1), as ENiGMA's io: socket does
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
  ACCESSIBLE     when not empty, 0 or false, the plain lines of --accessible
  ESCDELAY       milliseconds a lone Esc waits to be told from a key sequence
                 (default 40; 250 for a door's caller)

)";

// What the command line asked for.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> inbox;    // over the settings file's
  std::optional<std::string> log;      // likewise
  std::optional<std::string> door;     // the board's drop file
  std::optional<std::string> connect;  // the board's port for the caller
  bool accessible = false;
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
    {{"accessible", kLongOnly + 3, false}, [](CommandLine& c, const std::string&) { c.accessible = true; }},
    {{"connect", kLongOnly + 4, true}, [](CommandLine& c, const std::string& port) { c.connect = port; }},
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
  if (line.connect && !line.door) return "option '--connect' needs --door";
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

// A connection to the port a board opened on this machine for the door's
// caller (ENiGMA's io: socket). -1 after the fault.
int ConnectToBoard(std::string_view port, std::string& fault) {
  const std::uint64_t number = pc::wholeNumber(port, 65535).value_or(0);
  if (number < 1) {
    fault = "--connect: '" + pc::printable(port) + "' is not a port from 1 to 65535";
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(number));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fault =
        "--connect: cannot connect to 127.0.0.1 port " + std::to_string(number) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Whether standard input and output reach someone: a terminal, or pipes
// (or sockets) a board reads and writes.
bool StandardIoIsTerminal() { return isatty(0) && isatty(1); }
bool StandardIoIsStream() {
  struct stat in {
  }, out{};
  auto stream = [](const struct stat& s) { return S_ISFIFO(s.st_mode) || S_ISSOCK(s.st_mode); };
  return ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 && stream(in) && stream(out);
}

// A telnet handle that is standard input or output and no socket.
bool StandardIoIsHandle(const host::door::DropFile& drop) {
  struct stat st {};
  return drop.format == host::door::DropFormat::Door32 && drop.comm == host::door::Comm::Telnet &&
         (drop.handle == 0 || drop.handle == 1) && ::fstat(drop.handle, &st) == 0 && !S_ISSOCK(st.st_mode);
}

// What reading the board's drop file came to.
struct DoorLink {
  host::door::DropFile drop;
  std::string refusal;  // for the log, when the run is turned away
  std::string warning;  // for the log, when the run goes on
  bool plain = false;   // the caller is on a plain connection to the board
};

// Reads the board's drop file and says how its caller is reached: the
// socket (telnet) or serial port it names, the board's port (--connect),
// else standard input and output. A refusal comes after one line on
// standard error (or, for a caller whose terminal takes no ANSI, one line
// to the caller; plain lines need none).
DoorLink ReadDoor(const std::string& file, const std::optional<std::string>& connect,
                  host::terminal::TerminalHost::Options& options, bool plainLines) {
  using host::door::Comm;
  using Transport = host::terminal::TerminalHost::Transport;
  DoorLink link;
  host::door::DropFileResult read = host::door::readDropFile(file);
  if (!read.drop) {
    Complain(link.refusal = read.fault);
    return link;
  }
  host::door::DropFile& drop = link.drop = *read.drop;
  if (connect) {
    // The drop file's comm type and handle say nothing of this link.
    const int fd = ConnectToBoard(*connect, link.refusal);
    if (fd < 0) {
      Complain(link.refusal);
      return link;
    }
    options.inputFd = options.outputFd = fd;
    options.transport = Transport::Stream;
    link.plain = true;
    drop.handle = -1;
  } else if (StandardIoIsHandle(drop) && (StandardIoIsTerminal() || StandardIoIsStream())) {
    // Mystic on Unix names its doors' standard I/O as the "socket".
    drop.comm = Comm::Local;
    drop.handle = -1;
  } else if (host::door::namesNoDescriptor(drop) && (StandardIoIsTerminal() || StandardIoIsStream())) {
    // Boards that run their doors on standard I/O may write a telnet comm
    // type all the same, with handle -1.
    link.warning = pc::printable(file) + ":2: comm handle " + std::to_string(drop.handle) +
                   " names no open descriptor; the caller is taken to be on standard input and output";
    drop.comm = Comm::Local;
    drop.handle = -1;
  } else if (std::string fault = host::door::checkLink(drop, file); !fault.empty()) {
    if (host::door::namesNoDescriptor(drop))
      fault += ", and standard input and output are no terminal or pipe";
    Complain(link.refusal = fault);
    return link;
  }
  if (drop.handle >= 0) options.inputFd = options.outputFd = drop.handle;
  if (drop.comm == Comm::Telnet && !connect) options.transport = Transport::Telnet;
  // A terminal is needed unless a stream was given: pipes on standard I/O.
  if (drop.handle < 0 && !connect && !StandardIoIsTerminal() && StandardIoIsStream()) {
    options.transport = Transport::Stream;
  }
  if (!drop.ansi && !plainLines) {
    IgnoreClosedPipes();
    std::string_view line = "jixgen needs an ANSI terminal: switch your terminal to ANSI and call again.\r\n";
    [[maybe_unused]] ssize_t n = ::write(options.outputFd, line.data(), line.size());
    link.refusal = "the caller's terminal takes no ANSI (the drop file says so)";
    return link;
  }
  // A board's callers use code page 437 terminals; a board that runs its
  // doors on standard I/O may leave TERM unset (see profileFor).
  options.cp437 = true;
  options.remote = true;
  return link;
}

// Whether fd is the same file as the caller's link, which is shown the
// end's lines another way.
bool IsLink(int fd, int linkFd) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::fstat(linkFd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_rdev == b.st_rdev;
}

// Plain lines in place of the screen: when asked for, and where no screen
// can be drawn (TERM unset or dumb, an editor's shell buffer). A door's
// own environment tells nothing of its caller's terminal.
bool AccessibleWanted(const CommandLine& line, const Settings& settings) {
  std::string asked = std::getenv("ACCESSIBLE") ? std::getenv("ACCESSIBLE") : "";
  for (char& c : asked) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (line.accessible || settings.accessible || (asked != "" && asked != "0" && asked != "false"))
    return true;
  if (line.door) return false;
  const char* emacs = std::getenv("INSIDE_EMACS");
  return host::vt::profileFor(std::getenv("TERM"), nullptr, {}).plainLines ||
         (emacs && std::strstr(emacs, "comint"));
}

void BlockBreakSignals() {
  sigset_t breaks;
  sigemptyset(&breaks);
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&breaks, sig);
  sigprocmask(SIG_BLOCK, &breaks, nullptr);
}

// Once the terminal is given back: a terminal, pipe or socket that takes
// nothing does not hold the end past untilNs.
void WriteAll(int fd, const std::string& text, std::int64_t untilNs) {
  if (text.empty()) return;
  IgnoreClosedPipes();
  host::terminal::TerminalHost::writeGivenBack(fd, text, untilNs);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (std::string fault = ParseCommandLine(argc, argv, line); !fault.empty()) {
    Complain(fault);
    std::fputs("Try 'jixgen --help' for more information.\n", stderr);
    return 1;
  }
  if (line.help) {
    return Print(std::string(kUsageHead) + SettingKeysUsage() + std::string(kUsageTail) + KeysUsage() + "\n" +
                 ExitCodesUsage() + ManualLine("jixgen"));
  }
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
  const bool plainLines = AccessibleWanted(line, loaded.settings);
  const HostedRun::Options hostedOptions{line.inbox.value_or(loaded.settings.inbox),
                                         loaded.settings.inboxMinFree,
                                         line.log ? logOption : loaded.settings.log};
  DoorLink door;
  if (line.door) {
    door = ReadDoor(*line.door, line.connect, terminal, plainLines);
    if (!door.refusal.empty()) {
      HostedRun(hostedOptions, visitor).refuse(door.refusal);
      return 1;
    }
    const host::door::DropFile& drop = door.drop;
    // The board's time for this call is the run's.
    loaded.settings.timeLimit = drop.minutesLeft;
    visitor.doorHandle = drop.alias;
    visitor.doorNode = drop.node;
    // A caller who came by telnet is known by the socket's far end; one
    // relayed by the board over loopback is not known by the board's port.
    if (drop.comm == host::door::Comm::Telnet && !door.plain && visitor.client.address.empty())
      visitor.client = SocketPeer(drop.handle);
  }
  // Before the screen opens, so that an inbox that cannot take the run
  // stops it with one line.
  HostedRun hosted(hostedOptions, visitor);
  if (std::string fault = hosted.enter(); !fault.empty()) {
    // An applicant who came over SSH is not told the server's paths or its
    // disk: the log has the details.
    Complain(std::getenv("SSH_CONNECTION") && !line.door ? "the group cannot take applications just now"
                                                         : fault);
    return 1;
  }
  if (!door.warning.empty()) hosted.warn(door.warning);

  // The screen, or plain lines (accessible mode).
  std::unique_ptr<TerminalHost> screen;
  std::unique_ptr<host::terminal::LineHost> lines;
  if (plainLines) {
    host::vt::ProfileOptions charset;
    charset.cp437 = terminal.cp437;
    const bool cp437 = host::vt::profileFor(std::getenv("TERM"), nullptr, charset).cp437;
    lines = host::terminal::LineHost::open(
        error, {terminal.inputFd, terminal.outputFd, terminal.transport == TerminalHost::Transport::Telnet,
                cp437, std::nullopt});
  } else {
    screen = TerminalHost::open(error, terminal);
  }
  pc::Host* host = screen ? static_cast<pc::Host*>(screen.get()) : lines.get();
  if (!host) {
    hosted.refuse(error);
    Complain(error);
    return 1;
  }
  auto closeHost = [&] { screen ? screen->close() : lines->close(); };
  auto hostHungUp = [&] { return screen ? screen->hungUp() : lines->hungUp(); };

  hosted.started();
  // Without colour a fade cannot be seen: the screens just switch.
  PaletteFader::SetInstant(!screen || screen->colourMode() == host::vt::ColourMode::Monochrome);
  const pc::ProgramExit end = RunWithSettings(*host, loaded.settings);
  // The run has ended and its end is bounded: an interrupt pressed again and
  // again, or the hang-up of a closed window, must not stop the delivery of
  // what it kept halfway (the handlers are gone once the terminal is back).
  // Held until the process ends, they change nothing any more.
  if (hosted.inInbox()) BlockBreakSignals();
  closeHost();
  if (line.door && screen) hosted.callerTerminal(screen->callerTerminal());
  const std::string receipt = hosted.finish(end, hostHungUp(), screen ? screen->drawingName() : "accessible");
  // A hung-up terminal takes no more output; standard error sent elsewhere
  // (a log) still hears what the stopped run kept.
  const bool hungUp = end.kind == pc::ExitKind::Break && hostHungUp();
  // A door's caller is shown the end on the screen the board is about to
  // clear; standard output and error, where they are not the caller's
  // link, are the board's log.
  const bool toCaller = line.door && !hostHungUp();
  const bool out = !toCaller || !IsLink(1, terminal.outputFd),
             err = !toCaller || !IsLink(2, terminal.outputFd);
  // One limit for all that is written from here on.
  const std::int64_t writesEnd = TerminalHost::givenBackWritesEnd();
  std::string farewell;
  auto say = [&](int fd, bool there, const std::string& text) {
    if (toCaller) farewell += text;
    if (there) WriteAll(fd, TerminalHost::forTerminal(fd, text), writesEnd);
  };
  if (!hungUp) {
    if (out) WriteAll(1, TerminalHost::forTerminal(1, end.stdoutText), writesEnd);
    // A run in an inbox names its file by the run's reference; the log has
    // the server's folder.
    const bool fileError = end.kind == pc::ExitKind::RuntimeError && !end.errorFile.empty();
    say(2, err,
        hosted.inInbox() && fileError ? FileErrorReceipt(end, hosted.folder().name()) : end.stderrText);
  }
  if (end.kind == pc::ExitKind::Normal) {
    if (!hosted.inInbox()) {
      // The caller is not told where on the board's machine the file is.
      if (out) WriteAll(1, ClosingLine(), writesEnd);
      if (toCaller && FileCreated)
        farewell += std::string(pc::kMessagePrefix) + "wrote " + ShownFileName() + "\n";
    }
  } else if (!hungUp || !IsTerminalDevice(2)) {
    // A run in an inbox is named as the receipt names it, not by the
    // server's path.
    say(2, err, hosted.inInbox() ? StoppedReceipt(end, hosted.folder().name()) : StoppedLine(end));
  }
  say(1, out, receipt);
  if (toCaller) {
    // The caller needs no program name before each line.
    for (std::size_t at = 0; (at = farewell.find(pc::kMessagePrefix, at)) != std::string::npos;) {
      if (at == 0 || farewell[at - 1] == '\n') {
        farewell.erase(at, pc::kMessagePrefix.size());
      } else {
        ++at;
      }
    }
    IgnoreClosedPipes();
    TerminalHost::sayFarewell(terminal, farewell, TerminalHost::kFarewellHoldMs, writesEnd, plainLines);
  }
  return end.code;
}
