#include "workbook/xlsx/PackageCheck.h"

#include <zlib.h>

#include <algorithm>

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kReadChunk = 1u << 20;

// The CRC-32 of `size` bytes of the file from `offset`; nullopt when it cannot give them.
std::optional<std::uint32_t> StoredCrc(const ZipArchive& archive, std::uint64_t offset, std::uint64_t size) {
  std::string chunk;
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, size - done));
    chunk.resize(n);
    if (!archive.ReadAt(offset + done, chunk.data(), n)) return std::nullopt;
    crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n)));
    done += n;
  }
  return crc;
}

}  // namespace

bool CheckWrittenPackage(const std::string& path, const std::vector<ZipEntry>& written,
                         const std::vector<std::optional<std::uint32_t>>& dataCrcs) {
  std::string error;
  const auto archive = ZipArchive::Open(path, &error);
  if (!archive || archive->Entries().size() != written.size() || dataCrcs.size() != written.size()) return false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const ZipEntry& got = archive->Entries()[i];
    const ZipEntry& want = written[i];
    if (got.name != want.name || got.method != want.method || got.crc != want.crc ||
        got.compressedSize != want.compressedSize || got.uncompressedSize != want.uncompressedSize ||
        got.localOffset != want.localOffset || got.dataOffset != want.dataOffset)
      return false;
    if (dataCrcs[i] && StoredCrc(*archive, got.dataOffset, got.compressedSize) != dataCrcs[i]) return false;
  }
  return true;
}

}  // namespace tessaly::workbook::xlsx
