// A fresh emulated PC with a scripted host and the start-up the program
// does before its main flow, for tests of everything above pc/.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/headless/headless_host.h"
#include "pc/machine.h"
#include "screen/console.h"
#include "screen/program_state.h"
#include "screen/screen_writer.h"

class ProgramFixture : public ::testing::Test {
 protected:
  explicit ProgramFixture(pc::Adapter adapter = pc::Adapter::Vga, std::uint8_t mode = 3)
      : machine_(host_, adapter, mode), scope_(machine_) {
    ProgramState::ResetAll();
    Console::Init();
    ScreenWriter::Init();
  }

  // What the machine shows now (not only what was last presented).
  pc::Frame screen() const { return machine_.snapshot(); }
  std::string row(int r, int from = 1, int to = 80) const {
    return host::headless::rowText(screen(), r, from, to);
  }
  std::uint8_t attr(int column, int r) const { return screen().attrAt(column, r); }
  std::uint8_t ch(int column, int r) const { return screen().charAt(column, r); }
  std::string dump() const { return host::headless::screenDump(screen()); }

  host::headless::HeadlessHost host_;
  pc::Machine machine_;
  pc::MachineScope scope_;
};
