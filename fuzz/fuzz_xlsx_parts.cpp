// Fuzzes the package parts of the zip engine: the input is a list of entries, each its
// name, a newline and its content, separated by "\0PART\0". They are packed into a zip
// with correct sizes and CRCs, so that mutations reach the XML readers and the sheet
// splice instead of stopping at the container checks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/EngineRoundTrip.h"
#include "tests/support/ZipBuilder.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace {

constexpr std::string_view kSeparator{"\0PART\0", 6};

// Stored entries: the bytes the fuzzer mutates are the bytes the engine reads.
std::vector<tessaly::testing::PackEntry> SplitEntries(std::string_view input) {
  std::vector<tessaly::testing::PackEntry> entries;
  while (!input.empty() && entries.size() < 64) {
    const std::size_t end = input.find(kSeparator);
    const std::string_view piece = input.substr(0, end);
    const std::size_t newline = piece.find('\n');
    if (newline != std::string_view::npos && newline > 0) {
      entries.push_back({std::string(piece.substr(0, newline)),
                         std::string(piece.substr(newline + 1)), -1, true});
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
  return 0;
}
