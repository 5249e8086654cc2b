// The program's start-up before the main flow, a fresh run-wide state and
// a scratch folder as the current directory, for tests of the flow.
#pragma once

#include <string>

#include "file_test_support.h"
#include "flow/run_state.h"
#include "pc/key_codes.h"
#include "program_fixture.h"

class FlowFixture : public ProgramFixture {
 protected:
  FlowFixture() {
    // The notice of the golden files under tests/golden/.
    Notice.BoardName = "The Ember Vault";
    Notice.BoardPhone = "+1 555-010-0142";
    Notice.GuestPassword = "WYV";
  }

  // Keys the menus and check lists of the flow take.
  void down(int times = 1) {
    for (int i = 0; i < times; ++i) host_.extended(pc::scan::kDown);
  }
  void space() { host_.key(pc::Char(' ')); }

  static std::string golden(const std::string& name) {
    return file_test::ReadBytes(std::string(JIXGEN_SOURCE_DIR) + "/tests/golden/" + name);
  }
  std::string fileBytes(const std::string& name) const {
    return file_test::ReadBytes(folder_.path() + "/" + name);
  }
  bool fileExists(const std::string& name) const {
    return std::filesystem::exists(folder_.path() + "/" + name);
  }

  file_test::ScratchFolder folder_;
};
