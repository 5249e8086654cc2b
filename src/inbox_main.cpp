// jixgen-inbox: the group's side of jixgen. Lists, shows, exports and takes
// the applications that arrive in an inbox, reading each file by the same
// layout the generator writes it by.
#include <getopt.h>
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
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

The manual: man jixgen-inbox.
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
  bool pager = true;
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

// Every application the arguments name, oldest first: each is read and
// made into what the command needs (make, on a few threads at once, as
// the files are many and small) and then used in that order (use, on this
// thread); what is skipped is reported in the same order. A batch at a
// time, so an inbox of any size is never held in memory whole. False when
// something was skipped.
template <typename Make, typename Use>
bool ForEachApplication(const std::vector<std::string>& places, const Options& options, bool withTmp,
                        Make make, Use use) {
  bool skipped = false;
  auto report = [&skipped](const std::vector<std::string>& faults) {
    for (const std::string& fault : faults) Fault(Shown(fault));
    skipped = skipped || !faults.empty();
  };
  std::vector<DatedEntry> entries;
  for (const std::string& place : places) {
    FoundEntries found = FindEntries(place, options.state, withTmp);
    report(found.faults);
    std::vector<DatedEntry> dated(found.entries.size());
    std::vector<std::vector<std::string>> faults(found.entries.size());
    ForEachIndex(found.entries.size(),
                 [&](std::size_t i) { dated[i] = DateEntry(found.entries[i], faults[i]); });
    for (const auto& those : faults) report(those);
    std::move(dated.begin(), dated.end(), std::back_inserter(entries));
  }
  SortByTime(entries);

  using Made = std::invoke_result_t<Make, const LoadedApplication&>;
  struct Slot {
    std::optional<Made> made;
    std::vector<std::string> faults;
  };
  constexpr std::size_t kBatch = 1024;
  const std::time_t now = std::time(nullptr);
  std::vector<Slot> slots;
  for (std::size_t first = 0; first < entries.size(); first += kBatch) {
    const std::size_t count = std::min(kBatch, entries.size() - first);
    slots.assign(count, Slot{});
    ForEachIndex(count, [&](std::size_t i) {
      std::optional<LoadedApplication> application =
          ReadEntry(std::move(entries[first + i]), now, options.abandonedAfter, slots[i].faults);
      if (application) slots[i].made = make(*application);
    });
    for (Slot& slot : slots) {
      report(slot.faults);
      if (slot.made) use(std::move(*slot.made));
    }
  }
  return !skipped;
}

int List(const std::vector<std::string>& places, const Options& options) {
  std::vector<ListRow> rows;
  bool whole = ForEachApplication(places, options, true, MakeListRow,
                                  [&rows](ListRow row) { rows.push_back(std::move(row)); });
  Write(stdout, FormatList(rows, ListStyle{TerminalWidth(), ColourWanted()}));
  return whole ? 0 : 1;
}

int Export(const std::vector<std::string>& places, const Options& options) {
  if (options.format == ExportFormat::Csv) Write(stdout, CsvHeader());
  bool whole = ForEachApplication(
      places, options, false,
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
  if (!options.pager || !::isatty(STDOUT_FILENO)) return {};
  const char* pager = std::getenv("PAGER");
  std::string command = pager ? pager : OnPath("less") ? "less" : "";
  return command == "cat" ? "" : command;
}

int Show(const std::string& what, const Options& options) {
  std::optional<InboxEntry> entry = FindRun(options.inbox, what);
  if (!entry) {
    FoundEntries found = FindEntries(what, StateFilter::All, true);
    if (found.entries.size() == 1 && !found.entries.front().file.empty() &&
        found.entries.front().state == RunState::Plain && found.entries.front().file == what) {
      entry = found.entries.front();
    }
  }
  if (!entry) {
    Fault(Shown(what) + ": no such run in " + Shown(options.inbox) + ", and no such file");
    return 1;
  }
  Loaded loaded = LoadEntry(*entry, std::time(nullptr), options.abandonedAfter);
  for (const std::string& fault : loaded.faults) Fault(Shown(fault));
  // Shown whatever its state: a damaged file is still worth reading.
  std::FILE* in = std::fopen(entry->file.c_str(), "rb");
  if (!in) {
    Fault(Shown(entry->file) + ": cannot be read");
    return 1;
  }
  std::string text, line;
  auto flush = [&] {
    text += pc::cp437::toUtf8(line);
    text += '\n';
    line.clear();
  };
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') {
      if (line.ends_with('\r')) line.pop_back();
      flush();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) flush();
  std::fclose(in);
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const char* inbox = std::getenv("JIXGEN_INBOX"); inbox && *inbox) options.inbox = inbox;
  if (options.inbox.empty()) options.inbox = ".";

  enum { kAbandonedAfter = 256, kNoPager };
  const struct option kLongOptions[] = {
      {"inbox", required_argument, nullptr, 'i'},
      {"state", required_argument, nullptr, 's'},
      {"abandoned-after", required_argument, nullptr, kAbandonedAfter},
      {"format", required_argument, nullptr, 'f'},
      {"no-pager", no_argument, nullptr, kNoPager},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  ::opterr = 0;
  for (int option; (option = ::getopt_long(argc, argv, ":i:s:f:hV", kLongOptions, nullptr)) != -1;) {
    std::string value = ::optarg ? ::optarg : "";
    switch (option) {
      case 'i':
        if (value.empty()) return UsageError("the inbox must not be empty");
        options.inbox = value;
        break;
      case 's':
        if (value == "new") {
          options.state = StateFilter::New;
        } else if (value == "cur") {
          options.state = StateFilter::Cur;
        } else if (value == "all") {
          options.state = StateFilter::All;
        } else {
          return UsageError("invalid state '" + Shown(value) + "' (new, cur or all)");
        }
        options.stateGiven = true;
        break;
      case kAbandonedAfter:
        if (auto duration = ParseDuration(value)) {
          options.abandonedAfter = *duration;
          options.abandonedGiven = true;
        } else {
          return UsageError("invalid time '" + Shown(value) + "' (for example 90m or 24h)");
        }
        break;
      case 'f':
        if (value == "json") {
          options.format = ExportFormat::Json;
        } else if (value == "csv") {
          options.format = ExportFormat::Csv;
        } else {
          return UsageError("invalid format '" + Shown(value) + "' (json or csv)");
        }
        options.formatGiven = true;
        break;
      case kNoPager:
        options.pager = false;
        break;
      case 'h':
        Write(stdout, kUsage);
        return 0;
      case 'V':
        std::printf("%s %s\n", kProgram, JIXGEN_VERSION);
        return 0;
      case ':':
      default: {
        // getopt_long has stepped past the argument at fault.
        std::string argument = argv[::optind - 1];
        bool missing = option == ':';
        if (argument.starts_with("--")) {
          argument = argument.substr(0, argument.find('='));
          return UsageError(missing ? "option '" + Shown(argument) + "' requires an argument"
                                    : "unrecognized option '" + Shown(argument) + "'");
        }
        std::string letter(1, static_cast<char>(::optopt));
        return UsageError(missing ? "option requires an argument -- '" + Shown(letter) + "'"
                                  : "invalid option -- '" + Shown(letter) + "'");
      }
    }
  }
  if (::optind >= argc) return UsageError("no command (list, show, export or take)");
  std::string command = argv[::optind];
  std::vector<std::string> operands(argv + ::optind + 1, argv + argc);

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
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Fault(std::string("write error: ") + std::strerror(errno));
    return 1;
  }
  return status;
}
