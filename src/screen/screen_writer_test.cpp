#include "screen/screen_writer.h"

#include <vector>

#include "program_fixture.h"
#include "screen/console.h"

namespace {

using ScreenWriterTest = ProgramFixture;

TEST_F(ScreenWriterTest, WriteAtWrapsIntoTheNextRowAndLeavesTheCursor) {
  Console::MoveCursor(5, 5);
  ScreenWriter::WriteAt(75, 3, 0x1F, "abcdefgh");
  EXPECT_EQ(row(3, 75, 80), "abcdef");
  EXPECT_EQ(row(4, 1, 2), "gh");
  EXPECT_EQ(attr(2, 4), 0x1F);
  EXPECT_EQ(ch(3, 4), ' ');
  EXPECT_EQ(Console::CursorColumn(), 5);
  EXPECT_EQ(Console::CursorRow(), 5);
}

TEST_F(ScreenWriterTest, WriteAtTakesAtMost80Characters) {
  std::string text(80, 'x');
  text += "yz";
  ScreenWriter::WriteAt(1, 2, 0x07, text);
  EXPECT_EQ(row(2), std::string(80, 'x'));
  EXPECT_EQ(ch(1, 3), ' ');
  ScreenWriter::WriteAt(1, 5, 0x4F, "");
  EXPECT_EQ(attr(1, 5), 0x07);
}

TEST_F(ScreenWriterTest, WriteAtCursorIsWhiteOnBlackAndMovesBehindTheText) {
  Console::SetTextAttr(0x1E);
  Console::MoveCursor(10, 7);
  ScreenWriter::WriteAtCursor(std::string(20, 'a'));
  EXPECT_EQ(Console::CursorColumn(), 30);
  EXPECT_EQ(Console::CursorRow(), 7);
  EXPECT_EQ(attr(10, 7), 0x0F);
  EXPECT_EQ(attr(29, 7), 0x0F);
  EXPECT_EQ(Console::TextAttr(), 0x1E);
  // Past column 80 the cursor cannot go, so it stays.
  Console::MoveCursor(70, 8);
  ScreenWriter::WriteAtCursor(std::string(20, 'b'));
  EXPECT_EQ(Console::CursorColumn(), 70);
  EXPECT_EQ(row(9, 1, 9), std::string(9, 'b'));
}

TEST_F(ScreenWriterTest, VgaInColourModeWritesB800WithoutWaiting) {
  EXPECT_EQ(ScreenWriter::VideoBase(), pc::kColourSegment);
  EXPECT_FALSE(ScreenWriter::SnowCheck());
  ScreenWriter::WriteAt(1, 1, 0x0F, "hi");
  EXPECT_EQ(machine_.statusReads(), 0u);
  EXPECT_EQ(machine_.peek(pc::kColourSegment, 0), 'h');
}

class EgaWriterTest : public ProgramFixture {
 protected:
  EgaWriterTest() : ProgramFixture(pc::Adapter::Ega) {}
};

TEST_F(EgaWriterTest, EgaIsFoundByItsInformationCall) { EXPECT_FALSE(ScreenWriter::SnowCheck()); }

class CgaWriterTest : public ProgramFixture {
 protected:
  CgaWriterTest() : ProgramFixture(pc::Adapter::Cga) {}
};

TEST_F(CgaWriterTest, CgaWaitsForARetraceBeforeEveryCellWithInterruptsBackOn) {
  EXPECT_EQ(ScreenWriter::VideoBase(), pc::kColourSegment);
  EXPECT_TRUE(ScreenWriter::SnowCheck());
  ScreenWriter::WriteAt(1, 1, 0x0F, "snow");
  EXPECT_GE(machine_.statusReads(), 4u);
  EXPECT_TRUE(machine_.interruptsEnabled());
  EXPECT_EQ(row(1, 1, 4), "snow");
}

// Over every phase of the beam, one cell's wait ends at the first read that
// shows a vertical retrace or, after a read outside blanking, at the first
// one inside it. The beam's reads are replayed on a second machine.
TEST_F(CgaWriterTest, RetraceWaitEndsAtTheFirstVerticalRetraceOrNewBlanking) {
  host::headless::HeadlessHost beamHost;
  pc::Machine beam(beamHost, pc::Adapter::Cga);
  std::vector<std::uint8_t> statuses(64);
  for (auto& status : statuses) status = beam.in(pc::kPortStatus);
  for (std::size_t phase = 0; phase < 64; ++phase) {
    SCOPED_TRACE(phase);
    while (machine_.statusReads() % 64 != phase) machine_.in(pc::kPortStatus);
    std::size_t first = machine_.statusReads();
    ScreenWriter::WriteAt(1, 1, 0x0F, "x");
    std::size_t last = machine_.statusReads() - 1;
    ASSERT_LT(last, first + 128);
    bool sawGap = false;
    for (std::size_t read = first; read < last; ++read) {
      std::uint8_t status = statuses[read % 64];
      EXPECT_FALSE(status & 0x08) << "read " << read - first;
      EXPECT_FALSE(sawGap && (status & 0x01)) << "read " << read - first;
      sawGap = sawGap || !(status & 0x01);
    }
    std::uint8_t ending = statuses[last % 64];
    EXPECT_TRUE((ending & 0x08) || (sawGap && (ending & 0x01)));
  }
}

class MonoWriterTest : public ProgramFixture {
 protected:
  MonoWriterTest() : ProgramFixture(pc::Adapter::Vga, 7) {}
};

TEST_F(MonoWriterTest, Mode7WritesB000AndNeverWaits) {
  EXPECT_EQ(ScreenWriter::VideoBase(), pc::kMonoSegment);
  EXPECT_FALSE(ScreenWriter::SnowCheck());
  ScreenWriter::WriteAt(3, 2, 0x70, "mono");
  EXPECT_EQ(machine_.peek(pc::kMonoSegment, pc::Frame::offset(3, 2)), 'm');
  EXPECT_EQ(machine_.peek(pc::kColourSegment, pc::Frame::offset(3, 2)), ' ');
  EXPECT_EQ(machine_.statusReads(), 0u);
  EXPECT_EQ(row(2, 3, 6), "mono");  // mode 7 shows the monochrome buffer
}

}  // namespace
