// Key lists for tables of keystroke cases: T("ab\r") types, X(scan) is an
// extended key, and lists join with +.
#pragma once

#include <string_view>
#include <vector>

#include "pc/key_codes.h"

using Keys = std::vector<pc::Key>;

inline Keys operator+(Keys left, const Keys& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}
inline Keys T(std::string_view typed) {
  Keys keys;
  for (char c : typed) keys.push_back(pc::Char(static_cast<std::uint8_t>(c)));
  return keys;
}
inline Keys X(std::uint8_t scan) { return {pc::Extended(scan)}; }
inline Keys Times(int n, const Keys& keys) {
  Keys out;
  for (int i = 0; i < n; ++i) out = out + keys;
  return out;
}
