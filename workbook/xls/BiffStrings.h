#pragma once
// BIFF8 Unicode strings: UTF-16 or compressed 8-bit characters, possibly continued in
// CONTINUE records, where each continued part of the character array starts with a
// new option byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xls {

// Reads across the data of a record and its CONTINUE records, every read length-checked.
class ContinuedReader {
 public:
  explicit ContinuedReader(std::vector<std::string_view> parts)
      : owned_(std::move(parts)), parts_(owned_) {}
  // Reads parts that the caller keeps alive.
  explicit ContinuedReader(std::span<const std::string_view> parts) : parts_(parts) {}
  ContinuedReader(const ContinuedReader&) = delete;
  ContinuedReader& operator=(const ContinuedReader&) = delete;
  // Goes to `offset` in part `part` (where a string was found before).
  void Seek(std::size_t part, std::size_t offset) { part_ = part, offset_ = offset; }
  bool ReadBytes(std::size_t count, std::string* out);  // out may be null: skip
  bool Read8(std::uint8_t& value);
  bool Read16(std::uint16_t& value);
  bool Read32(std::uint32_t& value);
  // `count` characters, 16-bit when `highByte`; at a part boundary a new option byte
  // gives the width of what follows.
  // `out` may be null: skip.
  bool ReadChars(std::size_t count, bool highByte, std::u16string* out);
  std::size_t Part() const { return part_; }
  std::size_t Offset() const { return offset_; }
  bool AtEnd();

 private:
  bool NextPart();
  std::string_view CurrentPart() const {
    return part_ < parts_.size() ? parts_[part_] : std::string_view();
  }
  std::vector<std::string_view> owned_;
  std::span<const std::string_view> parts_;
  std::size_t part_ = 0;
  std::size_t offset_ = 0;
};

// A whole string: character count (8 or 16 bits), option byte, optional rich-text runs
// and phonetic block, characters. `wideCount` is false for the 8-bit count of sheet names.
// `plain` tells whether it has neither runs nor a phonetic block.
bool ReadUnicodeString(ContinuedReader& reader, bool wideCount, std::u16string& text,
                       bool* plain = nullptr);
// Steps over a string with a 16-bit count, checking it as ReadUnicodeString does.
bool SkipUnicodeString(ContinuedReader& reader);

// The header of a string with a 16-bit count that lies in one record's data.
struct StringHeader {
  std::size_t count = 0;  // characters
  bool wide = false;      // 16-bit characters (at least where they begin)
  bool plain = false;     // neither runs nor a phonetic block
  std::size_t chars = 0;  // offset of the characters in the record's data
  std::size_t end = 0;    // offset after the string, if it ends in this record
  bool whole = false;     // characters, runs and phonetic block all lie in this record
};
// The header of the string at `offset` of `part`; nullopt when the header itself runs
// past the record (a ContinuedReader must take it then).
std::optional<StringHeader> StringHeaderAt(std::string_view part, std::size_t offset);

std::string Utf16ToUtf8(std::u16string_view text);
// nullopt for bytes that are not UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace tessaly::workbook::xls
