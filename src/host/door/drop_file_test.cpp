#include "host/door/drop_file.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_test_support.h"

namespace host::door {
namespace {

namespace fs = std::filesystem;

// The lines of a drop file, to be changed one at a time.
std::vector<std::string> door32() {
  return {"2", "7", "115200", "Synchronet 3.20", "42", "Pat Doe", "Q-Ball", "50", "37", "1", "3"};
}
std::vector<std::string> doorSys() {
  std::vector<std::string> lines(52, "");
  lines[0] = "COM0:";
  lines[3] = "4";
  lines[9] = "Pat Doe";
  lines[18] = "21";
  lines[19] = "GR";
  lines[35] = "Q-Ball";
  return lines;
}
std::string joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

TEST(DropFileTest, FileNameSaysTheFormatInAnyCase) {
  EXPECT_EQ(dropFormatOf("/bbs/node1/door32.sys"), DropFormat::Door32);
  EXPECT_EQ(dropFormatOf("DOOR32.SYS"), DropFormat::Door32);
  EXPECT_EQ(dropFormatOf("node2/Door.Sys"), DropFormat::DoorSys);
  EXPECT_EQ(dropFormatOf("door.sys.bak"), std::nullopt);
  EXPECT_EQ(dropFormatOf("door32.sys/"), std::nullopt);
  EXPECT_EQ(dropFormatOf("dorinfo1.def"), std::nullopt);
}

TEST(DropFileTest, WellFormedFilesGiveTheCallerAndTheConnection) {
  struct Case {
    const char* name;
    std::string text;
    DropFormat format;
    Comm comm;
    int handle;
    bool ansi;
    int minutes, node;
    const char* alias;
  };
  auto door32With = [](int line, std::string value) {
    auto lines = door32();
    lines[static_cast<std::size_t>(line - 1)] = std::move(value);
    return joined(lines);
  };
  auto doorSysWith = [](int line, std::string value) {
    auto lines = doorSys();
    lines[static_cast<std::size_t>(line - 1)] = std::move(value);
    return joined(lines);
  };
  std::vector<std::string> old = doorSys();
  old.resize(31);
  std::string lfNoLast = joined(door32(), "\n");
  lfNoLast.pop_back();
  const Case cases[] = {
      {"door32 telnet", joined(door32()), DropFormat::Door32, Comm::Telnet, 7, true, 37, 3, "Q-Ball"},
      {"door32 with LF ends, no last one", lfNoLast, DropFormat::Door32, Comm::Telnet, 7, true, 37, 3,
       "Q-Ball"},
      {"door32 local ignores the handle", door32With(1, "0"), DropFormat::Door32, Comm::Local, -1, true, 37,
       3, "Q-Ball"},
      {"door32 serial", door32With(1, "1"), DropFormat::Door32, Comm::Serial, 7, true, 37, 3, "Q-Ball"},
      {"door32 ASCII caller", door32With(10, "0"), DropFormat::Door32, Comm::Telnet, 7, false, 37, 3,
       "Q-Ball"},
      {"door32 RIP caller takes ANSI", door32With(10, "3"), DropFormat::Door32, Comm::Telnet, 7, true, 37, 3,
       "Q-Ball"},
      {"door32 without a handle uses the real name", door32With(7, ""), DropFormat::Door32, Comm::Telnet, 7,
       true, 37, 3, "Pat Doe"},
      {"door32 code page 437 handle", door32With(7, "J\x94rg\x1b[2J"), DropFormat::Door32, Comm::Telnet, 7,
       true, 37, 3, "J\u00f6rg[2J"},
      {"door32 UTF-8 handle", door32With(7, "J\u00f6rg"), DropFormat::Door32, Comm::Telnet, 7, true, 37, 3,
       "J\u00f6rg"},
      {"door32 padded numbers", door32With(9, " 37  "), DropFormat::Door32, Comm::Telnet, 7, true, 37, 3,
       "Q-Ball"},
      {"door32 no minutes left", door32With(9, "0"), DropFormat::Door32, Comm::Telnet, 7, true, 0, 3,
       "Q-Ball"},
      {"door32 lines beyond the eleventh", joined(door32()) + "extra\r\n", DropFormat::Door32, Comm::Telnet,
       7, true, 37, 3, "Q-Ball"},
      {"door.sys 52 lines", joined(doorSys()), DropFormat::DoorSys, Comm::Local, -1, true, 21, 4, "Q-Ball"},
      {"door.sys COM1 is standard I/O too", doorSysWith(1, "COM1:"), DropFormat::DoorSys, Comm::Serial, -1,
       true, 21, 4, "Q-Ball"},
      {"door.sys lower case, no colon", doorSysWith(1, "com0"), DropFormat::DoorSys, Comm::Local, -1, true,
       21, 4, "Q-Ball"},
      {"door.sys non-graphics caller", doorSysWith(20, "NG"), DropFormat::DoorSys, Comm::Local, -1, false, 21,
       4, "Q-Ball"},
      {"door.sys 31 lines: the full name", joined(old), DropFormat::DoorSys, Comm::Local, -1, true, 21, 4,
       "Pat Doe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFileResult r = parseDropFile(c.text, c.format, "drop");
    ASSERT_TRUE(r.drop) << r.fault;
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.drop->format, c.format);
    EXPECT_EQ(r.drop->comm, c.comm);
    EXPECT_EQ(r.drop->handle, c.handle);
    EXPECT_EQ(r.drop->ansi, c.ansi);
    EXPECT_EQ(r.drop->minutesLeft, c.minutes);
    EXPECT_EQ(r.drop->node, c.node);
    EXPECT_EQ(r.drop->alias, c.alias);
  }
}

TEST(DropFileTest, DamagedFilesNameTheLineAndWhatIsWrong) {
  struct Case {
    DropFormat format;
    int line;  // 0: the file is cut after so many lines instead
    std::string value;
    std::string fault;
  };
  const Case cases[] = {
      {DropFormat::Door32, 0, "0", "d:1: the file is empty; a DOOR32.SYS has 11 lines"},
      {DropFormat::Door32, 0, "10", "d:11: the file ends after line 10; a DOOR32.SYS has 11 lines"},
      {DropFormat::DoorSys, 0, "30", "d:31: the file ends after line 30; a DOOR.SYS has 31 or 52 lines"},
      {DropFormat::Door32, 1, "3", "d:1: comm type '3' is not 0 (local), 1 (serial) or 2 (telnet)"},
      {DropFormat::Door32, 1, "", "d:1: comm type '' is not 0 (local), 1 (serial) or 2 (telnet)"},
      {DropFormat::Door32, 2, "-2", "d:2: comm handle '-2' is not the number of an open descriptor"},
      {DropFormat::Door32, 2, "7x", "d:2: comm handle '7x' is not the number of an open descriptor"},
      {DropFormat::Door32, 9, "99999999", "d:9: minutes left '99999999' is not a number from 0 to 999999"},
      {DropFormat::Door32, 10, "5",
       "d:10: emulation '5' is not 0 (ASCII), 1 (ANSI), 2 (Avatar), 3 (RIP) or 4 (Max Graphics)"},
      {DropFormat::Door32, 11, "one", "d:11: node 'one' is not a number from 0 to 65535"},
      {DropFormat::Door32, 9, "\x1b[2J", "d:9: minutes left '\\x1b[2J' is not a number from 0 to 999999"},
      {DropFormat::DoorSys, 1, "LPT1:", "d:1: comm port 'LPT1:' is not COM0: to COM255:"},
      {DropFormat::DoorSys, 1, "COM:", "d:1: comm port 'COM:' is not COM0: to COM255:"},
      {DropFormat::DoorSys, 4, "", "d:4: node '' is not a number from 0 to 65535"},
      {DropFormat::DoorSys, 19, "lots", "d:19: minutes left 'lots' is not a number from 0 to 999999"},
      {DropFormat::DoorSys, 20, "RIP", "d:20: graphics mode 'RIP' is not GR, NG or 7E"},
  };
  for (const Case& c : cases) {
    auto lines = c.format == DropFormat::Door32 ? door32() : doorSys();
    if (c.line == 0) {
      lines.resize(std::stoul(c.value));
    } else {
      lines[static_cast<std::size_t>(c.line - 1)] = c.value;
    }
    SCOPED_TRACE(c.fault);
    DropFileResult r = parseDropFile(joined(lines), c.format, "d");
    EXPECT_FALSE(r.drop);
    EXPECT_EQ(r.fault, c.fault);
  }
}

TEST(DropFileTest, ReadingNamesTheFileWhenItCannotBeUsed) {
  file_test::ScratchFolder dir;
  EXPECT_EQ(readDropFile(dir.path() + "/door32.sys").fault,
            dir.path() + "/door32.sys: cannot read it: No such file or directory");
  file_test::WriteBytes(dir.path() + "/dropfile.txt", joined(door32()));
  EXPECT_EQ(readDropFile(dir.path() + "/dropfile.txt").fault,
            dir.path() + "/dropfile.txt: a drop file is named DOOR32.SYS or DOOR.SYS (in any case)");
  file_test::WriteBytes(dir.path() + "/DOOR.SYS", joined(doorSys()));
  DropFileResult r = readDropFile(dir.path() + "/DOOR.SYS");
  ASSERT_TRUE(r.drop) << r.fault;
  EXPECT_EQ(r.drop->format, DropFormat::DoorSys);
  file_test::WriteBytes(dir.path() + "/door32.sys", std::string(100 * 1024, '1'));
  EXPECT_EQ(readDropFile(dir.path() + "/door32.sys").fault,
            dir.path() + "/door32.sys: too large for a drop file");
  // A FIFO nobody writes to would hold an open for ever; a folder is no file.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() + "/folder");
  fs::create_directory(dir.path() + "/folder/DOOR.SYS");
  ASSERT_EQ(::rename((dir.path() + "/fifo").c_str(), (dir.path() + "/door32.sys").c_str()), 0);
  EXPECT_EQ(readDropFile(dir.path() + "/door32.sys").fault, dir.path() + "/door32.sys: not a regular file");
  EXPECT_EQ(readDropFile(dir.path() + "/folder/DOOR.SYS").fault,
            dir.path() + "/folder/DOOR.SYS: not a regular file");
}

TEST(DropFileTest, TheHandleMustBeTheKindOfConnectionTheFileSays) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  DropFile telnet;
  telnet.comm = Comm::Telnet;
  telnet.handle = pair[0];
  EXPECT_EQ(checkLink(telnet, "door32.sys"), "");
  telnet.handle = pipeEnds[0];
  EXPECT_EQ(checkLink(telnet, "door32.sys"),
            "door32.sys:2: comm handle " + std::to_string(pipeEnds[0]) + " is not an open stream socket");
  DropFile serial;
  serial.comm = Comm::Serial;
  serial.handle = pair[1];
  EXPECT_EQ(checkLink(serial, "door32.sys"),
            "door32.sys:2: comm handle " + std::to_string(pair[1]) + " is not an open serial port");
  for (int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1]}) close(fd);
  telnet.handle = pair[0];
  EXPECT_EQ(checkLink(telnet, "door32.sys"),
            "door32.sys:2: comm handle " + std::to_string(pair[0]) + " is not an open descriptor");
  DropFile local;
  EXPECT_EQ(checkLink(local, "door32.sys"), "");
  // -1, or a handle that names nothing: the board runs its doors on
  // standard I/O (DOOR.SYS never names a handle).
  EXPECT_TRUE(namesNoDescriptor(telnet));
  telnet.handle = -1;
  EXPECT_TRUE(namesNoDescriptor(telnet));
  EXPECT_FALSE(namesNoDescriptor(local));
  DropFile doorSys;
  doorSys.format = DropFormat::DoorSys;
  doorSys.comm = Comm::Serial;
  EXPECT_FALSE(namesNoDescriptor(doorSys));
  EXPECT_EQ(checkLink(doorSys, "DOOR.SYS"), "");
}

// A socket with no caller at its end: one the board listens on, or one
// never connected.
TEST(DropFileTest, ATelnetHandleMustHaveACallerAtItsEnd) {
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  DropFile telnet;
  telnet.comm = Comm::Telnet;
  telnet.handle = listening;
  EXPECT_EQ(checkLink(telnet, "d"), "d:2: comm handle " + std::to_string(listening) +
                                        " is a listening socket, not a caller's connection");
  telnet.handle = unconnected;
  EXPECT_EQ(checkLink(telnet, "d"),
            "d:2: comm handle " + std::to_string(unconnected) + " is a socket with no caller connected");
  close(listening);
  close(unconnected);
}

}  // namespace
}  // namespace host::door
