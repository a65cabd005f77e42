#include "text/TextOps.h"

#include <cstddef>

namespace tessaly::text {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `pos`, or 1 when the byte there does not
// start one (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t Utf8CharLength(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  unsigned char secondMin = 0x80;
  unsigned char secondMax = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondMin = 0xA0;
    if (lead == 0xED) secondMax = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondMin = 0x90;
    if (lead == 0xF4) secondMax = 0x8F;
  } else {
    return 1;
  }
  if (text.size() - pos < length) return 1;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  if (second < secondMin || second > secondMax) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[pos + i]))) return 1;
  }
  return length;
}

// How far the scan advances from a candidate at `pos`: one whole character. Under the
// double-byte rule this may step past the end, which ends the scan.
std::size_t CharStep(std::string_view text, std::size_t pos, CodePage codePage) {
  if (codePage == CodePage::DoubleByte936) {
    return static_cast<unsigned char>(text[pos]) >= 0x80 ? 2 : 1;
  }
  return Utf8CharLength(text, pos);
}

bool MatchesAt(std::string_view text, std::size_t pos, std::string_view search) {
  return text.size() - pos >= search.size() && text.compare(pos, search.size(), search) == 0;
}

// Scans candidates from `from` on; returns the first (or, with `wantLast`, the last)
// match as a 0-based offset, or npos.
std::size_t ScanForMatch(std::string_view text, std::string_view search, std::size_t from,
                         bool wantLast, CodePage codePage) {
  std::size_t found = std::string_view::npos;
  for (std::size_t pos = from; pos < text.size() && text.size() - pos >= search.size();
       pos += CharStep(text, pos, codePage)) {
    if (MatchesAt(text, pos, search)) {
      found = pos;
      if (!wantLast) break;
    }
  }
  return found;
}

int ToPosition(std::size_t offset) {
  return offset == std::string_view::npos ? -1 : static_cast<int>(offset) + 1;
}

}  // namespace

int FindText(std::string_view text, std::string_view search, int start, CodePage codePage) {
  if (search.empty()) return text.empty() ? -1 : 1;
  if (start < 1) start = 1;
  const auto from = static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return -1;
  return ToPosition(ScanForMatch(text, search, from, false, codePage));
}

int FindTextFromEnd(std::string_view text, std::string_view search, CodePage codePage) {
  if (search.empty()) return text.empty() ? -1 : 1;
  return ToPosition(ScanForMatch(text, search, 0, true, codePage));
}

std::string ReplaceSubText(std::string_view text, std::string_view search,
                           std::string_view replacement, int start, int count,
                           CodePage codePage) {
  if (start < 1) start = 1;
  const auto from = static_cast<std::size_t>(start) - 1;
  if (text.empty() || search.empty() || from >= text.size() || count == 0) {
    return std::string(text);
  }
  std::string result(text.substr(0, from));
  std::size_t pos = from;
  while (count != 0 && text.size() - pos >= search.size()) {
    if (MatchesAt(text, pos, search)) {
      result += replacement;
      pos += search.size();
      if (count > 0) --count;
    } else {
      const std::size_t step = CharStep(text, pos, codePage);
      const std::size_t copied = step <= text.size() - pos ? step : text.size() - pos;
      result += text.substr(pos, copied);
      pos += copied;
    }
  }
  result += text.substr(pos);
  return result;
}

std::string RightPart(std::string_view text, int n) {
  if (n <= 0) return {};
  const auto wanted = static_cast<std::size_t>(n);
  if (wanted >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - wanted));
}

int TextLength(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace tessaly::text
