// Fuzzes the package parts of the zip engine: the input is a list of entries, each its
// name, a newline and its content, separated by "\0PART\0". They are packed into a zip
// with correct sizes and CRCs, so that mutations reach the XML readers and the sheet
// splice instead of stopping at the container checks. Each entry is deflated at a level
// and strategy taken from its content's CRC (or stored), so that an edited sheet goes
// through the splice of its deflate blocks from streams of every shape.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/EngineRoundTrip.h"
#include "fuzz/HintedReads.h"
#include "tests/support/ZipBuilder.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace {

constexpr std::string_view kSeparator{"\0PART\0", 6};

// Stored (one in eleven) or raw deflate at a level 1-9 with the default, fixed-Huffman or
// Huffman-only strategy, chosen by the content's CRC so that a mutation keeps its shape.
void ChoosePacking(tessaly::testing::PackEntry& entry) {
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
                                       static_cast<uInt>(entry.content.size())));
  static constexpr int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_DEFAULT_STRATEGY, Z_FIXED,
                                        Z_HUFFMAN_ONLY};
  entry.stored = crc % 11 == 0;
  entry.level = 1 + static_cast<int>(crc % 9);
  entry.strategy = kStrategies[(crc >> 8) % 4];
}

std::vector<tessaly::testing::PackEntry> SplitEntries(std::string_view input) {
  std::vector<tessaly::testing::PackEntry> entries;
  while (!input.empty() && entries.size() < 64) {
    const std::size_t end = input.find(kSeparator);
    const std::string_view piece = input.substr(0, end);
    const std::size_t newline = piece.find('\n');
    if (newline != std::string_view::npos && newline > 0) {
      entries.push_back(
          {std::string(piece.substr(0, newline)), std::string(piece.substr(newline + 1))});
      ChoosePacking(entries.back());
    }
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kSeparator.size());
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  const std::string zip =
      testing::BuildZip(SplitEntries({reinterpret_cast<const char*>(data), size}));
  fuzz::AbortOnFailure(fuzz::RoundTrip(&workbook::OpenXlsxFile,
                                       reinterpret_cast<const std::uint8_t*>(zip.data()),
                                       zip.size(), ".xlsx", fuzz::ScratchFolder()));
  fuzz::AbortOnFailure(fuzz::HintedReadsAgree(fuzz::ScratchPath("in.xlsx")));
  return 0;
}
