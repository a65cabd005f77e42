/*
 * Converts between the first 512 bytes of a compound file and a CompoundHeader, reading and
 * writing each field at the same fixed offset in both directions. Parse checks the signature and
 * format fields before it copies the rest. Sector numbers are taken as stored, without a range
 * check here, so a caller has to check them against the file before following them.
 */
#include "workbook/xls/CompoundHeader.h"

#include <algorithm>

#include "workbook/core/LittleEndian.h"

namespace tessaly::workbook::xls {
namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::uint16_t kMinorVersion = 0x003E;
constexpr std::uint16_t kLittleEndian = 0xFFFE;
constexpr std::uint16_t kMiniSectorShift = 6;

}  // namespace

Expected<CompoundHeader> CompoundHeader::Parse(std::string_view file) {
  // The size test also covers every fixed read below: the last DIFAT entry lies at 76 + 4 * 108 =
  // 508 and ends at byte 512.
  if (file.size() < kCompoundHeaderSize || !file.starts_with(kSignature))
    return Error::Make(ErrorCode::NotWorkbook, "not a compound file");
  CompoundHeader header;
  header.majorVersion = Le16(file, 26);
  header.sectorShift = Le16(file, 30);
  // Version and shift must agree: 1 << 9 gives 512-byte sectors for version 3, 1 << 12 gives 4096
  // for version 4.
  const bool knownSectors = (header.majorVersion == 3 && header.sectorShift == 9) ||
                            (header.majorVersion == 4 && header.sectorShift == 12);
  if (Le16(file, 28) != kLittleEndian || !knownSectors || Le16(file, 32) != kMiniSectorShift ||
      Le32(file, 56) != kMiniCutoff) {
    return Error::Make(ErrorCode::Unsupported, "unsupported compound file header");
  }
  std::copy_n(file.data() + 8, header.clsid.size(), header.clsid.begin());
  header.fatSectors = Le32(file, 44);
  header.directoryStart = Le32(file, 48);
  header.miniFatStart = Le32(file, 60);
  header.miniFatSectors = Le32(file, 64);
  header.difatStart = Le32(file, 68);
  header.difatSectors = Le32(file, 72);
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) header.difat[i] = Le32(file, 76 + 4 * i);
  return header;
}

std::string CompoundHeader::Write() const {
  // The zero fill matters, since bytes 34 to 43 and 52 to 55 are not set below.
  std::string bytes(kCompoundHeaderSize, '\0');
  std::copy(kSignature.begin(), kSignature.end(), bytes.begin());
  std::copy(clsid.begin(), clsid.end(), bytes.begin() + 8);
  Put16(bytes, 24, kMinorVersion);
  Put16(bytes, 26, majorVersion);
  Put16(bytes, 28, kLittleEndian);
  Put16(bytes, 30, sectorShift);
  Put16(bytes, 32, kMiniSectorShift);
  Put32(bytes, 44, fatSectors);
  Put32(bytes, 48, directoryStart);
  Put32(bytes, 56, static_cast<std::uint32_t>(kMiniCutoff));
  Put32(bytes, 60, miniFatStart);
  Put32(bytes, 64, miniFatSectors);
  Put32(bytes, 68, difatStart);
  Put32(bytes, 72, difatSectors);
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) Put32(bytes, 76 + 4 * i, difat[i]);
  return bytes;
}

}  // namespace tessaly::workbook::xls
