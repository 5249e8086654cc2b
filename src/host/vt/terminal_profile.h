// What jixgen knows about each type of terminal, by the name TERM gives it
// (and COLORTERM): one table, so that a new type is a row and its test.
#pragma once

#include <optional>
#include <string_view>

#include "host/vt/colour_mode.h"

namespace host::vt {

struct ProfileOptions {
  bool noColour = false;      // NO_COLOR asks for no colour
  std::optional<bool> cp437;  // the charset setting; unset: TERM decides
  // A door's caller on the board's pty or standard I/O: a TERM the board
  // left unset or dumb names nothing but a BBS terminal, as ansi-bbs does.
  bool door = false;
  // A board's caller on its socket or stream: the environment is the
  // board's, so TERM says nothing; a BBS terminal.
  bool boardLink = false;
};

struct TerminalProfile {
  // Why no screen can be drawn (TERM unset, or dumb); empty when it can.
  std::string_view refusal;
  // Plain lines fit it better than a screen (TERM unset or dumb of any
  // kind): accessible mode unless asked otherwise.
  bool plainLines = false;
  ColourMode colourMode = ColourMode::Ansi16;
  // Code page 437 glyphs and input, the colours the ANSI.SYS way: a BBS
  // terminal (SyncTERM, ansi-bbs, pcansi).
  bool cp437 = false;
  // The Linux console: its own palette and cursor sequences; it is not
  // asked for its colours (it would print the question).
  bool linuxConsole = false;
  // CTerm's keys from the start (DEL as Del): SyncTERM named by TERM.
  bool ctermKeys = false;
  // Erasing fills with the background set (bce); GNU screen erases to the
  // default background.
  bool erasesWithBackground = true;
  friend bool operator==(const TerminalProfile&, const TerminalProfile&) = default;
};

TerminalProfile profileFor(const char* term, const char* colorterm, const ProfileOptions& options);

}  // namespace host::vt
