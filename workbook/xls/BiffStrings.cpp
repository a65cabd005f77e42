/*
 * Reads BIFF8 strings that may run on over several records, and converts between UTF-16 and UTF-8.
 * ContinuedReader keeps one position, a part and an offset in it, which reads move forward and do
 * not put back on failure; ReadString takes a string's fields through it strictly in stored order.
 * StringHeaderAt instead measures a string within one part, without a reader, by the same layout.
 */
#include "workbook/xls/BiffStrings.h"

#include "text/Utf8.h"
#include "workbook/core/LittleEndian.h"

namespace tessaly::workbook::xls {

bool ContinuedReader::NextPart() {
  if (part_ + 1 >= parts_.size()) return false;
  ++part_;
  offset_ = 0;
  return true;
}

// Steps over used-up and empty parts, so it may move the reader. Call it between strings: inside a
// character array it would hide the boundary where ReadChars expects an option byte.
bool ContinuedReader::AtEnd() {
  while (part_ < parts_.size() && offset_ >= parts_[part_].size()) {
    if (!NextPart()) return true;
  }
  return part_ >= parts_.size();
}

// A null `out` skips the bytes. On failure the bytes already taken stay appended.
bool ContinuedReader::ReadBytes(std::size_t count, std::string* out) {
  while (count > 0) {
    if (part_ >= parts_.size()) return false;
    const std::string_view part = parts_[part_];
    if (offset_ >= part.size()) {
      if (!NextPart()) return false;
      continue;
    }
    const std::size_t take = std::min(count, part.size() - offset_);
    if (out) out->append(part.substr(offset_, take));
    offset_ += take;
    count -= take;
  }
  return true;
}

namespace {
// A little-endian integer of `N` bytes, taken in one piece when the current part holds it.
template <std::size_t N, typename T>
bool ReadInteger(ContinuedReader& reader, std::string_view part, std::size_t& offset, T& value) {
  if (HasBytes(part, offset, N)) {
    value = 0;
    for (std::size_t i = 0; i < N; ++i)
      value |= static_cast<T>(static_cast<unsigned char>(part[offset + i])) << (8 * i);
    offset += N;
    return true;
  }
  // The integer straddles parts, with no option byte between: 0x34 ending one part and 0x12
  // starting the next give 0x1234. ReadBytes moves the offset itself.
  std::string bytes;
  if (!reader.ReadBytes(N, &bytes)) return false;
  value = 0;
  for (std::size_t i = 0; i < N; ++i)
    value |= static_cast<T>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return true;
}
}  // namespace

bool ContinuedReader::Read8(std::uint8_t& value) {
  return ReadInteger<1>(*this, CurrentPart(), offset_, value);
}
bool ContinuedReader::Read16(std::uint16_t& value) {
  return ReadInteger<2>(*this, CurrentPart(), offset_, value);
}
bool ContinuedReader::Read32(std::uint32_t& value) {
  return ReadInteger<4>(*this, CurrentPart(), offset_, value);
}

bool ContinuedReader::ReadChars(std::size_t count, bool highByte, std::u16string* out) {
  if (out) out->reserve(out->size() + count);
  while (count > 0) {
    if (part_ >= parts_.size()) return false;
    std::string_view part = parts_[part_];
    if (offset_ >= part.size()) {
      // The character array goes on in the next record, after its own option byte.
      if (!NextPart()) return false;
      std::uint8_t flags;
      if (!Read8(flags)) return false;
      // The width may change at each part: of 10 characters, 6 may come as single bytes and, after
      // an option byte of 1, the other 4 as 8 bytes.
      highByte = (flags & 1) != 0;
      continue;
    }
    const std::size_t width = highByte ? 2 : 1;
    const std::size_t available = (part.size() - offset_) / width;
    if (available == 0) return false;  // a UTF-16 unit split across records
    const std::size_t take = std::min(count, available);
    for (std::size_t i = 0; out && i < take; ++i) {
      const std::size_t at = offset_ + i * width;
      // Widening through unsigned char keeps 0xE9 at U+00E9; a signed char would give 0xFFE9.
      out->push_back(highByte ? static_cast<char16_t>(Le16(part, at))
                              : static_cast<char16_t>(static_cast<unsigned char>(part[at])));
    }
    offset_ += take * width;
    count -= take;
  }
  return true;
}

namespace {
bool ReadString(ContinuedReader& reader, bool wideCount, std::u16string* text, bool* plain) {
  std::size_t count;
  if (wideCount) {
    std::uint16_t n;
    if (!reader.Read16(n)) return false;
    count = n;
  } else {
    std::uint8_t n;
    if (!reader.Read8(n)) return false;
    count = n;
  }
  std::uint8_t flags;
  if (!reader.Read8(flags)) return false;
  std::uint16_t runs = 0;
  std::uint32_t phonetic = 0;
  // Both sizes stand before the characters, the data they measure after them. Without its flag a
  // size stays 0 and the skip at the end succeeds.
  if ((flags & 0x08) && !reader.Read16(runs)) return false;
  if ((flags & 0x04) && !reader.Read32(phonetic)) return false;
  if (text) text->clear();
  if (!reader.ReadChars(count, (flags & 1) != 0, text)) return false;
  if (plain) *plain = (flags & 0x0C) == 0;
  return reader.ReadBytes(std::size_t{runs} * 4, nullptr) && reader.ReadBytes(phonetic, nullptr);
}
}  // namespace

bool ReadUnicodeString(ContinuedReader& reader, bool wideCount, std::u16string& text, bool* plain) {
  return ReadString(reader, wideCount, &text, plain);
}

bool SkipUnicodeString(ContinuedReader& reader) {
  return ReadString(reader, true, nullptr, nullptr);
}

std::optional<StringHeader> StringHeaderAt(std::string_view part, std::size_t offset) {
  if (!HasBytes(part, offset, 3)) return std::nullopt;
  const auto flags = static_cast<std::uint8_t>(part[offset + 2]);
  const bool runs = (flags & 0x08) != 0, phonetic = (flags & 0x04) != 0;
  // Flags 0x0D give 3 + 2 + 4 = 9 header bytes; 5 wide characters, 2 runs and 10 phonetic bytes
  // then make a tail of 10 + 8 + 10 = 28.
  const std::size_t header = 3 + (runs ? 2 : 0) + (phonetic ? 4 : 0);
  if (!HasBytes(part, offset, header)) return std::nullopt;
  StringHeader h;
  h.count = Le16(part, offset);
  h.wide = (flags & 1) != 0;
  h.plain = !runs && !phonetic;
  h.chars = offset + header;
  const std::size_t runBytes = runs ? std::size_t{Le16(part, offset + 3)} * 4 : 0;
  const std::size_t phoneticBytes = phonetic ? Le32(part, offset + 3 + (runs ? 2 : 0)) : 0;
  const std::size_t tail = h.count * (h.wide ? 2 : 1) + runBytes + phoneticBytes;
  // The header is known to fit, so the subtraction cannot wrap. A string that runs past the part
  // gets the part's size as its end.
  h.whole = tail <= part.size() - h.chars;
  h.end = h.whole ? h.chars + tail : part.size();
  return h;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (text::IsHighSurrogate(c) && i + 1 < text.size() && text::IsLowSurrogate(text[i + 1])) {
      // Taking the low half here keeps the loop from meeting it alone: D83D DE00 becomes one
      // character, U+1F600.
      c = text::JoinSurrogates(c, text[++i]);
    }
    text::AppendUtf8(out, c);  // an unpaired surrogate becomes U+FFFD
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = text::DecodeUtf8(text);
    // One bad sequence rejects the whole text; the units decoded so far are dropped.
    if (!decoded) return std::nullopt;
    text::AppendUtf16(out, decoded->code);
    text.remove_prefix(decoded->length);
  }
  return out;
}

}  // namespace tessaly::workbook::xls
