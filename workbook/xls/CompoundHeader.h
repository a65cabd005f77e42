#pragma once
// The 512-byte header that opens a compound file, and the special sector numbers of its
// allocation tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/core/Error.h"

namespace tessaly::workbook::xls {

inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::size_t kCompoundHeaderSize = 512;
inline constexpr std::size_t kMiniCutoff = 4096;  // streams under it live in the mini stream
inline constexpr std::size_t kHeaderDifatEntries = 109;

struct CompoundHeader {
  std::array<char, 16> clsid{};
  std::uint16_t majorVersion = 3;
  std::uint16_t sectorShift = 9;
  std::uint32_t fatSectors = 0;
  std::uint32_t directoryStart = kEndOfChain;
  std::uint32_t miniFatStart = kEndOfChain;
  std::uint32_t miniFatSectors = 0;
  std::uint32_t difatStart = kEndOfChain;
  std::uint32_t difatSectors = 0;
  std::array<std::uint32_t, kHeaderDifatEntries> difat{};  // the first FAT sectors

  std::size_t SectorSize() const { return std::size_t{1} << sectorShift; }
  bool Version4() const { return majorVersion == 4; }

  // The header at the start of `file`: NotWorkbook without the signature, Unsupported
  // for a byte order, version, sector size or mini-stream cutoff this reader does not take.
  static Expected<CompoundHeader> Parse(std::string_view file);
  // Its 512 bytes, with the fields as they are (version 3 or 4) and 64-byte mini sectors.
  std::string Write() const;
};

}  // namespace tessaly::workbook::xls
