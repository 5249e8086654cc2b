// jixgen-inbox: the group's side of jixgen. Lists, shows, exports and takes
// the applications that arrive in an inbox, reading each file by the same
// layout the generator writes it by.
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "appfile/command_line.h"
#include "inbox/application_export.h"
#include "inbox/application_list.h"
#include "inbox/inbox_folder.h"
#include "inbox/work_threads.h"
#include "pc/cp437.h"
#include "pc/text.h"

#ifndef JIXGEN_VERSION
#define JIXGEN_VERSION "2.0"
#endif

namespace {

constexpr std::string_view kUsage =
    R"(Usage: jixgen-inbox [OPTION]... list [INBOX|FILE]...
  or:  jixgen-inbox [OPTION]... show REF|FILE
  or:  jixgen-inbox [OPTION]... export [--format=json|csv] [INBOX|FILE]...
  or:  jixgen-inbox [OPTION]... take REF...

Reads the applications that jixgen writes, by their structure: an inbox
(tmp/ while a run runs, new/ once it ended, cur/ once taken, a folder per run),
a plain folder of .APP files or of run folders, or single files.

Commands:
  list     one row per application: reference, date and time, initials,
           alias, real name, city, roles, how it ended; oldest first
  show     the application as UTF-8 text, through $PAGER on a terminal
  export   one record per application: JSON Lines (the default) or CSV
  take     move delivered runs from new/ to cur/, as a mail reader marks
           mail seen

Options:
  -i, --inbox=DIR            the inbox for REF and when no INBOX is given
                             (default: $JIXGEN_INBOX, else the current folder)
  -s, --state=new|cur|all    which runs of an inbox (default new: new/ and,
                             for list, the runs still in tmp/)
      --abandoned-after=TIME a run in tmp/ unchanged this long is abandoned
                             (default 24h; s, m, h or d, or seconds)
  -f, --format=json|csv      the export's format (default json)
      --no-pager             show writes to standard output even on a terminal
  -h, --help                 show this help and exit
  -V, --version              show the version and exit

A damaged file is reported as FILE:LINE: what is wrong, and skipped.

Exit status:
  0  everything was read
  1  something was skipped (a damaged file, a missing run)
  2  a usage error
)";

constexpr const char* kProgram = "jixgen-inbox";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  return 2;
}

void Fault(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

void Write(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

struct Options {
  std::string inbox;
  StateFilter state = StateFilter::New;
  bool stateGiven = false;
  std::time_t abandonedAfter = 24 * 3600;
  bool abandonedGiven = false;
  ExportFormat format = ExportFormat::Json;
  bool formatGiven = false;
  bool noPager = false;
  bool help = false;
  bool version = false;
};

// 90, 90s, 15m, 24h, 2d.
std::optional<std::time_t> ParseDuration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::time_t unit = 1;
  switch (text.back()) {
    case 's':
      text.remove_suffix(1);
      break;
    case 'm':
      unit = 60, text.remove_suffix(1);
      break;
    case 'h':
      unit = 3600, text.remove_suffix(1);
      break;
    case 'd':
      unit = 86400, text.remove_suffix(1);
      break;
    default:
      break;
  }
  std::optional<std::uint64_t> value = pc::wholeNumber(text, UINT64_MAX, 9);
  if (!value) return std::nullopt;
  return static_cast<std::time_t>(*value) * unit;
}

bool ColourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) && !(noColour && *noColour);
}

std::size_t TerminalWidth() {
  struct winsize size {};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    long value = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && value > 0 && value < 10000) return static_cast<std::size_t>(value);
  }
  return 0;
}

