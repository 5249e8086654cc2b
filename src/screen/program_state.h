// The state the program's modules keep from call to call, put back as it
// is before start-up in one call. A module that keeps state joins where that
// state is defined, with a constant at file scope beside it:
//
//   const ProgramState::Joined kJoined(ResetThisModule);
//
// so that a reset is never left out of a list kept somewhere else. Every
// test fixture and fuzz target starts from ProgramState::ResetAll, so
// nothing carries over from one case to the next.
#pragma once

namespace ProgramState {

using ResetFunction = void (*)();

// Adds a reset to the ones ResetAll calls. The resets are independent of
// each other: they are called in the order the modules happened to join.
class Joined {
 public:
  explicit Joined(ResetFunction reset);
};

// Every module's state as it is before start-up.
void ResetAll();

}  // namespace ProgramState
