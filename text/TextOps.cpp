/*
 * Finds and replaces text by comparing bytes while moving through it one character at a time. The
 * public functions turn a 1-based start into an offset, let FirstCandidate settle where scanning
 * may begin, and test each candidate with MatchesAt; the finders turn the offset back with
 * ToPosition. CharLengthAt supplies every step over unmatched text, so the code page decides where
 * a match can start.
 */
#include "text/TextOps.h"

#include <cstddef>

#include "text/CharLength.h"

namespace tessaly::text {
namespace {

// `pos` must not exceed the text's size, or the unsigned subtraction would wrap.
bool MatchesAt(std::string_view text, std::size_t pos, std::string_view search) {
  return text.size() - pos >= search.size() && text.compare(pos, search.size(), search) == 0;
}

// Scans candidates from `from` on; returns the first (or, with `wantLast`, the last)
// match as a 0-based offset, or npos.
std::size_t ScanForMatch(std::string_view text, std::string_view search, std::size_t from,
                         bool wantLast, CodePage codePage) {
  std::size_t found = std::string_view::npos;
  // Testing `pos` against the size first keeps the subtraction from wrapping if a step leads past
  // the end.
  for (std::size_t pos = from; pos < text.size() && text.size() - pos >= search.size();
       pos += CharLengthAt(text, pos, codePage)) {
    if (MatchesAt(text, pos, search)) {
      // With `wantLast` later matches overwrite earlier ones. The scan moves on by a character,
      // not by a match, so "aa" in "aaa" is last found at offset 1.
      found = pos;
      if (!wantLast) break;
    }
  }
  return found;
}

// The first candidate at or after `from`: under UTF-8 the first character that begins
// there or later, so that no match starts inside one; under the double-byte rule the byte
// given, whatever it is.
std::size_t FirstCandidate(std::string_view text, std::size_t from, CodePage codePage) {
  // UTF-8 is walked from the start of the text to find the character borders: with a two-byte
  // character first and `from` 1, the result is 2.
  if (codePage != CodePage::Utf8) return from;
  std::size_t pos = 0;
  while (pos < from) pos += CharLengthAt(text, pos, codePage);
  return pos;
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
  return ToPosition(
      ScanForMatch(text, search, FirstCandidate(text, from, codePage), false, codePage));
}

int FindTextFromEnd(std::string_view text, std::string_view search, CodePage codePage) {
  if (search.empty()) return text.empty() ? -1 : 1;
  return ToPosition(ScanForMatch(text, search, 0, true, codePage));
}

std::string ReplaceSubText(std::string_view text, std::string_view search,
                           std::string_view replacement, int start, int count, CodePage codePage) {
  if (start < 1) start = 1;
  const auto from = static_cast<std::size_t>(start) - 1;
  // An empty `search` has to leave here: it would match without moving `pos`, and with a negative
  // count the loop below would not end.
  if (text.empty() || search.empty() || from >= text.size() || count == 0) {
    return std::string(text);
  }
  std::size_t pos = FirstCandidate(text, from, codePage);
  std::string result(text.substr(0, pos));
  // A negative count is neither 0 nor ever lowered, so only the text's end stops the loop.
  while (count != 0 && text.size() - pos >= search.size()) {
    if (MatchesAt(text, pos, search)) {
      result += replacement;
      pos += search.size();
      if (count > 0) --count;
    } else {
      const std::size_t step = CharLengthAt(text, pos, codePage);
      // Cut to what is left, so that `pos` stays within the text and the loop's subtraction
      // remains valid.
      const std::size_t copied = step <= text.size() - pos ? step : text.size() - pos;
      result += text.substr(pos, copied);
      pos += copied;
    }
  }
  // The rest that is too short for a match, or that follows the last replacement allowed.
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