// Every application the arguments name, oldest first: first listed and
// put in order, a few bytes for each (inbox/inbox_folder's Listing), then
// read a batch at a time, each read and made into what the command needs
// (make, on a few threads at once, as the files are many and small) and
// then used in that order (use, on this thread); what is skipped is
// reported in the same order. So an inbox of any size is never held in
// memory whole. False when something was skipped (said on standard error
// unless not sayFaults).
template <typename Make, typename Use>
bool ForEachApplication(const Listing& listing, const Options& options, Make make, Use use,
                        bool sayFaults = true) {
  bool skipped = false;
  auto report = [&skipped, sayFaults](const std::vector<std::string>& faults) {
    if (sayFaults) {
      for (const std::string& fault : faults) Fault(Shown(fault));
    }
    skipped = skipped || !faults.empty();
  };
  report(listing.faults);
  using Made = std::invoke_result_t<Make, const LoadedApplication&>;
  struct Slot {
    std::vector<Made> made;
    std::vector<std::string> faults;
  };
  constexpr std::size_t kBatch = 1024;
  const std::time_t now = std::time(nullptr);
  std::vector<Slot> slots(std::min(kBatch, listing.entries.size()));
  for (std::size_t first = 0; first < listing.entries.size(); first += kBatch) {
    const std::size_t count = std::min(kBatch, listing.entries.size() - first);
    ForEachIndex(count, [&](std::size_t i) {
      std::vector<LoadedApplication> read;
      ReadListed(listing, listing.entries[first + i], now, options.abandonedAfter, read, slots[i].faults);
      for (const LoadedApplication& application : read) slots[i].made.push_back(make(application));
    });
    for (std::size_t i = 0; i < count; ++i) {
      report(slots[i].faults);
      for (Made& made : slots[i].made) use(std::move(made));
      slots[i].made.clear();
      slots[i].faults.clear();
    }
  }
  return !skipped;
}

Listing ListPlaces(const std::vector<std::string>& places, const Options& options, bool withTmp) {
  Listing listing;
  for (const std::string& place : places) ListEntries(place, options.state, withTmp, listing);
  SortListing(listing);
  return listing;
}

int List(const std::vector<std::string>& places, const Options& options) {
  const Listing listing = ListPlaces(places, options, true);
  const ListStyle style{TerminalWidth(), ColourWanted()};
  // The rows' widths are known once every row is made: a small inbox's
  // rows are kept until then; a big one is read twice, first for the widths
  // alone, so that its rows are never all held at once.
  constexpr std::size_t kKeptRows = 4096;
  std::vector<ListRow> rows;
  ListWidths widths;
  bool whole = true;
  if (listing.entries.size() <= kKeptRows) {
    whole = ForEachApplication(listing, options, MakeListRow, [&](ListRow row) {
      widths.add(row);
      rows.push_back(std::move(row));
    });
    if (widths.rows == 0) return whole ? 0 : 1;
    const ListLayout layout = FitList(widths, style);
    std::string out = FormatHeader(layout);
    for (const ListRow& row : rows) out += FormatRow(layout, row);
    Write(stdout, out);
    return whole ? 0 : 1;
  }
  // The first reading, for the widths alone, says nothing: its faults are the second's.
  ForEachApplication(
      listing, options, MakeListRow, [&widths](const ListRow& row) { widths.add(row); }, false);
  const ListLayout layout = FitList(widths, style);
  if (widths.rows > 0) Write(stdout, FormatHeader(layout));
  whole = ForEachApplication(listing, options, MakeListRow,
                             [&](const ListRow& row) { Write(stdout, FormatRow(layout, row)); });
  return whole ? 0 : 1;
}

int Export(const std::vector<std::string>& places, const Options& options) {
  const Listing listing = ListPlaces(places, options, false);
  if (options.format == ExportFormat::Csv) Write(stdout, CsvHeader());
  bool whole = ForEachApplication(
      listing, options,
      [&options](const LoadedApplication& application) { return ExportRecord(application, options.format); },
      [](const std::string& record) { Write(stdout, record); });
  return whole ? 0 : 1;
}

