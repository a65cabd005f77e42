// Fuzzes the package parts of the zip engine: the input is a list of entries, each its
// name, a newline and its content, separated by "\0PART\0". They are packed into a zip
// with correct sizes and CRCs, so that mutations reach the XML readers and the sheet
// splice instead of stopping at the container checks. Each entry is deflated at a level
// and strategy taken from its CRC (or stored), so that an edited sheet goes through the
// splice of its deflate blocks from streams of every shape.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// The entry's data in the zip and its method: stored (method 0) or raw deflate at a
// level 1-9, with the default, fixed-Huffman or Huffman-only strategy.
std::pair<std::string, std::uint16_t> Packed(std::string_view content, std::uint32_t crc) {
  if (crc % 11 == 0) return {std::string(content), 0};
  static constexpr int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY};
  z_stream z{};
  deflateInit2(&z, 1 + static_cast<int>(crc % 9), Z_DEFLATED, -MAX_WBITS, 8, kStrategies[(crc >> 8) % 4]);
  std::string out(deflateBound(&z, content.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return {out, 8};
}

// A zip of the entries: local headers with data, central directory, end record.
std::string PackedZip(const std::vector<Entry>& entries) {
  std::string zip;
  std::string central;
  for (const Entry& e : entries) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()),
              static_cast<uInt>(e.content.size())));
    const auto size = static_cast<std::uint32_t>(e.content.size());
    const auto [data, method] = Packed(e.content, crc);
    const auto packedSize = static_cast<std::uint32_t>(data.size());
    const auto offset = static_cast<std::uint32_t>(zip.size());
    Append32(zip, 0x04034b50);
    Append16(zip, 20); Append16(zip, 0); Append16(zip, method); Append16(zip, 0); Append16(zip, 0x21);
    Append32(zip, crc); Append32(zip, packedSize); Append32(zip, size);
    Append16(zip, static_cast<std::uint32_t>(e.name.size())); Append16(zip, 0);
    zip.append(e.name);
    zip.append(data);
    Append32(central, 0x02014b50);
    Append16(central, 20); Append16(central, 20); Append16(central, 0); Append16(central, method);
    Append16(central, 0); Append16(central, 0x21);
    Append32(central, crc); Append32(central, packedSize); Append32(central, size);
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
  const std::string zip = PackedZip(SplitEntries({reinterpret_cast<const char*>(data), size}));
  fuzz::AbortOnFailure(fuzz::RoundTrip(&workbook::OpenXlsxFile,
                                       reinterpret_cast<const std::uint8_t*>(zip.data()),
                                       zip.size(), ".xlsx", fuzz::ScratchFolder()));
  return 0;
}
