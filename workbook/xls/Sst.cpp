#include "workbook/xls/Sst.h"

#include <algorithm>
#include <atomic>

#include "text/Utf8.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/InParts.h"
#include "workbook/xls/LargePages.h"

namespace tessaly::workbook::xls {

namespace {

// Steps over the string at the reader's position: within its record when it lies there
// whole (most do), else through the reader, which follows it across CONTINUE records.
bool SkipString(const SharedStrings& sst, ContinuedReader& reader) {
  const std::string_view part = sst.parts[reader.Part()];
  if (const auto header = StringHeaderAt(part, reader.Offset()); header && header->whole) {
    reader.Seek(reader.Part(), header->end);
    return true;
  }
  return SkipUnicodeString(reader);
}

// Room for `count` positions and the one of a string an edit appends, so that appending
// does not copy them all.
void ReservePositions(std::vector<SstPosition>& positions, std::size_t count) {
  positions.reserve(count + 1);
  PreferLargePages(positions.data(), positions.capacity() * sizeof(SstPosition));
}

}  // namespace

std::optional<SharedStrings> ParseSst(std::vector<std::string_view> parts) {
  SharedStrings sst;
  sst.parts = std::move(parts);
  ContinuedReader reader{std::span<const std::string_view>(sst.parts)};
  if (!reader.Read32(sst.total) || !reader.Read32(sst.unique)) return std::nullopt;
  // Every string takes at least 3 bytes: a count larger than that cannot be true.
  std::size_t bytes = 0;
  for (std::string_view part : sst.parts) bytes += part.size();
  if (sst.unique > bytes / 3) return std::nullopt;
  ReservePositions(sst.positions, sst.unique);
  for (std::uint32_t i = 0; i < sst.unique; ++i) {
    reader.AtEnd();  // a string that starts a record is addressed there
    sst.positions.push_back(
        {static_cast<std::uint32_t>(reader.Part()), static_cast<std::uint32_t>(reader.Offset())});
    if (reader.AtEnd() || !SkipString(sst, reader)) return std::nullopt;
  }
  sst.trailingBytes = !reader.AtEnd();
  return sst;
}

std::optional<SharedStrings> AttachSst(std::vector<std::string_view> parts,
                                       const SharedStrings& layout) {
  SharedStrings copy = layout;
  return AttachSst(std::move(parts), std::move(copy));
}

std::optional<SharedStrings> AttachSst(std::vector<std::string_view> parts,
                                       SharedStrings&& layout) {
  SharedStrings sst;
  sst.parts = std::move(parts);
  ContinuedReader reader{std::span<const std::string_view>(sst.parts)};
  if (!reader.Read32(sst.total) || !reader.Read32(sst.unique) ||
      sst.unique != layout.positions.size())
    return std::nullopt;
  sst.positions = std::move(layout.positions);
  sst.trailingBytes = layout.trailingBytes;
  return sst;
}

bool StringsLieFrom(const SharedStrings& sst, std::uint32_t first) {
  ContinuedReader reader{std::span<const std::string_view>(sst.parts)};
  if (sst.positions.empty()) {
    std::uint32_t counts[2];
    return reader.Read32(counts[0]) && reader.Read32(counts[1]) &&
           sst.trailingBytes == !reader.AtEnd();
  }
  if (first >= sst.positions.size()) return false;
  reader.Seek(sst.positions[first].part, sst.positions[first].offset);
  for (std::uint32_t i = first; i < sst.positions.size(); ++i) {
    reader.AtEnd();
    if (reader.Part() != sst.positions[i].part || reader.Offset() != sst.positions[i].offset)
      return false;
    if (reader.AtEnd() || !SkipString(sst, reader)) return false;
  }
  return sst.trailingBytes == !reader.AtEnd();
}

std::optional<std::u16string> SharedString(const SharedStrings& sst, std::uint32_t index) {
  if (index >= sst.positions.size()) return std::nullopt;
  ContinuedReader reader{std::span<const std::string_view>(sst.parts)};
  reader.Seek(sst.positions[index].part, sst.positions[index].offset);
  std::u16string text;
  if (!ReadUnicodeString(reader, true, text)) return std::nullopt;
  return text;
}

namespace {

// `text` as the characters of a string store it: one byte per unit (only when every unit
// fits in one) or UTF-16LE.
std::optional<std::string> Compressed(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (char16_t c : text) Append16(bytes, c);
  return bytes;
}

// Whether the string at `at` is a plain string equal to `text`, decoded (for the few
// whose header or characters cross into a CONTINUE record).
bool DecodedEquals(const SharedStrings& sst, SstPosition at, std::u16string_view text) {
  ContinuedReader reader{std::span<const std::string_view>(sst.parts)};
  reader.Seek(at.part, at.offset);
  std::u16string candidate;
  bool plain = false;
  return ReadUnicodeString(reader, true, candidate, &plain) && plain && candidate == text;
}

}  // namespace

namespace {

// The text to find, as a string's characters would hold it in either width.
struct Sought {
  std::u16string_view text;
  std::optional<std::string> narrow;
  std::string wide;
};

// Whether string `i` of the table is a plain string equal to the text sought.
bool IsPlainString(const SharedStrings& sst, std::uint32_t i, const Sought& sought) {
  const SstPosition at = sst.positions[i];
  const std::string_view part = sst.parts[at.part];
  const auto header = StringHeaderAt(part, at.offset);
  if (!header) return DecodedEquals(sst, at, sought.text);
  if (header->count != sought.text.size() || !header->plain) return false;
  const std::string_view chars = part.substr(header->chars);
  const std::string* encoded = header->wide    ? &sought.wide
                               : sought.narrow ? &*sought.narrow
                                               : nullptr;
  if (chars.size() >= header->count * (header->wide ? 2 : 1)) {
    // Every character in this record, in one width: the bytes compare as they are.
    return encoded && chars.substr(0, encoded->size()) == *encoded;
  }
  // Characters go on in a CONTINUE record, maybe in the other width.
  return DecodedEquals(sst, at, sought.text);
}

}  // namespace

std::optional<std::uint32_t> FindPlainString(const SharedStrings& sst, std::u16string_view text) {
  constexpr std::size_t kStringsPerPart = 100000;
  const Sought sought{text, Compressed(text), Utf16Le(text)};
  const std::size_t count = sst.positions.size();
  // A large table is searched in a few parts side by side. The first match of the table is
  // the lowest any part finds; a part gives up once a lower one is found.
  constexpr std::uint32_t kNotFound = 0xFFFFFFFF;  // positions are fewer
  std::atomic<std::uint32_t> lowest{kNotFound};
  const std::size_t parts = PartsOf(count, kStringsPerPart);
  const bool searched = InParts(count, parts, 1, [&](std::size_t begin, std::size_t end) {
    for (auto i = static_cast<std::uint32_t>(begin); i < end && i < lowest; ++i) {
      if (!IsPlainString(sst, i, sought)) continue;
      std::uint32_t seen = lowest;
      while (i < seen && !lowest.compare_exchange_weak(seen, i)) {
      }
      break;
    }
    return true;
  });
  // A part that threw (no memory for a decoded string) is searched again here, where the
  // exception reaches the caller.
  if (!searched) {
    for (std::uint32_t i = 0; i < count && i < lowest; ++i) {
      if (IsPlainString(sst, i, sought)) return i;
    }
  }
  if (lowest == kNotFound) return std::nullopt;
  return lowest.load();
}

namespace {
// How many units from `next` stay together: a surrogate pair is one character.
std::size_t CharacterUnits(std::u16string_view text, std::size_t next) {
  return next + 1 < text.size() && text::IsHighSurrogate(text[next]) ? 2 : 1;
}
}  // namespace

SstPosition AppendSstString(std::vector<std::string>& parts, std::u16string_view text) {
  bool wide = false;
  for (char16_t c : text) wide = wide || c > 0xFF;
  const std::size_t width = wide ? 2 : 1;
  const auto flag = static_cast<char>(wide ? 1 : 0);
  // The header (count and option byte) and the first character stay in one record.
  if (parts.back().size() + 3 + width * CharacterUnits(text, 0) > kMaxRecordData)
    parts.emplace_back();
  const SstPosition start{static_cast<std::uint32_t>(parts.size() - 1),
                          static_cast<std::uint32_t>(parts.back().size())};
  Append16(parts.back(), static_cast<std::uint16_t>(text.size()));
  parts.back().push_back(flag);
  std::size_t next = 0;
  while (next < text.size()) {
    if (parts.back().size() + width * CharacterUnits(text, next) > kMaxRecordData) {
      parts.emplace_back(1, flag);  // the characters go on after a new option byte
    }
    const std::size_t room = (kMaxRecordData - parts.back().size()) / width;
    std::size_t take = std::min(room, text.size() - next);
    // Neither a UTF-16 unit nor a surrogate pair is split between records.
    if (take > 1 && next + take < text.size() && text::IsHighSurrogate(text[next + take - 1]))
      --take;
    for (std::size_t i = 0; i < take; ++i) {
      const char16_t c = text[next + i];
      if (wide) {
        Append16(parts.back(), c);
      } else {
        parts.back().push_back(static_cast<char>(c));
      }
    }
    next += take;
  }
  return start;
}

std::uint16_t ExtSstBucketSize(std::size_t stringCount) {
  const std::size_t perBucket = (stringCount + 127) / 128;
  return static_cast<std::uint16_t>(std::max<std::size_t>(8, perBucket));
}

std::string BuildExtSst(const SharedStrings& sst, const std::vector<std::uint32_t>& partPositions) {
  const std::uint16_t bucket = ExtSstBucketSize(sst.positions.size());
  std::string data;
  Append16(data, bucket);
  for (std::size_t i = 0; i < sst.positions.size(); i += bucket) {
    const SstPosition& at = sst.positions[i];
    Append32(data, partPositions[at.part] + 4 + at.offset);
    Append16(data, static_cast<std::uint16_t>(4 + at.offset));
    Append16(data, 0);
  }
  return data;
}

}  // namespace tessaly::workbook::xls