// Whether a program of that name is on PATH, as the shell would find it.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  for (;;) {
    std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (::access(((folder.empty() ? "." : folder) + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    folders.remove_prefix(colon + 1);
  }
}

// The pager's command on a terminal: $PAGER, else less where there is one
// (a small server may have none); empty for standard output (an empty
// PAGER means none).
std::string PagerCommand(const Options& options) {
  if (options.noPager || !::isatty(STDOUT_FILENO)) return {};
  const char* pager = std::getenv("PAGER");
  std::string command = pager ? pager : OnPath("less") ? "less" : "";
  return command == "cat" ? "" : command;
}

int Show(const std::string& what, const Options& options) {
  std::optional<InboxEntry> entry = FindRun(options.inbox, what);
  std::error_code error;
  if (!entry && std::filesystem::is_regular_file(what, error))
    entry = InboxEntry{what, what, "", RunState::Plain, ""};
  if (!entry) {
    Fault(Shown(what) + ": no such run in " + Shown(options.inbox) + ", and no such file");
    return 1;
  }
  // Held to the reader's rules: a regular file, not past its size cap, and
  // not reached by a symbolic link out of the inbox (or, for a FILE, out of
  // the folder it is named in).
  const bool named = entry->state == RunState::Plain && entry->file == what;
  const std::string within =
      named ? (what.find('/') == std::string::npos ? "." : what.substr(0, what.rfind('/') + 1))
            : options.inbox;
  std::string fault = OutsideFault(entry->file, within);
  const std::string bytes = fault.empty() ? ReadWhole(entry->file, fault) : "";
  if (!fault.empty()) {
    Fault(Shown(fault));
    return 1;
  }
  Loaded loaded = LoadEntry(*entry, std::time(nullptr), options.abandonedAfter);
  for (const std::string& damage : loaded.faults) Fault(Shown(damage));
  // Shown whatever its state: a damaged file is still worth reading.
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::string_view rest = bytes; !rest.empty();) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    text += pc::cp437::toUtf8(line);
    text += '\n';
  }
  // Someone reading at a terminal is told first how the run ended; what goes
  // to a pipe or a file is the file alone.
  if (::isatty(STDOUT_FILENO) && loaded.application)
    text.insert(0, Shown(entry->ref) + ": " + EndingText(*loaded.application) + "\n\n");
  int status = loaded.faults.empty() ? 0 : 1;
  if (const std::string pager = PagerCommand(options); !pager.empty()) {
    ::setenv("LESS", "FRX", 0);  // a short file ends at once; colours and the screen stay
    std::fflush(stdout);
    // A pager left early closes the pipe: the rest of the file is not
    // wanted, which is no fault.
    std::signal(SIGPIPE, SIG_IGN);
    if (std::FILE* out = ::popen(pager.c_str(), "w")) {
      Write(out, text);
      int ended = ::pclose(out);
      // The shell's 126 and 127: the pager never ran, so nothing was shown.
      if (ended == -1 || !WIFEXITED(ended) || (WEXITSTATUS(ended) != 126 && WEXITSTATUS(ended) != 127))
        return status;
    }
    Fault("cannot run the pager " + Shown(pager) + " (PAGER); the file follows");
    status = 1;
  }
  Write(stdout, text);
  return status;
}

int Take(const std::vector<std::string>& refs, const Options& options) {
  int status = 0;
  for (const std::string& ref : refs) {
    std::string fault = TakeRun(options.inbox, ref);
    if (!fault.empty()) {
      Fault(Shown(ref) + ": " + fault);
      status = 1;
    }
  }
  return status;
}

// Each option is one row: its name, and what it sets; a fault for a value
// it cannot take.
struct Option {
  CommandOption option;
  std::string (*apply)(Options&, const std::string& value);
};

std::string SetState(Options& options, const std::string& value) {
  if (value == "new") {
    options.state = StateFilter::New;
  } else if (value == "cur") {
    options.state = StateFilter::Cur;
  } else if (value == "all") {
    options.state = StateFilter::All;
  } else {
    return "invalid state '" + Shown(value) + "' (new, cur or all)";
  }
  options.stateGiven = true;
  return {};
}

