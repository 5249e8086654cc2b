#include "inbox/run_fields.h"

#include <gtest/gtest.h>

#include "appfile/run_record.h"

namespace {

TEST(RunFields, ReadsKnownKeysAndSkipsTheRest) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> values;
    std::size_t faultLine;
  } cases[] = {
      {"version = 1\nended = hang-up\nexit_code = 255\n",
       {{"version", "1"}, {"ended", "hang-up"}, {"exit_code", "255"}},
       0},
      {"ended=finished\r\nlater_key = x\n\n# a remark\nhost =  board  \n",
       {{"ended", "finished"}, {"host", "board"}},
       0},
      {"term = a = b\nterm = again", {{"term", "a = b"}}, 0},  // the first value of a key holds
      {"version = 1\nno equals\nended = stopped\nnor here\n", {{"version", "1"}, {"ended", "stopped"}}, 2},
      {"", {}, 0},
      // A number's key with anything else: the fault, and no value.
      {"version = 1\ndoor_node = 3x\nclient_port = \\x35\nlines = 97\n",
       {{"version", "1"}, {"lines", "97"}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunFieldsResult read = ReadRunFields(c.text);
    EXPECT_EQ(read.record.values, c.values);
    EXPECT_EQ(read.faultLine, c.faultLine);
  }
}

// What the delivery writes is read back whole: every key it writes is one
// this reader knows.
TEST(RunFields, ReadsEveryKeyTheDeliveryWrites) {
  RunRecord record;
  record.ref = "20261225T043000Z.h1234.boardhost";
  record.ended = RunEnd::FileError;
  record.exitCode = 5;
  record.errorCode = 5;
  record.started = 1798173000;
  record.endedAt = 1798173672;
  record.file = "QX-JIX.APP";
  record.lines = 97;
  record.bytes = 4321;
  record.sections = 2;
  record.client = {"203.0.113.5", "50022"};
  record.host = "boardhost";
  record.colourMode = "truecolor";
  record.doorHandle = "J\u00FCrgen \"Sm\u00F8rrebr\u00F8d\" \u5F20";
  record.doorNode = 3;
  record.term = "xterm\x1b]0;\\x41\xff ";
  std::string text = FormatRunRecord(record);
  RunFieldsResult read = ReadRunFields(text);
  EXPECT_EQ(read.faultLine, 0u);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(read.record.values.size(), lines) << text;
  // The record's table says which keys are numbers, and the writer writes those as digits.
  for (const auto& [key, value] : read.record.values) {
    EXPECT_EQ(RunRecordKeyIsNumber(key), WholeNumber(value).has_value()) << key << " = " << value;
  }
  EXPECT_EQ(read.record.get("started"), "2026-12-25T04:30:00Z");
  EXPECT_EQ(read.record.get("error_code"), "5");
  EXPECT_EQ(read.record.get("door_handle"), "J\u00FCrgen \"Sm\u00F8rrebr\u00F8d\" \u5F20");
  EXPECT_EQ(read.record.get("term"), "xterm\x1b]0;\\x41\xff ") << "escapes undone, bytes as they were";
  EXPECT_NE(text.find("door_handle = J\u00FCrgen"), std::string::npos) << text;
}

TEST(RunFields, EscapesAreUndone) {
  struct Case {
    const char* value;
    std::string read;
  } cases[] = {
      {"a\\x09b\\x7F", "a\tb\x7f"},
      {"\\xc3\\xbc \u00FC", "\u00FC \u00FC"},
      {"one\\\\two", "one\\two"},
      {"\\\\x41", "\\x41"},  // an escaped backslash before "x41"
      // Not an escape: kept as it stands.
      {"\\xg1 \\q \\x4", "\\xg1 \\q \\x4"},
      {"end\\", "end\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RunFieldsResult read = ReadRunFields(std::string("host = ") + c.value + "\n");
    EXPECT_EQ(read.record.get("host"), c.read);
  }
}

}  // namespace
