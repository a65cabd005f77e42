#pragma once
// Byte-wise text operations that step over whole characters of the code page, so that no
// match ever starts inside a character. Lengths and positions count bytes, positions are
// 1-based, and -1 means no occurrence. Matching is case-sensitive.

#include <string>
#include <string_view>

namespace tessaly::text {

enum class CodePage {
  Utf8,           // what the program uses; an invalid byte counts as one character
  DoubleByte936,  // a byte of 0x80 or more starts a two-byte character
};

// Position of the first occurrence of `search` at or after `start` (below 1 counts as 1),
// or -1. An empty `search` gives 1 for a non-empty text, else -1. Under UTF-8 a start
// inside a character moves on to the next one; under the double-byte rule the byte at
// `start` is a candidate whatever it is (as with ReplaceSubText's start).
int FindText(std::string_view text, std::string_view search, int start = 1,
             CodePage codePage = CodePage::Utf8);
// Position of the last occurrence (it may overlap an earlier one), or -1.
int FindTextFromEnd(std::string_view text, std::string_view search,
                    CodePage codePage = CodePage::Utf8);
// Replaces non-overlapping occurrences from `start` on, left to right, at most `count`
// times (a negative count: no limit); the replacement is not scanned again.
std::string ReplaceSubText(std::string_view text, std::string_view search,
                           std::string_view replacement = {}, int start = 1, int count = -1,
                           CodePage codePage = CodePage::Utf8);
// The last `n` bytes (the whole text when n exceeds its length, empty for n <= 0).
std::string RightPart(std::string_view text, int n);
int TextLength(std::string_view text);

}  // namespace tessaly::text