std::string SetFormat(Options& options, const std::string& value) {
  if (value == "json") {
    options.format = ExportFormat::Json;
  } else if (value == "csv") {
    options.format = ExportFormat::Csv;
  } else {
    return "invalid format '" + Shown(value) + "' (json or csv)";
  }
  options.formatGiven = true;
  return {};
}

template <bool Options::*flag>
std::string Set(Options& options, const std::string&) {
  options.*flag = true;
  return {};
}

const Option kOptions[] = {
    {{"inbox", 'i', true},
     [](Options& o, const std::string& dir) -> std::string {
       if (dir.empty()) return "the inbox must not be empty";
       o.inbox = dir;
       return {};
     }},
    {{"state", 's', true}, SetState},
    {{"abandoned-after", kLongOnly + 0, true},
     [](Options& o, const std::string& time) -> std::string {
       std::optional<std::time_t> duration = ParseDuration(time);
       if (!duration) return "invalid time '" + Shown(time) + "' (for example 90m or 24h)";
       o.abandonedAfter = *duration;
       o.abandonedGiven = true;
       return {};
     }},
    {{"format", 'f', true}, SetFormat},
    {{"no-pager", kLongOnly + 1}, Set<&Options::noPager>},
    {{"help", 'h', false, true}, Set<&Options::help>},
    {{"version", 'V', false, true}, Set<&Options::version>},
};

// Help and version go to standard output; what cannot be written is a
// failure, as in jixgen.
int Print(std::string_view text) {
  if (std::string fault = WriteStandardOutput(text); !fault.empty()) {
    Fault(fault);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const char* inbox = std::getenv("JIXGEN_INBOX"); inbox && *inbox) options.inbox = inbox;
  if (options.inbox.empty()) options.inbox = ".";

  std::vector<CommandOption> table;
  for (const Option& option : kOptions) table.push_back(option.option);
  Arguments read = ReadArguments(argc, argv, table, Operands::AmongOptions);
  if (!read.fault.empty()) return UsageError(read.fault);
  for (const Arguments::Given& given : read.options) {
    const Option& option = kOptions[static_cast<std::size_t>(given.option - table.data())];
    if (std::string fault = option.apply(options, given.value); !fault.empty()) return UsageError(fault);
    if (options.help) return Print(std::string(kUsage) + ManualLine("jixgen-inbox"));
    if (options.version) return Print(std::string(kProgram) + " " + JIXGEN_VERSION + "\n");
  }
  if (read.operands.empty()) return UsageError("no command (list, show, export or take)");
  std::string command = read.operands.front();
  std::vector<std::string> operands(read.operands.begin() + 1, read.operands.end());

  // Each option goes with the commands it means something to.
  std::string misplaced;
  auto refuse = [&](bool given, const char* option) {
    if (given && misplaced.empty()) misplaced = std::string(option) + " does not go with " + command;
  };
  if (command == "list") {
    refuse(options.formatGiven, "--format");
  } else if (command == "export") {
    refuse(options.abandonedGiven, "--abandoned-after");
  } else if (command == "show") {
    refuse(options.formatGiven, "--format");
    refuse(options.stateGiven, "--state");
    if (misplaced.empty() && operands.size() != 1) return UsageError("show takes one REF or FILE");
  } else if (command == "take") {
    refuse(options.formatGiven, "--format");
    refuse(options.stateGiven, "--state");
    refuse(options.abandonedGiven, "--abandoned-after");
    if (misplaced.empty() && operands.empty()) return UsageError("take needs at least one REF");
  } else {
    return UsageError("unknown command '" + Shown(command) + "' (list, show, export or take)");
  }
  if (!misplaced.empty()) return UsageError(misplaced);

  if ((command == "list" || command == "export") && operands.empty()) operands.push_back(options.inbox);
  int status = command == "list"     ? List(operands, options)
               : command == "export" ? Export(operands, options)
               : command == "show"   ? Show(operands.front(), options)
                                     : Take(operands, options);
  // What could not be written (a full disk) is lost: say so.
  if (std::string fault = WriteStandardOutput(""); !fault.empty()) {
    Fault(fault);
    return 1;
  }
  return status;
}
