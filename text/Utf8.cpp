/*
 * Converts between UTF-8, code points and UTF-16. DecodeUtf8 gets the length and the allowed
 * second byte from ShapeOf and then gathers the payload bits, refusing ill-formed input. The two
 * Append functions go the other way and replace what cannot be encoded, while Utf16Length decodes
 * its way through a text and only counts.
 */
#include "text/Utf8.h"

namespace tessaly::text {
namespace {

// The shape of a multibyte sequence, by its lead byte. Bounding the second byte rules out
// overlong forms (after E0, F0), encoded surrogates (after ED) and code points above
// U+10FFFF (after F4), as the Unicode standard's table of well-formed sequences does.
struct SequenceShape {
  std::size_t length;
  char32_t leadBits;
  unsigned char secondMin;
  unsigned char secondMax;
};

// No shape exists for 80 to BF, which are continuation bytes, for C0 and C1, which could only
// start overlong forms, or for F5 and above, which would lie beyond U+10FFFF.
std::optional<SequenceShape> ShapeOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return SequenceShape{2, lead & 0x1Fu, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF) {
    return SequenceShape{3, lead & 0x0Fu, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                         static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return SequenceShape{4, lead & 0x07u, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                         static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
  }
  return std::nullopt;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool IsScalarValue(char32_t code) { return code <= 0x10FFFF && !IsSurrogate(code); }

}  // namespace

std::optional<Utf8Char> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) < 0x80) return Utf8Char{byte(0), 1};
  const auto shape = ShapeOf(byte(0));
  // Every shape is at least two bytes long, so this length check is also what makes reading
  // byte(1) valid.
  if (!shape || text.size() < shape->length) return std::nullopt;
  if (byte(1) < shape->secondMin || byte(1) > shape->secondMax) return std::nullopt;
  // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
  char32_t code = shape->leadBits;
  for (std::size_t i = 1; i < shape->length; ++i) {
    if (!IsContinuation(byte(i))) return std::nullopt;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  return Utf8Char{code, shape->length};
}

void AppendUtf8(std::string& out, char32_t code) {
  // Replaced before the size is chosen, so the branches below encode U+FFFD itself, in three
  // bytes.
  if (!IsScalarValue(code)) code = kReplacementCharacter;
  const auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (!IsScalarValue(code)) code = kReplacementCharacter;
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // Less 0x10000, the code has 20 bits, ten for each unit: U+1F600 leaves 0xF600, which gives
    // D83D and DE00.
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  while (!utf8.empty()) {
    const auto decoded = DecodeUtf8(utf8);
    units += decoded && decoded->code >= 0x10000 ? 2 : 1;
    // Dropping one byte on failure keeps the loop moving; a cut sequence E2 82 therefore counts as
    // two units.
    utf8.remove_prefix(decoded ? decoded->length : 1);
  }
  return units;
}

}  // namespace tessaly::text
