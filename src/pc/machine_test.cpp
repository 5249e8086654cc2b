#include "pc/machine.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/headless/headless_host.h"

namespace {

TEST(Machine, StartsAsAVgaInMode3WithTheEgaPaletteAndABlankScreen) {
  host::headless::HeadlessHost host;
  pc::Machine m(host);
  EXPECT_EQ(m.videoMode(), 3);
  EXPECT_EQ(m.peek(pc::kColourSegment, 0), ' ');
  EXPECT_EQ(m.peek(pc::kColourSegment, 3999), 0x07);
  EXPECT_EQ(m.cursorColumn(), 1);
  EXPECT_EQ(m.cursorRow(), 1);
  // Text colours through the attribute palette: brown at 14h, bright ones at 38h-3Fh.
  struct {
    int colour;
    pc::Rgb6 rgb;
  } cases[] = {{0, {0, 0, 0}},    {1, {0, 0, 42}},    {6, {42, 21, 0}},   {7, {42, 42, 42}},
               {8, {21, 21, 21}}, {12, {63, 21, 21}}, {14, {63, 63, 21}}, {15, {63, 63, 63}}};
  for (const auto& c : cases) {
    EXPECT_EQ(m.snapshot().colour(c.colour), c.rgb) << "colour " << c.colour;
  }
  EXPECT_EQ(m.attributePalette(6), 0x14);
  EXPECT_EQ(m.attributePalette(8), 0x38);
}

TEST(Machine, DacPortsAutoIncrementAndKeepSixBits) {
  host::headless::HeadlessHost host;
  pc::Machine m(host);
  m.out(pc::kPortDacWriteIndex, 10);
  for (std::uint8_t v : {1, 2, 3, 0xFF, 5, 6}) m.out(pc::kPortDacData, v);
  EXPECT_EQ(m.dacEntry(10), (pc::Rgb6{1, 2, 3}));
  EXPECT_EQ(m.dacEntry(11), (pc::Rgb6{63, 5, 6}));
  m.out(pc::kPortDacReadIndex, 11);
  EXPECT_EQ(m.in(pc::kPortDacData), 63);
  EXPECT_EQ(m.in(pc::kPortDacData), 5);
  EXPECT_EQ(m.in(pc::kPortDacData), 6);
  EXPECT_EQ(m.in(pc::kPortDacData), 42);  // entry 12 follows: red of the EGA colour 0Ch
  // Entry 255 wraps to 0.
  m.out(pc::kPortDacWriteIndex, 255);
  for (std::uint8_t v : {9, 9, 9, 7, 7, 7}) m.out(pc::kPortDacData, v);
  EXPECT_EQ(m.dacEntry(0), (pc::Rgb6{7, 7, 7}));
}

TEST(Machine, OnlyWhatMakesADifferenceIsAChange) {
  host::headless::HeadlessHost host;
  pc::Machine m(host);
  auto changesOf = [&m](const std::function<void()>& act) {
    std::uint64_t before = m.changeCount();
    act();
    return m.changeCount() - before;
  };
  pc::Regs shape;
  shape.setAh(0x01);
  shape.cx = 0x0607;
  m.out(pc::kPortDacWriteIndex, 1);
  pc::Rgb6 blue = m.dacEntry(1);
  struct {
    const char* what;
    std::function<void()> act;
    std::uint64_t changes;
  } cases[] = {
      {"a cell as it is", [&] { m.poke(pc::kColourSegment, 0, ' '); }, 0},
      {"a new glyph", [&] { m.poke(pc::kColourSegment, 0, 'A'); }, 1},
      {"the cursor where it is", [&] { m.setCursor(m.cursorColumn(), m.cursorRow()); }, 0},
      {"the cursor moved", [&] { m.setCursor(5, 5); }, 1},
      {"the cursor shape it has", [&] { m.int10(shape); }, 0},
      {"a DAC entry as it is: a fade step all the same",
       [&] {
         m.out(pc::kPortDacWriteIndex, 1);
         for (std::uint8_t v : {blue.r, blue.g, blue.b}) m.out(pc::kPortDacData, v);
       },
       1},
  };
  for (const auto& c : cases) EXPECT_EQ(changesOf(c.act), c.changes) << c.what;
}

TEST(Machine, AKeptSnapshotFollowsEveryChangeOfEveryMachine) {
  host::headless::HeadlessHost host;
  pc::Frame kept;
  pc::Machine::Seen seen;
  auto same = [](const pc::Frame& a, const pc::Frame& b) {
    return a.cells == b.cells && a.dac == b.dac && a.attributePalette == b.attributePalette &&
           a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow && a.cursorStart == b.cursorStart &&
           a.cursorEnd == b.cursorEnd;
  };
  auto dacWrite = [](pc::Machine& m, int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    m.out(pc::kPortDacWriteIndex, static_cast<std::uint8_t>(index));
    m.out(pc::kPortDacData, r), m.out(pc::kPortDacData, g), m.out(pc::kPortDacData, b);
  };
  for (int run = 0; run < 2; ++run) {  // a second machine, perhaps where the first was
    pc::Machine m(host);
    EXPECT_TRUE(m.snapshotInto(kept, seen));
    EXPECT_TRUE(same(kept, m.snapshot()));
    // Whether the kept frame shows anything new after each step, and that
    // it shows what the machine does.
    const struct {
      const char* what;
      std::function<void()> act;
      bool shows;
    } steps[] = {
        {"nothing", [] {}, false},
        {"a cell", [&] { m.poke(pc::kColourSegment, 10, static_cast<std::uint8_t>('a' + run)); }, true},
        {"the cursor", [&] { m.setCursor(3, 4); }, true},
        {"the cursor away and back", [&] { m.setCursor(9, 9), m.setCursor(3, 4); }, false},
        {"the cursor hidden and shown",
         [&] {
           pc::Regs r;
           r.ax = 0x0100, r.cx = 0x2007;
           m.int10(r);
           r.cx = 0x0607;
           m.int10(r);
         },
         false},
        {"a DAC entry", [&] { dacWrite(m, 1, 10, 20, 30); }, true},
        // A fade step shows even when it writes what is there.
        {"a DAC entry as it is", [&] { dacWrite(m, 1, 10, 20, 30); }, true},
        {"a new video mode",
         [&] {
           pc::Regs r;
           r.ax = 0x0003;
           m.int10(r);
         },
         true},
    };
    for (const auto& step : steps) {
      step.act();
      EXPECT_EQ(m.snapshotInto(kept, seen), step.shows) << step.what;
      EXPECT_TRUE(same(kept, m.snapshot())) << step.what;
    }
  }
}

TEST(Machine, StatusPortRetraceBitsKeepChanging) {
  host::headless::HeadlessHost host;
  pc::Machine m(host);
  bool sawClear = false, sawHorizontal = false, sawVertical = false;
  for (int i = 0; i < 200; ++i) {
    std::uint8_t s = m.in(pc::kPortStatus);
    sawClear |= (s & 0x09) == 0;
    sawHorizontal |= (s & 0x09) == 0x01;
    sawVertical |= (s & 0x08) != 0;
  }
  EXPECT_TRUE(sawClear && sawHorizontal && sawVertical);
}

TEST(Machine, VideoBiosAnswersByAdapter) {
  host::headless::HeadlessHost host;
  struct {
    pc::Adapter adapter;
    bool stateSize, addressing, egaInfo;
  } cases[] = {{pc::Adapter::Vga, true, true, true},
               {pc::Adapter::Ega, false, false, true},
               {pc::Adapter::Cga, false, false, false}};
  for (const auto& c : cases) {
    pc::Machine m(host, c.adapter);
    pc::Regs r;
    r.ax = 0x1C00;
    r.cx = 7;
    EXPECT_EQ(m.int10(r).al() == 0x1C, c.stateSize);
    r = {};
    r.ax = 0x1200;
    r.bx = 0x32;
    EXPECT_EQ(m.int10(r).al() == 0x12, c.addressing);
    r = {};
    r.ax = 0x1200;
    r.bx = 0x10;
    r.cx = 0xFFFF;
    EXPECT_EQ(m.int10(r).cx != 0xFFFF, c.egaInfo);
  }
  pc::Machine mono(host, pc::Adapter::Vga, 7);
  pc::Regs r;
  r.setAh(0x0F);
  EXPECT_EQ(mono.int10(r).al(), 7);
  r = {};
  r.setAh(0x01);
  r.cx = 0x2020;
  mono.int10(r);
  EXPECT_TRUE(mono.snapshot().cursorHidden());
}

TEST(Machine, DosBreakCheckSwitch) {
  host::headless::HeadlessHost host;
  pc::Machine m(host);
  pc::Regs r;
  r.ax = 0x3301;
  r.dx = 0;
  m.int21(r);
  EXPECT_FALSE(m.dosBreakCheck());
  r.ax = 0x3300;
  EXPECT_EQ(m.int21(r).dl(), 0);
}

}  // namespace
