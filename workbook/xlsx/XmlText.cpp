/*
 * Converts text between its form inside package XML and plain UTF-8, through two separate layers:
 * XML references and `_xHHHH_` escapes. ParseReference decides what a valid reference is for both
 * DecodeXmlEntities and HasValidEntities, so the check accepts exactly what the decoder can
 * resolve. EscapeAt likewise serves both directions, so the writer guards the same sequences that
 * the reader would decode. The two decoders do not call each other, while EscapeCellText applies
 * both layers in one pass. No state is kept between calls.
 */
#include "workbook/xlsx/XmlText.h"

#include <cstdint>

#include "text/Utf8.h"

namespace tessaly::workbook::xlsx {
namespace {

bool IsXmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reference starting at raw[i] == '&': its character and length, or nullopt.
std::optional<std::pair<char32_t, std::size_t>> ParseReference(std::string_view raw,
                                                               std::size_t i) {
  const std::size_t semi = raw.find(';', i + 1);
  // At most 11 characters may stand between `&` and `;`, so a number padded with many zeros is
  // refused too.
  if (semi == std::string_view::npos || semi - i > 12) return std::nullopt;
  const std::string_view name = raw.substr(i + 1, semi - i - 1);
  const std::size_t len = semi - i + 1;
  if (name == "amp") return std::pair<char32_t, std::size_t>{'&', len};
  if (name == "lt") return std::pair<char32_t, std::size_t>{'<', len};
  if (name == "gt") return std::pair<char32_t, std::size_t>{'>', len};
  if (name == "quot") return std::pair<char32_t, std::size_t>{'"', len};
  if (name == "apos") return std::pair<char32_t, std::size_t>{'\'', len};
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  // Just a lower-case `x` marks hex: `&#X41;` is read as decimal and fails on the `X`.
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t cp = 0;
  for (char c : digits) {
    const int d = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return std::nullopt;
    cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    // Checked after each digit, so cp is at most 0x10FFFF before the next multiplication and
    // cannot overflow 32 bits.
    if (cp > 0x10FFFF) return std::nullopt;
  }
  if (!IsXmlChar(cp)) return std::nullopt;
  return std::pair<char32_t, std::size_t>{cp, len};
}

// The value of `_xHHHH_` at text[i], or -1.
long EscapeAt(std::string_view text, std::size_t i) {
  // The length test comes first because the later ones read up to text[i + 6].
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
  long v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int d = HexDigit(text[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::optional<std::string> DecodeXmlEntities(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      const std::size_t amp = raw.find('&', i);
      const std::size_t end = amp == std::string_view::npos ? raw.size() : amp;
      out.append(raw.substr(i, end - i));
      i = end;
      continue;
    }
    const auto ref = ParseReference(raw, i);
    if (!ref) return std::nullopt;
    text::AppendUtf8(out, ref->first);
    // Continues past the whole reference, so its result is not decoded again: `&amp;lt;` gives
    // `&lt;`.
    i += ref->second;
  }
  return out;
}

bool HasValidEntities(std::string_view raw) {
  for (std::size_t i = raw.find('&'); i != std::string_view::npos; i = raw.find('&', i)) {
    const auto ref = ParseReference(raw, i);
    if (!ref) return false;
    i += ref->second;
  }
  return true;
}

std::string DecodeStringEscapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const long v = EscapeAt(text, i);
    if (v < 0) {
      out += text[i++];
      continue;
    }
    // Passing all seven characters keeps a guarded escape literal: in `_x005F_x0041_` the first
    // seven give `_`, and the remaining `x0041_` no longer starts an escape.
    i += 7;
    char32_t cp = static_cast<char32_t>(v);
    if (text::IsHighSurrogate(cp)) {
      const long low = EscapeAt(text, i);
      // `_xD83D__xDE00_` joins to U+1F600. Anything but a low surrogate is left unconsumed for the
      // next round.
      if (low >= 0 && text::IsLowSurrogate(static_cast<char32_t>(low))) {
        cp = text::JoinSurrogates(cp, static_cast<char32_t>(low));
        i += 7;
      }
    }
    text::AppendUtf8(out, cp);  // an unpaired surrogate becomes U+FFFD
  }
  return out;
}

std::optional<std::string> EscapeCellText(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size() + 16);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto decoded = text::DecodeUtf8(utf8.substr(i));
    if (!decoded) return std::nullopt;
    const char32_t cp = decoded->code;
    const std::size_t n = decoded->length;
    if (cp == '&') {
      out += "&amp;";
    } else if (cp == '<') {
      out += "&lt;";
    } else if (cp == '>') {
      // A raw CR would be turned into a line feed by an XML parser, so it is written as `_x000D_`.
      // Four digits suffice, as every character taken here is at most 0xFFFF.
      out += "&gt;";
    } else if ((cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFE || cp == 0xFFFF) {
      out += "_x";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
      out += '_';
    } else if (cp == '_' && EscapeAt(utf8, i) >= 0) {
      // Replaces the underscore alone; the following rounds copy the rest, so `_x0041_` becomes
      // `_x005F_x0041_`.
      out += "_x005F_";
    } else {
      out.append(utf8.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace tessaly::workbook::xlsx
