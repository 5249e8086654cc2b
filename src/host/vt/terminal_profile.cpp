#include "host/vt/terminal_profile.h"

namespace host::vt {
namespace {

// How a row's name is matched against TERM.
enum class Match { Exact, Prefix, Suffix, Contains };

// What a row says about the terminals it matches; the rows that match
// all count.
enum Trait : unsigned {
  kDumb = 1,               // cannot place the cursor
  kDumbKind = 2,           // dumb or a variant: plain lines rather than a screen
  kCp437 = 4,              // a BBS terminal
  kLinuxConsole = 8,       // the Linux console
  kCtermKeys = 16,         // types as CTerm does
  kNoBce = 32,             // erases to the default background
  kOwnNameForColour = 64,  // passes on a COLORTERM it does not honour: only TERM says 24-bit
  kTruecolor = 128,        // 24-bit colour
  kPalette256 = 256,       // xterm's 256 colours
};

struct Row {
  std::string_view name;
  Match match;
  unsigned traits;
};

constexpr Row kTerminals[] = {
    {"dumb", Match::Exact, kDumb},
    {"dumb", Match::Prefix, kDumbKind},
    {"linux", Match::Prefix, kLinuxConsole},
    // GNU screen (up to 4.9): no bce, and no 24-bit colour whatever
    // COLORTERM its own terminal had.
    {"screen", Match::Prefix, kNoBce | kOwnNameForColour},
    {"syncterm", Match::Exact, kCp437},
    {"syncterm-", Match::Prefix, kCp437},
    {"syncterm", Match::Prefix, kCtermKeys},
    {"ansi-bbs", Match::Exact, kCp437},
    {"pcansi", Match::Prefix, kCp437},
    {"-direct", Match::Suffix, kTruecolor},
    {"256col", Match::Contains, kPalette256},
};

bool matches(const Row& row, std::string_view term) {
  switch (row.match) {
    case Match::Exact:
      return term == row.name;
    case Match::Prefix:
      return term.starts_with(row.name);
    case Match::Suffix:
      return term.ends_with(row.name);
    case Match::Contains:
      return term.find(row.name) != std::string_view::npos;
  }
  return false;
}

unsigned traitsOf(std::string_view term) {
  unsigned traits = 0;
  for (const Row& row : kTerminals) {
    if (matches(row, term)) traits |= row.traits;
  }
  return traits;
}

}  // namespace

TerminalProfile profileFor(const char* term, const char* colorterm, const ProfileOptions& options) {
  TerminalProfile profile;
  if (options.boardLink) {
    profile.cp437 = true;
    return profile;
  }
  std::string_view t = term ? term : "";
  if (options.door && (t.empty() || t == "dumb")) t = "ansi-bbs";
  const unsigned traits = traitsOf(t);
  profile.plainLines = t.empty() || (traits & kDumbKind);
  // Also where no screen can be drawn: plain lines are written in it too.
  profile.cp437 = options.cp437.value_or((traits & kCp437) != 0);
  if (t.empty()) {
    profile.refusal = "TERM is not set, so the terminal's type is unknown";
  } else if (traits & kDumb) {
    profile.refusal = "TERM is dumb: a terminal that can place the cursor and show colours is needed";
  }
  if (!profile.refusal.empty()) return profile;
  const std::string_view ct = colorterm ? colorterm : "";
  const bool colortermTruecolor = !(traits & kOwnNameForColour) && (ct == "truecolor" || ct == "24bit");
  if (options.noColour) {
    profile.colourMode = ColourMode::Monochrome;
  } else if ((traits & kTruecolor) || colortermTruecolor) {
    profile.colourMode = ColourMode::Truecolor;
  } else if (traits & kPalette256) {
    profile.colourMode = ColourMode::Palette256;
  }
  // A BBS terminal takes the sixteen colours the ANSI.SYS way.
  if (profile.cp437 && profile.colourMode != ColourMode::Monochrome) profile.colourMode = ColourMode::Ansi16;
  profile.linuxConsole = (traits & kLinuxConsole) && !profile.cp437;
  profile.ctermKeys = profile.cp437 && (traits & kCtermKeys);
  profile.erasesWithBackground = !(traits & kNoBce);
  return profile;
}

}  // namespace host::vt
