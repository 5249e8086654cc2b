#include "host/vt/colour_mode.h"

#include <gtest/gtest.h>

namespace host::terminal {
namespace {

TEST(ColourModeTest, ChosenFromTermAndColorterm) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourMode mode;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", ColourMode::Truecolor},
      {"xterm-kitty", "24bit", ColourMode::Truecolor},
      {"xterm-direct", nullptr, ColourMode::Truecolor},
      {"xterm-256color", nullptr, ColourMode::Palette256},
      {"tmux-256color", "truecolor", ColourMode::Truecolor},
      {"xterm", "", ColourMode::Ansi16},
      {"linux", nullptr, ColourMode::Ansi16},
      // GNU screen passes on its terminal's COLORTERM but shows no 24-bit colour.
      {"screen", "truecolor", ColourMode::Ansi16},
      {"screen-256color", "truecolor", ColourMode::Palette256},
      {"screen.xterm-256color", "24bit", ColourMode::Palette256},
      {"screen-direct", nullptr, ColourMode::Truecolor},
      {nullptr, nullptr, ColourMode::Ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detectColourMode(c.term, c.colorterm), c.mode)
        << (c.term ? c.term : "(no TERM)") << " with COLORTERM " << (c.colorterm ? c.colorterm : "unset");
  }
}

}  // namespace
}  // namespace host::terminal
