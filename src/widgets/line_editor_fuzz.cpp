// Arbitrary key streams through LineEditor, with the invariants of widget_invariants.h.
#include "widget_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace widget_invariants;
  return FuzzOne(data, size, LineEditorFinish(), RunLineEditors);
}
