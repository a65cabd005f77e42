// Fuzzes the BIFF8 records of the compound-file engine: the input is a Workbook stream,
// packed into a well-formed compound file (512-byte sectors, one FAT, no mini stream),
// so that mutations reach the record readers and the edit instead of stopping at the
// container checks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/EngineRoundTrip.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/XlsWorkbook.h"

namespace {

using tessaly::workbook::Append16;
using tessaly::workbook::Append32;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;
constexpr std::size_t kMiniCutoff = 4096;

void PutEntry(std::string& out, std::u16string_view name, int type, std::uint32_t child,
              std::uint32_t start, std::uint32_t size) {
  std::string entry;
  for (char16_t c : name) Append16(entry, c);
  Append16(entry, 0);
  const auto nameBytes = static_cast<std::uint32_t>(entry.size());
  entry.resize(64, '\0');
  Append16(entry, name.empty() ? 0 : nameBytes);
  entry.push_back(static_cast<char>(type));
  entry.push_back(1);  // black
  Append32(entry, kNoStream);
  Append32(entry, kNoStream);
  Append32(entry, child);
  entry.append(16 + 4 + 16, '\0');  // CLSID, state bits, times
  Append32(entry, start);
  Append32(entry, size);
  Append32(entry, 0);
  out += entry;
}

// A version-3 compound file whose root holds one stream "Workbook" with these bytes.
std::string CompoundFileHolding(std::string_view workbook) {
  std::string data(workbook);
  data.resize(std::max(data.size(), kMiniCutoff), '\0');  // never in the mini stream
  const auto streamSize = static_cast<std::uint32_t>(data.size());
  data.resize((data.size() + kSector - 1) / kSector * kSector, '\0');
  const auto dataSectors = static_cast<std::uint32_t>(data.size() / kSector);
  std::uint32_t fatSectors = 1;
  while (fatSectors * 128 < dataSectors + 1 + fatSectors) ++fatSectors;

  std::vector<std::uint32_t> fat;
  for (std::uint32_t i = 0; i + 1 < dataSectors; ++i) fat.push_back(i + 1);
  fat.push_back(kEndOfChain);
  const auto directorySector = static_cast<std::uint32_t>(fat.size());
  fat.push_back(kEndOfChain);
  const auto firstFatSector = static_cast<std::uint32_t>(fat.size());
  for (std::uint32_t i = 0; i < fatSectors; ++i) fat.push_back(kFatSector);
  fat.resize(fatSectors * 128, kFreeSector);

  std::string out("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.append(16, '\0');
  Append16(out, 0x3E);
  Append16(out, 3);
  Append16(out, 0xFFFE);
  Append16(out, 9);
  Append16(out, 6);
  out.append(6, '\0');
  Append32(out, 0);
  Append32(out, fatSectors);
  Append32(out, directorySector);
  Append32(out, 0);
  Append32(out, kMiniCutoff);
  Append32(out, kEndOfChain);
  Append32(out, 0);
  Append32(out, kEndOfChain);
  Append32(out, 0);
  for (std::uint32_t i = 0; i < 109; ++i)
    Append32(out, i < fatSectors ? firstFatSector + i : kFreeSector);
  out += data;
  PutEntry(out, u"Root Entry", 5, 1, kEndOfChain, 0);
  PutEntry(out, u"Workbook", 2, kNoStream, 0, streamSize);
  PutEntry(out, u"", 0, kNoStream, 0, 0);
  PutEntry(out, u"", 0, kNoStream, 0, 0);
  for (std::uint32_t v : fat) Append32(out, v);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  if (size > 1024 * 1024) return 0;  // one FAT sector chain in the header is enough
  const std::string file = CompoundFileHolding({reinterpret_cast<const char*>(data), size});
  fuzz::AbortOnFailure(fuzz::RoundTrip(&workbook::OpenXlsFile,
                                       reinterpret_cast<const std::uint8_t*>(file.data()),
                                       file.size(), ".xls", fuzz::ScratchFolder()));
  return 0;
}
