#include "screen/program_state.h"

#include <vector>

namespace ProgramState {
namespace {

// Made on first use: the modules join while the program's constants are
// made, in an order no one chooses.
std::vector<ResetFunction>& Resets() {
  static std::vector<ResetFunction> resets;
  return resets;
}

}  // namespace

Joined::Joined(ResetFunction reset) { Resets().push_back(reset); }

void ResetAll() {
  for (ResetFunction reset : Resets()) reset();
}

}  // namespace ProgramState
