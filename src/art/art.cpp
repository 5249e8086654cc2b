#include "art/art.h"

namespace art {

std::string_view HeaderLogoLine(int line) {
  return {reinterpret_cast<const char*>(HeaderLogoBytes.data()) + (line - 1) * kHeaderLogoWidth,
          static_cast<std::size_t>(kHeaderLogoWidth)};
}

}  // namespace art
