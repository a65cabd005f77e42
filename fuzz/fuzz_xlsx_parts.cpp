// Fuzzes the package parts of the zip engine: the input is a list of entries, each its
// name, a newline and its content, separated by "\0PART\0". They are packed into a zip
// with correct sizes and CRCs, so that mutations reach the XML readers and the sheet
// splice instead of stopping at the container checks.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/EngineRoundTrip.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace {

using tessaly::workbook::Append16;
using tessaly::workbook::Append32;

constexpr std::string_view kSeparator{"\0PART\0", 6};

struct Entry {
  std::string_view name;
  std::string_view content;
};

std::vector<Entry> SplitEntries(std::string_view input) {
  std::vector<Entry> entries;
  while (!input.empty() && entries.size() < 64) {
    const std::size_t end = input.find(kSeparator);
    const std::string_view piece = input.substr(0, end);
    const std::size_t newline = piece.find('\n');
    if (newline != std::string_view::npos && newline > 0) {
      entries.push_back({piece.substr(0, newline), piece.substr(newline + 1)});
    }
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kSeparator.size());
  }
  return entries;
}

// A zip of stored entries: local headers with data, central directory, end record.
std::string StoredZip(const std::vector<Entry>& entries) {
  std::string zip;
  std::string central;
  for (const Entry& e : entries) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()),
              static_cast<uInt>(e.content.size())));
    const auto size = static_cast<std::uint32_t>(e.content.size());
    const auto offset = static_cast<std::uint32_t>(zip.size());
    Append32(zip, 0x04034b50);
    Append16(zip, 20); Append16(zip, 0); Append16(zip, 0); Append16(zip, 0); Append16(zip, 0x21);
    Append32(zip, crc); Append32(zip, size); Append32(zip, size);
    Append16(zip, static_cast<std::uint32_t>(e.name.size())); Append16(zip, 0);
    zip.append(e.name);
    zip.append(e.content);
    Append32(central, 0x02014b50);
    Append16(central, 20); Append16(central, 20); Append16(central, 0); Append16(central, 0);
    Append16(central, 0); Append16(central, 0x21);
    Append32(central, crc); Append32(central, size); Append32(central, size);
    Append16(central, static_cast<std::uint32_t>(e.name.size()));
    Append16(central, 0); Append16(central, 0); Append16(central, 0); Append16(central, 0);
    Append32(central, 0); Append32(central, offset);
    central.append(e.name);
  }
  const auto centralOffset = static_cast<std::uint32_t>(zip.size());
  zip.append(central);
  Append32(zip, 0x06054b50);
  Append16(zip, 0); Append16(zip, 0);
  Append16(zip, static_cast<std::uint32_t>(entries.size()));
  Append16(zip, static_cast<std::uint32_t>(entries.size()));
  Append32(zip, static_cast<std::uint32_t>(central.size())); Append32(zip, centralOffset);
  Append16(zip, 0);
  return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  const std::string zip = StoredZip(SplitEntries({reinterpret_cast<const char*>(data), size}));
  fuzz::AbortOnFailure(fuzz::RoundTrip(&workbook::OpenXlsxFile,
                                       reinterpret_cast<const std::uint8_t*>(zip.data()),
                                       zip.size(), ".xlsx", fuzz::ScratchFolder()));
  return 0;
}
