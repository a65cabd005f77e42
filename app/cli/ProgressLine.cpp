#include "app/cli/ProgressLine.h"

#include <vector>

#include "text/Utf8.h"

namespace tessaly::cli {
namespace {

// One character of the path as shown: its bytes and its width in columns.
struct Shown {
  std::string text;
  int width;
};

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// The path split into shown characters; a byte that starts no valid UTF-8 sequence, and
// every control character, shows as '?'.
std::vector<Shown> ShownCharacters(std::string_view path) {
  std::vector<Shown> shown;
  while (!path.empty()) {
    const auto decoded = text::DecodeUtf8(path);
    const char32_t code = decoded ? decoded->code : 0;
    if (!decoded || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      shown.push_back({"?", 1});
    } else {
      shown.push_back({std::string(path.substr(0, decoded->length)), IsWide(code) ? 2 : 1});
    }
    path.remove_prefix(decoded ? decoded->length : 1);
  }
  return shown;
}

}  // namespace

std::string FitProgressLine(std::size_t done, std::size_t total, std::string_view path,
                            int columns) {
  const std::string prefix = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
  // Room for the path: the row less the prefix, less the last column.
  const int room = columns - static_cast<int>(prefix.size()) - 1;
  if (room <= 0) return prefix.substr(0, columns > 1 ? static_cast<std::size_t>(columns - 1) : 0);
  const std::vector<Shown> shown = ShownCharacters(path);
  int width = 0;
  for (const Shown& c : shown) width += c.width;
  std::size_t first = 0;
  if (width > room) {
    width += 1;  // the "…"
    while (first < shown.size() && width > room) width -= shown[first++].width;
  }
  std::string line = prefix + (first > 0 ? "…" : "");
  for (std::size_t k = first; k < shown.size(); ++k) line += shown[k].text;
  return line;
}

}  // namespace tessaly::cli
