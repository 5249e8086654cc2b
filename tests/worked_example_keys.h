// The worked example typed key by key, for the tests that run the built
// program through a terminal of their own (a pseudo-terminal, a telnet
// caller): any T with type(text), key(bytes) and waitFor(text) -> bool.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "file_test_support.h"
#include "worked_example_lines.h"

namespace worked_example {

constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";

inline std::string Golden(const std::string& name) {
  return file_test::ReadBytes(std::string(JIXGEN_SOURCE_DIR) + "/tests/golden/" + name);
}

template <typename T>
void Repeat(T& terminal, const char* key, int times) {
  for (int i = 0; i < times; ++i) terminal.key(key);
}

// Title, initials, the details and hardware of the worked example;
// typeAlias types the alias and its Enter.
template <typename T>
void TypeUpToTheRoleMenu(T& terminal, const std::function<void()>& typeAlias = {}) {
  ASSERT_TRUE(terminal.waitFor("Application Generator v2.0 / Coded by Vorlen"));
  terminal.type("x");
  ASSERT_TRUE(terminal.waitFor("File will be created in current directory."));
  terminal.type("QX\r");
  if (typeAlias) {
    typeAlias();
  } else {
    terminal.type("Nightjar\r");
  }
  terminal.type("Pat Example\r5550100199\r5550100123\rSpringfield, ST\r");
  terminal.type("Kestrel\r\rDusty Attic (555)\r\r\r");
  ASSERT_TRUE(terminal.waitFor("Please choose your modem speed"));
  Repeat(terminal, kDown, 3);
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor("Please choose your computer type"));
  Repeat(terminal, kDown, 2);
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor("Please choose your graphics card"));
  terminal.key(kUp);
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor("Please choose your sound card"));
  terminal.key(kDown);
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor("Exit Generator"));
}

template <typename T>
void TypeAnsiArtist(T& terminal) {
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor("Hit Space Bar on what"));
  terminal.type(" ");
  Repeat(terminal, kDown, 2);
  terminal.type(" \r");
}

// From the role menu after the ANSi section: the Musician's, the notes and
// the closing screen.
template <typename T>
void TypeMusicianToTheEnd(T& terminal) {
  Repeat(terminal, kDown, 3);
  terminal.type("\r");  // Musician
  ASSERT_TRUE(terminal.waitFor("Hit Space Bar on what"));
  terminal.type(" ");
  terminal.key(kDown);
  terminal.type(" \r");
  Repeat(terminal, kDown, 4);
  terminal.type("\r");  // Exit Generator
  terminal.type("Samples on request.\r\r");
  terminal.type("q");  // leaves the closing screen
}

// The worked example in accessible mode (worked_example_lines.h): each
// answer typed as a line once its question is out. Any T with type(text) and
// waitForOutput(text, from), which waits until the output after from holds
// text and moves from past it.
template <typename T>
void AnswerLineByLine(T& terminal) {
  std::size_t from = 0;
  for (const LineAnswer& line : kLineAnswers) {
    ASSERT_TRUE(terminal.waitForOutput(line.question, from)) << "never asked \"" << line.question << "\"";
    terminal.type(std::string(line.answer) + "\r");
  }
}

// The header, the ANSi section and the empty line of its call.
inline std::string UpToTheAnsiSection() {
  const std::string golden = Golden("worked_example.APP");
  return golden.substr(0, golden.find("\r\nMusic Application to JiX"));
}

}  // namespace worked_example
