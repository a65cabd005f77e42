#pragma once
// Case folding of the ASCII letters only: other characters (the bytes of multibyte UTF-8
// sequences included) compare as they are. For names that formats and settings compare
// case-insensitively: zip entry and part names, compound-file entry names, INI keys.

#include <algorithm>
#include <string>
#include <string_view>

namespace tessaly::text {

// 'A'..'Z' to 'a'..'z'; works on UTF-8 bytes and UTF-16 units alike.
template <class Char>
constexpr Char FoldAscii(Char c) {
  return (c >= Char{'A'} && c <= Char{'Z'}) ? static_cast<Char>(c - Char{'A'} + Char{'a'}) : c;
}

template <class Char>
bool EqualsIgnoringAsciiCaseOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](Char x, Char y) { return FoldAscii(x) == FoldAscii(y); });
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCaseOf(a, b);
}
inline bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsIgnoringAsciiCaseOf(a, b);
}

// The text with its ASCII letters in lower case, as a key for case-insensitive lookups.
inline std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

}  // namespace tessaly::text
