#include "pc/printable.h"

#include <cstdio>

#include "pc/cp437.h"
#include "pc/text.h"

namespace pc {
namespace {

// Characters that are invisible or reorder what follows them on screen, so
// that a quoted text could show as something else than it is.
bool hidesOrReorders(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         c == 0xFEFF;
}

void appendHex(std::string& out, std::string_view bytes) {
  for (char byte : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(byte));
    out += hex;
  }
}

std::string escaped(std::string_view text, std::size_t limit) {
  constexpr std::string_view kCut = "...";
  std::string out;
  std::size_t fitsWithCut = 0;  // how much of out stays when it must be cut
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    std::size_t length = cp437::decodeUtf8(text, at, codePoint);
    if (length == 0) {
      appendHex(out, text.substr(at, 1));
      length = 1;
    } else if (codePoint == '\\') {
      out += "\\\\";
    } else if (isControl(codePoint) || hidesOrReorders(codePoint)) {
      appendHex(out, text.substr(at, length));
    } else {
      out += text.substr(at, length);
    }
    at += length;
    if (out.size() > limit) {
      out.resize(fitsWithCut);
      return out += kCut;
    }
    if (out.size() + kCut.size() <= limit) fitsWithCut = out.size();
  }
  return out;
}

}  // namespace

std::string printable(std::string_view text) { return escaped(text, kQuotedBytes); }

std::string printableLocation(std::string_view path) { return escaped(path, kLocationBytes); }

}  // namespace pc
