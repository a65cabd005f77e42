#pragma once
// The shared-string table (SST and its CONTINUE records) and its index EXTSST.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xls {

// Where a string starts: which record of the table (0 is the SST itself) and the
// offset inside that record's data.
struct SstPosition {
  std::uint32_t part = 0;
  std::uint32_t offset = 0;
};

// The table as it lies in its records: only where each string starts is kept, and a
// string is decoded when it is asked for (a large table holds hundreds of thousands).
struct SharedStrings {
  std::uint32_t total = 0;              // cstTotal: references from the cells
  std::uint32_t unique = 0;             // cstUnique: strings in the table
  std::vector<std::string_view> parts;  // the data of the SST and its CONTINUE records
  std::vector<SstPosition> positions;
  bool trailingBytes = false;  // data after the last string
};

// Parses the table from the data of the SST record and its CONTINUE records (the views
// must stay valid while the table is used).
std::optional<SharedStrings> ParseSst(std::vector<std::string_view> parts);
// The table over record data whose strings lie where `layout` found them (the same bytes
// in a new stream, or strings appended and their positions added to the layout): only the
// counts are read, the strings are not walked again. nullopt when the counts do not fit.
std::optional<SharedStrings> AttachSst(std::vector<std::string_view> parts,
                                       const SharedStrings& layout);
// The same, taking the layout's positions over instead of copying them (a large table
// holds hundreds of thousands); the layout is left as it was when nullopt.
std::optional<SharedStrings> AttachSst(std::vector<std::string_view> parts, SharedStrings&& layout);
// Walks the strings again from index `first`: whether each lies at its recorded position
// and, together, they end where the table ends (or before bytes of no string, as flagged).
bool StringsLieFrom(const SharedStrings& sst, std::uint32_t first);

// The string at `index` (UTF-16); nullopt when there is none.
std::optional<std::u16string> SharedString(const SharedStrings& sst, std::uint32_t index);
// The index of the first string equal to `text` that has neither formatting runs nor a
// phonetic block, compared unit by unit in the form it is stored in; nullopt when there
// is none.
std::optional<std::uint32_t> FindPlainString(const SharedStrings& sst, std::u16string_view text);

// Appends a plain string (UTF-16) to the table's record data, starting CONTINUE
// records as needed: the string's header and first character stay together, the
// option byte is repeated where the characters are split, no UTF-16 unit is split,
// and no record holds more than the format allows. Gives where the string starts.
SstPosition AppendSstString(std::vector<std::string>& parts, std::u16string_view text);

// Strings per EXTSST bucket: max(8, ceil(n / 128)).
std::uint16_t ExtSstBucketSize(std::size_t stringCount);
// EXTSST data for the given absolute stream positions of the table's records.
std::string BuildExtSst(const SharedStrings& sst, const std::vector<std::uint32_t>& partPositions);

}  // namespace tessaly::workbook::xls
