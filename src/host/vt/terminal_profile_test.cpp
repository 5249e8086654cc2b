#include "host/vt/terminal_profile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace host::vt {

std::ostream& operator<<(std::ostream& out, const TerminalProfile& p) {
  return out << "{refusal '" << p.refusal << "', plainLines " << p.plainLines << ", "
             << colourModeName(p.colourMode) << ", cp437 " << p.cp437 << ", linuxConsole " << p.linuxConsole
             << ", ctermKeys " << p.ctermKeys << ", bce " << p.erasesWithBackground << "}";
}

namespace {

constexpr std::string_view kUnset = "TERM is not set, so the terminal's type is unknown";
constexpr std::string_view kDumb =
    "TERM is dumb: a terminal that can place the cursor and show colours is needed";

using M = ColourMode;

// A profile as the table below writes it.
TerminalProfile P(M mode, bool cp437 = false, bool linuxConsole = false, bool ctermKeys = false,
                  bool bce = true) {
  TerminalProfile p;
  p.colourMode = mode;
  p.cp437 = cp437;
  p.linuxConsole = linuxConsole;
  p.ctermKeys = ctermKeys;
  p.erasesWithBackground = bce;
  return p;
}

TerminalProfile Refused(std::string_view refusal, bool plainLines = true) {
  TerminalProfile p;
  p.refusal = refusal;
  p.plainLines = plainLines;
  return p;
}

ProfileOptions Plain() { return ProfileOptions{}; }

ProfileOptions NoColour() {
  ProfileOptions o;
  o.noColour = true;
  return o;
}

ProfileOptions Charset(bool cp437) {
  ProfileOptions o;
  o.cp437 = cp437;
  return o;
}

// As a door is opened: code page 437, on the board's pty.
ProfileOptions Door() {
  ProfileOptions o = Charset(true);
  o.door = true;
  return o;
}

ProfileOptions BoardLink(bool noColour) {
  ProfileOptions o;
  o.noColour = noColour;
  o.boardLink = true;
  return o;
}

TEST(TerminalProfileTest, EachTerminalTypeByTermAndColorterm) {
  struct Case {
    const char* term;
    const char* colorterm;
    ProfileOptions options;
    TerminalProfile profile;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", Plain(), P(M::Truecolor)},
      {"xterm-kitty", "24bit", Plain(), P(M::Truecolor)},
      {"xterm-direct", nullptr, Plain(), P(M::Truecolor)},
      {"xterm-256color", nullptr, Plain(), P(M::Palette256)},
      {"tmux-256color", "truecolor", Plain(), P(M::Truecolor)},
      {"xterm", "", Plain(), P(M::Ansi16)},
      {"ansi", nullptr, Plain(), P(M::Ansi16)},
      {"xterm-256color", "truecolor", NoColour(), P(M::Monochrome)},
      // The Linux console, also with a suffix (linux-16color).
      {"linux", nullptr, Plain(), P(M::Ansi16, false, true)},
      {"linux-16color", nullptr, NoColour(), P(M::Monochrome, false, true)},
      // GNU screen passes on its terminal's COLORTERM but shows no 24-bit
      // colour, and erases to the default background.
      {"screen", "truecolor", Plain(), P(M::Ansi16, false, false, false, false)},
      {"screen-256color", "truecolor", Plain(), P(M::Palette256, false, false, false, false)},
      {"screen.xterm-256color", "24bit", Plain(), P(M::Palette256, false, false, false, false)},
      {"screen-direct", nullptr, Plain(), P(M::Truecolor, false, false, false, false)},
      // The BBS world's terminals by the names their termcap entries carry:
      // code page 437 and the sixteen colours; SyncTERM types as CTerm.
      {"syncterm", "truecolor", Plain(), P(M::Ansi16, true, false, true)},
      {"syncterm-256color", nullptr, Plain(), P(M::Ansi16, true, false, true)},
      {"ansi-bbs", nullptr, Plain(), P(M::Ansi16, true)},
      {"pcansi", nullptr, Plain(), P(M::Ansi16, true)},
      {"pcansi-25", nullptr, NoColour(), P(M::Monochrome, true)},
      {"synctermx", nullptr, Plain(), P(M::Ansi16)},
      // The charset setting decides over TERM; the console in code page 437
      // is a BBS terminal, not the console.
      {"xterm-256color", nullptr, Charset(true), P(M::Ansi16, true)},
      {"linux", nullptr, Charset(true), P(M::Ansi16, true)},
      {"syncterm", nullptr, Charset(false), P(M::Ansi16)},
      {"synctermx", nullptr, Charset(true), P(M::Ansi16, true, false, true)},
      // No screen where TERM cannot place the cursor; a dumb variant is
      // drawn on if asked, but plain lines fit it.
      {nullptr, nullptr, Plain(), Refused(kUnset)},
      {"", "truecolor", Plain(), Refused(kUnset)},
      {"dumb", nullptr, Plain(), Refused(kDumb)},
      // Plain lines in place of the screen keep the charset asked for.
      {nullptr, nullptr, Charset(true),
       [] {
         TerminalProfile p = Refused(kUnset);
         p.cp437 = true;
         return p;
       }()},
      {"dumb-emacs",
       nullptr,
       {},
       [] {
         TerminalProfile p = P(M::Ansi16);
         p.plainLines = true;
         return p;
       }()},
      // A door's caller where the board left TERM unset or dumb: ansi-bbs.
      {nullptr, nullptr, Door(), P(M::Ansi16, true)},
      {"dumb", nullptr, Door(), P(M::Ansi16, true)},
      {"linux", nullptr, Door(), P(M::Ansi16, true)},
      // A board's caller on its socket: the environment is the board's.
      {"linux", "truecolor", BoardLink(true), P(M::Ansi16, true)},
      {nullptr, nullptr, BoardLink(false), P(M::Ansi16, true)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profileFor(c.term, c.colorterm, c.options), c.profile)
        << (c.term ? c.term : "(no TERM)") << " with COLORTERM " << (c.colorterm ? c.colorterm : "unset");
  }
}

}  // namespace
}  // namespace host::vt
