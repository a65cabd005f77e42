#pragma once
// The UTF-8 and UTF-16 forms of Unicode characters: decoding one character, encoding
// one, and the UTF-16 length of a text. What to do with ill-formed input (reject the
// text, replace the byte, step over it) stays with each caller.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character decoded from the start of a text.
struct Utf8Char {
  char32_t code;
  std::size_t length;  // its bytes
};

// The well-formed UTF-8 sequence at the start of `text`, or nullopt when none starts
// there: empty text, a stray continuation byte, a cut sequence, an overlong form, an
// encoded surrogate, a code point above U+10FFFF.
std::optional<Utf8Char> DecodeUtf8(std::string_view text);

// Appends the UTF-8 form of `code`; a value that is no Unicode scalar value (a
// surrogate, above U+10FFFF) becomes U+FFFD, so the output is always well formed.
void AppendUtf8(std::string& out, char32_t code);

// Appends the UTF-16 form of `code`: one unit, or a surrogate pair above U+FFFF; a value
// that is no Unicode scalar value becomes U+FFFD.
void AppendUtf16(std::u16string& out, char32_t code);

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The code point of a high and a low surrogate.
constexpr char32_t JoinSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The UTF-16 code units of the text once decoded (the length Excel counts); a byte that
// starts no well-formed sequence counts as one unit, as the U+FFFD standing for it would.
std::size_t Utf16Length(std::string_view utf8);

}  // namespace tessaly::text
