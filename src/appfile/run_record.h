// The `run` record in each delivered run folder: how the run went, for the
// group's tools (jixgen-inbox) and for scripts. UTF-8 "key = value" lines in
// a fixed order, one key a line; a value that is not known is left out, and
// readers ignore keys they do not know. docs/hosting.md lists every key.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/program_exit.h"

// How a run ended, as the record and the server log name it.
enum class RunEnd { Finished, Stopped, Idle, HangUp, TimeUp, FileError };

std::string_view RunEndName(RunEnd end);

// What the run's end says about how it ended; hungUp: the terminal was
// gone by then.
RunEnd RunEndOf(const pc::ProgramExit& end, bool hungUp);

// Where the applicant came from, as sshd puts it in SSH_CONNECTION
// ("client-address client-port server-address server-port"). Empty fields
// when the variable is unset or not of that form.
struct SshClient {
  std::string address;
  std::string port;
};
SshClient ParseSshConnection(const char* variable);
// The far end of a connected IPv4 or IPv6 socket (a door's telnet caller),
// an IPv4 caller on an IPv6 socket by its IPv4 address as sshd names it.
// Empty fields for any other descriptor.
SshClient SocketPeer(int fd);

struct RunRecord {
  static constexpr int kVersion = 1;

  std::string ref;  // the run folder's name
  RunEnd ended = RunEnd::Finished;
  int exitCode = 0;
  std::optional<int> errorCode;  // the DOS run-time error, with FileError only
  std::time_t started = 0;
  std::time_t endedAt = 0;
  std::string file;  // the application file's name
  std::optional<std::uint64_t> lines;
  std::optional<std::uint64_t> bytes;
  std::optional<int> sections;  // finished sections after the header
  SshClient client;
  std::string host;
  std::string term;
  std::string colourMode;
  // A door's caller, as the board's drop file names them.
  std::string doorHandle;
  std::optional<int> doorNode;
};

// The record's keys, in the order they are written: what readers of the
// record know.
std::span<const std::string_view> RunRecordKeys();
// Whether the key's value is a whole number (version, exit_code,
// client_port, door_node...), to be read as one.
bool RunRecordKeyIsNumber(std::string_view key);

// The time as the record and the log write it: 2026-12-25T04:30:00Z.
std::string IsoUtc(std::time_t at);

// The record's text. Values from outside (TERM, the host name, a door's
// handle) stay UTF-8; their control characters, bytes that are not UTF-8
// and a space at either end are escaped as \xHH, so that every value stays
// on its line and reads back as it was.
std::string FormatRunRecord(const RunRecord& record);
